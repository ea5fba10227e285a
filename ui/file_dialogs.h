#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace rr::ui {

/// The two file dialogs of the main window, behind one seam so that tests can answer them
/// (a chosen path, or cancel) without a real modal dialog.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    /// The open dialog; an empty optional when the user cancelled.
    virtual std::optional<QString> openPath(QWidget* parent) = 0;
    /// The save dialog; an empty optional when the user cancelled.
    virtual std::optional<QString> savePath(QWidget* parent) = 0;
};

/// Qt's file dialogs with the window's filters and default extensions. Each dialog keeps,
/// for the run, the path it last returned and the filter last chosen, and starts from them.
class QtFileDialogs : public FileDialogs {
public:
    std::optional<QString> openPath(QWidget* parent) override;
    std::optional<QString> savePath(QWidget* parent) override;

    /// What one dialog remembers between its runs; a cancelled run changes neither.
    struct Memory {
        QString path;
        int filter = 0;  ///< index into the dialog's filter entries
    };

private:
    Memory open_;
    Memory save_;
};

/// Turns a filter of "description|patterns|description|patterns..." entries (patterns
/// separated by ";") into QFileDialog name filters that show each description exactly as
/// written and match by the patterns, "*.*" meaning every file. Use the result with
/// QFileDialog::HideNameFilterDetails, which shows the text before the last parenthesis.
QStringList qtNameFilters(const QString& filter);

}  // namespace rr::ui
