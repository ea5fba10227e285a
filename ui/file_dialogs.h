#pragma once

#include <optional>

#include <QString>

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
};

}  // namespace rr::ui
