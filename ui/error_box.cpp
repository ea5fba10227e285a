#include "ui/error_box.h"

#include <QMessageBox>

#include "ui/ui_strings.h"

namespace rr::ui {

QString errorBoxText(const QString& text) {
    return text + QLatin1Char('.');
}

void showErrorBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(text::kAppTitle), errorBoxText(text),
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);  // a path may hold "<"
    box.exec();
}

void showWarningBox(QWidget* parent, const QStringList& warnings) {
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(text::kAppTitle),
                    warnings.join(QLatin1Char('\n')), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace rr::ui
