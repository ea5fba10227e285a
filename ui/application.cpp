#include "ui/application.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

namespace rr::ui {

namespace {

// Qt's translations: inside the program where the build put them there (the static Windows
// build, which has no Qt installed beside it), else Qt's own folder.
QString translationsFolder() {
    const QString embedded = QStringLiteral(":/qt/translations");
    return QDir(embedded).exists() ? embedded : QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

}  // namespace

bool installQtTranslation(QApplication& app, const QLocale& locale) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          translationsFolder())) {
        delete translator;
        return false;
    }
    QApplication::installTranslator(translator);
    return true;
}

void setUpApplication(QApplication& app) {
    installQtTranslation(app, QLocale::system());
    // The default face keeps its Latin; Japanese comes from the proportional Gothic before
    // any fallback the system would choose.
    QFont font = QApplication::font();
    QStringList families = font.families();
    if (families.isEmpty()) {
        families << font.family();
    }
    if (!families.contains(QLatin1String(kJapaneseFace))) {
        families << QString::fromLatin1(kJapaneseFace);
    }
    font.setFamilies(families);
    QApplication::setFont(font);
}

}  // namespace rr::ui
