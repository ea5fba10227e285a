#include "ui/file_dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

#include "ui/file_path.h"
#include "ui/ui_strings.h"

namespace rr::ui {

namespace {

const QString kOpenFilter = QStringLiteral("R-R data file (*.hrv)|*.hrv|すべてのﾌｧｲﾙ (*.*)|*.*");

struct DialogKind {
    QFileDialog::AcceptMode mode;
    QString filter;
    QStringList defaultSuffixes;  // one for each entry of the filter
    QFileDialog::Options extraOptions;
    // Whether choosing another filter changes a typed name that ends in the suffix of the
    // filter chosen before, so that the name keeps matching the format it will be written in.
    bool renameWithFilter = false;
};

// Qt's dialog, except that Enter on a folder's name enters the folder. Qt's own test for a
// folder looks for the typed name in the program's working folder rather than the dialog's,
// so it appends the default extension to the name of a folder that does not also lie there
// ("FOLDER.hrv") and returns that name, as it does after choosing the folder from the
// completion.
class FolderEnteringDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString typed = name != nullptr ? name->text() : QString();
        if (!typed.isEmpty() && !typed.contains(QLatin1Char('"'))) {
            const QFileInfo typedPath(directory().filePath(typed));
            if (typedPath.isDir()) {
                setDirectory(typedPath.absoluteFilePath());
                name->clear();
                return;
            }
        }
        QFileDialog::accept();
    }
};

// The entry of `filters` that the dialog has selected, or -1. Depending on the Qt version,
// the selected filter comes back as shown or as set.
int selectedEntry(const QFileDialog& dialog, const QStringList& filters, const QString& filter) {
    const QString selected = dialog.selectedNameFilter();
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i < filters.size(); ++i) {
        if (selected == filters[i] || selected == parts.value(2 * i)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Qt's save dialog itself swaps the last extension of the name for the new filter's
// ("rec.csv" becomes "rec.txt", not "rec.rr.txt"). Done here first, while the name is still
// the one the old filter gave, the whole suffix is swapped, and Qt then finds the extension
// it wants already in place.
void renameWithFilter(QFileDialog& dialog, const DialogKind& kind, int filter) {
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (combo != nullptr && name != nullptr) {
        QObject::connect(
            combo, &QComboBox::currentIndexChanged, &dialog,
            [&kind, name, current = filter](int entry) mutable {
                const QString before = QLatin1Char('.') + kind.defaultSuffixes.value(current);
                const QString after = QLatin1Char('.') + kind.defaultSuffixes.value(entry);
                const QString text = name->text();
                if (entry >= 0 && text.endsWith(before) && text.size() > before.size()) {
                    name->setText(text.left(text.size() - before.size()) + after);
                }
                current = entry;
            });
    }
}

// The chosen filter's entry in memory.filter; the path, or nothing when cancelled. The dialog
// starts from `start` when given, from memory.path otherwise.
std::optional<QString> runDialog(QWidget* parent, const DialogKind& kind,
                                 QtFileDialogs::Memory& memory, const QString& start = {}) {
    FolderEnteringDialog dialog(parent);
    // Qt's own dialog rather than the desktop's: it behaves the same on every desktop, and it
    // can be driven by the tests like any other widget. HideNameFilterDetails shows each
    // description as written while the pattern after it does the matching (see qtNameFilters).
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails |
                      kind.extraOptions);
    dialog.setAcceptMode(kind.mode);
    // One file, and the open dialog, too, takes the name of a file that does not exist.
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = qtNameFilters(kind.filter);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.value(memory.filter));
    dialog.setDefaultSuffix(kind.defaultSuffixes.value(memory.filter));
    // A name typed without an extension gets the one of the filter chosen at that moment.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&] {
        const int entry = selectedEntry(dialog, filters, kind.filter);
        if (entry >= 0) {
            dialog.setDefaultSuffix(kind.defaultSuffixes.value(entry));
        }
    });
    if (kind.renameWithFilter) {
        renameWithFilter(dialog, kind, memory.filter);
    }
    if (const QString& from = start.isEmpty() ? memory.path : start; !from.isEmpty()) {
        dialog.selectFile(from);
    }

    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) {
        return std::nullopt;
    }
    if (const int entry = selectedEntry(dialog, filters, kind.filter); entry >= 0) {
        memory.filter = entry;
    }
    return chosen.first();
}

}  // namespace

std::vector<SaveFilterEntry> saveFilterEntries() {
    // The design's dialog offered CSV and all files: those two come first as they were, "all
    // files" writing CSV, and every further format of the table follows with an entry of
    // its own.
    const auto str = [](std::string_view s) {
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    };
    const auto entryOf = [&str](const rr::convert::FormatRow& row) {
        // A format missing from the table of names still gets an entry, under its key.
        const char* name = text::formatName(row.format);
        const QString suffix = str(row.suffix);
        const QString pattern = QLatin1Char('*') + suffix;
        return SaveFilterEntry{(name ? QString::fromUtf8(name) : str(row.key)) +
                                   QStringLiteral(" (") + pattern + QLatin1Char(')'),
                               pattern, row.format, suffix.mid(1)};
    };
    std::vector<SaveFilterEntry> entries{
        entryOf(rr::convert::format_row(rr::convert::Format::Csv)),
        {QString::fromUtf8(text::kAllFiles) + QStringLiteral(" (*.*)"), QStringLiteral("*.*"),
         rr::convert::Format::Csv, QStringLiteral("csv")},
    };
    for (const rr::convert::FormatRow& row : rr::convert::kFormats) {
        if (row.format != rr::convert::Format::Csv) {
            entries.push_back(entryOf(row));
        }
    }
    return entries;
}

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
    const std::optional<QString> path = runDialog(parent,
                                                  {QFileDialog::AcceptOpen,
                                                   kOpenFilter,
                                                   {QStringLiteral("hrv"), QStringLiteral("hrv")},
                                                   {},
                                                   false},
                                                  open_);
    if (path) {
        open_.path = *path;
    }
    return path;
}

void QtFileDialogs::saved(const QString& path) {
    save_.path = path;
    saveBeside_.clear();
}

std::optional<SaveChoice> QtFileDialogs::savePath(QWidget* parent) {
    const std::vector<SaveFilterEntry> entries = saveFilterEntries();
    QStringList parts;
    QStringList suffixes;
    for (const SaveFilterEntry& e : entries) {
        parts << e.description << e.patterns;
        suffixes << e.defaultSuffix;
    }
    // Beside a recording just opened, under the name its export takes there in the format of
    // the filter in force.
    QString start;
    if (!saveBeside_.isEmpty()) {
        const rr::convert::Format format =
            entries.at(static_cast<std::size_t>(save_.filter)).format;
        start = qtPath(
            rr::fileio::path_from_utf8(rr::convert::output_name(utf8Path(saveBeside_), format)));
    }
    // An existing file is replaced without a question.
    const std::optional<QString> path =
        runDialog(parent,
                  {QFileDialog::AcceptSave, parts.join(QLatin1Char('|')), suffixes,
                   QFileDialog::DontConfirmOverwrite, true},
                  save_, start);
    if (!path) {
        return std::nullopt;
    }
    return SaveChoice{*path, entries.at(static_cast<std::size_t>(save_.filter)).format};
}

}  // namespace rr::ui
