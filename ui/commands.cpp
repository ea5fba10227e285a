// The Open and Save As commands, and opening a file dropped on the window.

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "convert/convert.h"
#include "ui/caption_label.h"
#include "ui/file_dialogs.h"
#include "ui/file_path.h"
#include "ui/hrv_window.h"
#include "ui/main_window.h"
#include "ui/messages.h"
#include "ui/status_text.h"
#include "ui/tachogram_window.h"
#include "ui/ui_strings.h"

using rr::ui::Action;
using rr::ui::fsPath;

namespace {

QString shownPath(const std::filesystem::path& path) {
    return rr::ui::qtPath(path);
}

// Hides the progress bar however the export ends.
class HideAtEnd {
public:
    explicit HideAtEnd(QProgressBar* bar) : bar_(bar) {}
    ~HideAtEnd() { bar_->hide(); }
    HideAtEnd(const HideAtEnd&) = delete;
    HideAtEnd& operator=(const HideAtEnd&) = delete;

private:
    QProgressBar* bar_;
};

}  // namespace

void TSDIAppForm::OpenItemClick(QObject*) {
    const std::optional<QString> chosen = dialogs_->openPath(this);
    if (!chosen) {
        // Cancelled: the Recording is untouched and its fields are shown once more.
        show_recording(*this);
        return;
    }
    openChosenFile(fsPath(*chosen));
}

void TSDIAppForm::openChosenFile(const std::filesystem::path& path) {
    // What the dialog covered is painted again before the file is read.
    repaint();
    if (!loadFile(path)) {
        return;
    }
    show_recording(*this);
    // What the fields and the CSV lack is said before the auto save writes that CSV, so that
    // no output of a cut or overlong file goes out unannounced.
    showWarnings(shownPath(path));
    if (AutoSave->isChecked() && mayAutoSave(path)) {
        autoSave(path);
    }
}

bool TSDIAppForm::loadFile(const std::filesystem::path& file) {
    const rr::convert::ReadResult read = rr::convert::read(file, *recording_);
    // The file's name as the window shows it; `file` alone reaches it.
    const QString path = shownPath(file);
    if (!read.result) {
        // Nothing has been touched: the previous file stays loaded and shown.
        showError(rr::ui::failureText(Action::Open, read.result, path));
        return false;
    }
    Label[30]->setCaption(path);
    Label[30]->setToolTip(rr::ui::plainToolTip(path));
    setWindowTitle(rr::ui::windowTitleFor(path));
    recordingFacts_ = rr::ui::openedStatus(*recording_);
    exportFacts_.clear();
    showFacts();
    // Kept for the exports: no Save As or auto save may replace the recording just read,
    // under whatever name it is reached.
    loadedFile_ = read.input;
    loadedMode_ = read.mode;
    loadedFolder_ = read.folder;
    loadedPath_ = path;
    lastWarnings_ = read.warnings;
    // The next Save As offers to write beside it.
    dialogs_->recordingOpened(path);
    enableCommands();
    if (tachogram_) {
        tachogram_->setRecording(*recording_, loadedPath_, loadedFile_, loadedMode_);
    }
    if (hrv_) {
        hrv_->setRecording(loadedPath_, loadedFile_);
    }
    return true;
}

void TSDIAppForm::TachogramItemClick(QObject*) {
    if (!tachogram_) {
        tachogram_ = std::make_unique<rr::ui::TachogramWindow>(this);
        tachogram_->setRecording(*recording_, loadedPath_, loadedFile_, loadedMode_);
    }
    tachogram_->show();
    tachogram_->raise();
    tachogram_->activateWindow();
}

void TSDIAppForm::HrvItemClick(QObject*) {
    if (!hrv_) {
        hrv_ = std::make_unique<rr::ui::HrvWindow>(this);
        hrv_->setRecording(loadedPath_, loadedFile_);
    }
    hrv_->show();
    hrv_->raise();
    hrv_->activateWindow();
}

void TSDIAppForm::showWarnings(const QString& path) {
    if (!lastWarnings_.empty()) {
        warningBox_(this, rr::ui::warningBoxText(path, lastWarnings_));
    }
}

namespace {

std::filesystem::path autoSavePath(const std::filesystem::path& input) {
    return rr::fileio::path_from_utf8(
        rr::convert::output_name(rr::ui::utf8Path(input), rr::convert::Format::Csv));
}

}  // namespace

bool TSDIAppForm::mayAutoSave(const std::filesystem::path& inputPath) {
    // A text or a CSV opened by mistake would have its junk replace a CSV of the same name
    // beside it (opening data.txt writes data.csv): the user decides first.
    const auto unlikely = std::ranges::find(lastWarnings_, rr::convert::WarningKind::NotAnRrFile,
                                            &rr::convert::Warning::kind);
    if (unlikely == lastWarnings_.end()) {
        return true;
    }
    return questionBox_(
        this,
        QString::fromUtf8(rr::ui::text::kAskAutoSave).arg(shownPath(autoSavePath(inputPath))));
}

void TSDIAppForm::autoSave(const std::filesystem::path& inputPath) {
    exportTo(autoSavePath(inputPath), Action::AutoSave, rr::convert::Format::Csv);
}

void TSDIAppForm::SaveItemClick(QObject*) {
    if (const std::optional<rr::ui::SaveChoice> chosen = dialogs_->savePath(this)) {
        if (exportTo(fsPath(chosen->path), Action::SaveAs, chosen->format)) {
            dialogs_->saved(chosen->path);
        }
    }
}

bool TSDIAppForm::exportTo(const std::filesystem::path& target, Action action,
                           rr::convert::Format format) {
    const std::int32_t beats = rr::recording::beats_in_table(recording_->beats);
    ProgressBar1->setMaximum(beats / 1000);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    // The event loop gets no turn until the export ends, so the bar paints itself.
    ProgressBar1->repaint();
    rr::convert::Result result;
    {
        const HideAtEnd hide(ProgressBar1);
        rr::convert::WriteRequest request;
        request.format = format;
        request.options = options_;
        request.progress = [this](int position) {
            ProgressBar1->setValue(position);
            ProgressBar1->repaint();
        };
        request.input = loadedFile_;
        request.mode = loadedMode_;
        request.folder = loadedFolder_;
        // Opening a FIFO for writing waits for a reader, and the window would wait with it.
        request.refuse_fifo = true;
        // Written to a temporary file and put in place only when every write succeeded, so
        // a failure leaves an existing file of that name as it was.
        result = rr::convert::write(*recording_, target, request);
    }
    if (!result) {
        showError(rr::ui::failureText(action, result, shownPath(target)));
        return false;
    }
    exportFacts_ = rr::ui::savedStatus(action, shownPath(target), beats);
    showFacts();
    return true;
}

void TSDIAppForm::showFacts() {
    QStringList facts;
    for (const QString* part : {&recordingFacts_, &exportFacts_}) {
        if (!part->isEmpty()) {
            facts << *part;
        }
    }
    statusText_->setFacts(facts.join(QString::fromUtf8(rr::ui::text::kStatusSeparator)));
}

// ---- The command line ----

namespace {

// The file a file: URL names, its path's bytes as the URL encodes them, whatever they are.
std::filesystem::path fileOfUrl(const std::string& text) {
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(text));
#ifdef _WIN32
    // A Windows name is text, which the URL carries as UTF-8: Qt reads it exactly, drive
    // letter and network host included.
    return fsPath(url.toLocalFile());
#else
    const QString host = url.host();
    if (!host.isEmpty() && host != QLatin1String("localhost")) {
        return fsPath(url.toLocalFile());  // a network path, "//host/..."
    }
    return rr::fileio::path_from_utf8(
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
#endif
}

}  // namespace

void TSDIAppForm::openArguments(const std::vector<std::filesystem::path>& arguments) {
    guarded([&] {
        if (arguments.empty()) {
            return;
        }
        if (arguments.size() > 1) {
            showError(QString::fromUtf8(rr::ui::text::kOpenFailed) + QLatin1Char('\n') +
                      QString::fromUtf8(rr::ui::text::kOneFileOnly));
            return;
        }
        const std::filesystem::path& argument = arguments.front();
        const std::string text = rr::ui::utf8Path(argument);
        const std::filesystem::path local = text.starts_with("file:") ? fileOfUrl(text) : argument;
        // The full path, as the open dialog gives it.
        openChosenFile(local.empty() ? local : std::filesystem::absolute(local).lexically_normal());
    });
}

// ---- Drag and drop ----

std::optional<QString> TSDIAppForm::droppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) {
        return std::nullopt;
    }
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1) {
        return std::nullopt;
    }
    QUrl url = urls.front();
    const QString host = url.host();
    if (!url.isLocalFile() || !(host.isEmpty() || host == QLatin1String("localhost"))) {
        return std::nullopt;
    }
    // toLocalFile() turns any host, localhost too, into a network path "//host/...".
    url.setHost(QString());
    const QString path = url.toLocalFile();
    std::error_code ignored;
    if (path.isEmpty() || !std::filesystem::is_regular_file(fsPath(path), ignored)) {
        return std::nullopt;
    }
    return path;
}

void TSDIAppForm::dragEnterEvent(QDragEnterEvent* event) {
    if (droppedFile(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TSDIAppForm::dragMoveEvent(QDragMoveEvent* event) {
    if (droppedFile(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TSDIAppForm::dropEvent(QDropEvent* event) {
    const std::optional<QString> path = droppedFile(event->mimeData());
    if (!path) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Opened once the drop has finished, so that the drag source is not kept waiting on a
    // message box; from there on exactly as after the open dialog.
    QTimer::singleShot(0, this,
                       [this, file = fsPath(*path)] { guarded([&] { openChosenFile(file); }); });
}
