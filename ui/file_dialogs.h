#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "convert/formats.h"

class QWidget;

namespace rr::ui {

/// What the save dialog returns: the file to write and the format its filter stands for.
struct SaveChoice {
    QString path;
    rr::convert::Format format = rr::convert::Format::Csv;

    friend bool operator==(const SaveChoice&, const SaveChoice&) = default;
};

/// The two file dialogs of the main window, behind one seam so that tests can answer them
/// (a chosen path, or cancel) without a real modal dialog.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    /// The open dialog; an empty optional when the user cancelled.
    virtual std::optional<QString> openPath(QWidget* parent) = 0;
    /// The save dialog; an empty optional when the user cancelled.
    virtual std::optional<SaveChoice> savePath(QWidget* parent) = 0;
    /// A recording was opened from `path`: the next save dialogs start beside it, until a
    /// name one returned has been written.
    virtual void recordingOpened(const QString& path) = 0;
    /// The name the save dialog returned has been written as `path`: the next save dialog
    /// starts there. A name whose write failed is not remembered, so that the dialog never
    /// starts in a folder that could not be written (/proc, where merely listing the folder
    /// can block the dialog).
    virtual void saved(const QString& path) = 0;
};

/// Qt's file dialogs with the window's filters and default extensions. Each dialog keeps,
/// for the run, the filter last chosen and a path it starts from: the open dialog the path it
/// last returned, the save dialog the path last written (saved()). The save dialogs after an
/// Open start instead in the recording's folder with the name its export takes there (the
/// auto-save name for CSV), and they do so until a name has been written. The save dialog offers
/// the design's two filters, CSV and "all files" (which writes CSV as the design's dialog did),
/// then one for each further output format; the chosen filter's format is returned, a name typed
/// without an extension gets that format's suffix, and choosing another filter changes a name that
/// ends in the old one's suffix.
class QtFileDialogs : public FileDialogs {
public:
    std::optional<QString> openPath(QWidget* parent) override;
    std::optional<SaveChoice> savePath(QWidget* parent) override;
    void recordingOpened(const QString& path) override { saveBeside_ = path; }
    void saved(const QString& path) override;

    /// What one dialog remembers between its runs; a cancelled run changes nothing.
    struct Memory {
        QString path;
        int filter = 0;  ///< index into the dialog's filter entries
    };

private:
    Memory open_;
    Memory save_;
    QString saveBeside_;  // the recording opened since a name of the save dialog was written
};

/// Turns a filter of "description|patterns|description|patterns..." entries (patterns
/// separated by ";") into QFileDialog name filters that show each description exactly as
/// written and match by the patterns, "*.*" meaning every file. Use the result with
/// QFileDialog::HideNameFilterDetails, which shows the text before the last parenthesis.
QStringList qtNameFilters(const QString& filter);

/// One entry of the save dialog's filter: what it shows, the patterns it matches (as in
/// the "description|patterns" form), the format it writes and the suffix it gives a name
/// typed without one (no leading dot).
struct SaveFilterEntry {
    QString description;
    QString patterns;
    rr::convert::Format format;
    QString defaultSuffix;
};

/// The save dialog's entries in the order shown.
std::vector<SaveFilterEntry> saveFilterEntries();

}  // namespace rr::ui
