#include "ui/file_dialogs.h"

#include <QFileDialog>

namespace rr::ui {

namespace {

const QString kOpenFilter = QStringLiteral("R-R data file (*.hrv)|*.hrv|すべてのﾌｧｲﾙ (*.*)|*.*");
const QString kSaveFilter = QStringLiteral("csvﾌｧｲﾙ (*.csv)|*.csv|すべてのﾌｧｲﾙ (*.*)|*.*");

struct DialogKind {
    QFileDialog::AcceptMode mode;
    const QString& filter;
    QString defaultSuffix;
    QFileDialog::Options extraOptions;
};

std::optional<QString> runDialog(QWidget* parent, const DialogKind& kind,
                                 QtFileDialogs::Memory& memory) {
    QFileDialog dialog(parent);
    // Qt's own dialog rather than the desktop's: it behaves the same on every desktop, and it
    // can be driven by the tests like any other widget. HideNameFilterDetails shows each
    // description as written while the pattern after it does the matching (see qtNameFilters).
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails |
                      kind.extraOptions);
    dialog.setAcceptMode(kind.mode);
    // One file, and the open dialog, too, takes the name of a file that does not exist.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(kind.defaultSuffix);
    const QStringList filters = qtNameFilters(kind.filter);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.value(memory.filter));
    if (!memory.path.isEmpty()) {
        dialog.selectFile(memory.path);
    }

    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) {
        return std::nullopt;
    }
    memory.path = chosen.first();
    // Depending on the Qt version, the selected filter comes back as shown or as set.
    const QString selected = dialog.selectedNameFilter();
    const QStringList parts = kind.filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i < filters.size(); ++i) {
        if (selected == filters[i] || selected == parts.value(2 * i)) {
            memory.filter = static_cast<int>(i);
        }
    }
    return memory.path;
}

}  // namespace

QStringList qtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // "*.*" means every file; here it would skip the names without a dot.
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*")) {
                pattern = QStringLiteral("*");
            }
        }
        result << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                      QLatin1Char(')');
    }
    return result;
}

std::optional<QString> QtFileDialogs::openPath(QWidget* parent) {
    return runDialog(parent, {QFileDialog::AcceptOpen, kOpenFilter, QStringLiteral("hrv"), {}},
                     open_);
}

std::optional<QString> QtFileDialogs::savePath(QWidget* parent) {
    // An existing file is replaced without a question.
    return runDialog(parent,
                     {QFileDialog::AcceptSave, kSaveFilter, QStringLiteral("csv"),
                      QFileDialog::DontConfirmOverwrite},
                     save_);
}

}  // namespace rr::ui
