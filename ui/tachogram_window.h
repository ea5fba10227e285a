#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "convert/convert.h"
#include "recording/recording.h"
#include "ui/error_box.h"

class QAction;

namespace rr::ui {

class TachogramView;

/// The tachogram of the loaded recording in a window of its own: resizable, not modal,
/// captioned "ﾀｺｸﾞﾗﾑ - FILE.hrv", with the plot, a tool bar (save the view as an image,
/// show everything, the full interval range) and a status bar with what lies under the
/// cursor.
///
/// It has no parent, so that it can stand behind the main window as well as before it;
/// the `owner` given to it closes it when that window is closed, and it never keeps the
/// application running on its own.
class TachogramWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit TachogramWindow(QWidget* owner = nullptr);
    ~TachogramWindow() override;

    /// Plots every beat of the file `fileName` (read again whole, as `rec` holds MAX_BEATS at
    /// most) and shows all of them; the beats of `rec` when that file cannot be read or is no
    /// longer the one `file` identifies. `fileName` is the path it was read from: the caption shows
    /// its name, the image export starts in its folder and never writes that file, which `file`
    /// identifies (looked up from `fileName` now when not given).
    /// `mode` is the recording's permission bits: an image of it is no more readable.
    void setRecording(const rr::recording::Recording& rec, const QString& fileName,
                      std::optional<rr::convert::FileIdentity> file = std::nullopt,
                      std::uint32_t mode = 0600);

    TachogramView* view() const { return view_; }
    QAction* saveImageAction() const { return saveImage_; }
    QAction* showAllAction() const { return showAll_; }
    QAction* fullIntervalRangeAction() const { return fullRange_; }

    /// Asks for the image file to write, starting from `suggested`; nothing when cancelled.
    using ImagePathChooser =
        std::function<std::optional<QString>(QWidget* parent, const QString& suggested)>;
    /// Replaces Qt's save dialog (tests answer it themselves).
    void setImagePathChooser(ImagePathChooser chooser) { chooser_ = std::move(chooser); }
    /// Where a failed export is reported; showErrorBox unless replaced.
    void setErrorBox(ErrorBox box) { errorBox_ = std::move(box); }

    /// Writes the current view, at the size it has on the screen, to `path`: SVG when the
    /// name ends in ".svg" (any case), PNG otherwise. The file holds its old content or the whole
    /// image, never a part, and the recording's own file is refused by whatever name. Returns
    /// whether it was written; a failure has been reported through the error box.
    bool saveImage(const QString& path);

    /// Qt's save dialog for images, PNG or SVG, each filter adding its own suffix.
    static std::optional<QString> chooseImagePath(QWidget* parent, const QString& suggested);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void saveImageClick();
    QString suggestedImagePath() const;

    TachogramView* view_ = nullptr;
    QAction* saveImage_ = nullptr;
    QAction* showAll_ = nullptr;
    QAction* fullRange_ = nullptr;
    QWidget* owner_ = nullptr;
    QString fileName_;
    QString caption_;  // as shown, which the window title holds escaped
    std::optional<rr::convert::FileIdentity> file_;
    std::uint32_t mode_ = 0600;
    QString lastImagePath_;  // the image last written in this run, where the next one starts
    ImagePathChooser chooser_;
    ErrorBox errorBox_;
};

}  // namespace rr::ui
