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
#include <filesystem>
#include <string>
#include <system_error>

#include "convert/convert.h"
#include "export/autosave_path.h"
#include "ui/caption_label.h"
#include "ui/file_dialogs.h"
#include "ui/main_window.h"
#include "ui/messages.h"
#include "ui/status_text.h"
#include "ui/tachogram_window.h"
#include "ui/ui_strings.h"

using rr::ui::Action;

namespace {

// Paths travel as QString on the window and as the file system's bytes below it.
std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString shownPath(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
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
    openChosenFile(*chosen);
}

void TSDIAppForm::openChosenFile(const QString& path) {
    // What the dialog covered is painted again before the file is read.
    repaint();
    if (!loadFile(path)) {
        return;
    }
    show_recording(*this);
    // What the fields and the CSV lack is said before the auto save writes that CSV, so that
    // no output of a cut or overlong file goes out unannounced.
    showWarnings(path);
    if (AutoSave->isChecked()) {
        autoSave(path);
    }
}

bool TSDIAppForm::loadFile(const QString& path) {
    const rr::convert::ReadResult read = rr::convert::read(fsPath(path), *recording_);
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
    loadedPath_ = path;
    lastWarnings_ = read.warnings;
    // The next Save As offers to write beside it.
    dialogs_->recordingOpened(path);
    enableCommands();
    if (tachogram_) {
        tachogram_->setRecording(*recording_, loadedPath_, loadedFile_);
    }
    return true;
}

void TSDIAppForm::TachogramItemClick(QObject*) {
    if (!tachogram_) {
        tachogram_ = std::make_unique<rr::ui::TachogramWindow>(this);
        tachogram_->setRecording(*recording_, loadedPath_, loadedFile_);
    }
    tachogram_->show();
    tachogram_->raise();
    tachogram_->activateWindow();
}

void TSDIAppForm::showWarnings(const QString& path) {
    if (!lastWarnings_.empty()) {
        warningBox_(this, rr::ui::warningBoxText(path, lastWarnings_));
    }
}

void TSDIAppForm::autoSave(const QString& inputPath) {
    const std::filesystem::path input = fsPath(inputPath);
    exportTo(rr::csv::autosave_path(input.native()), Action::AutoSave, rr::convert::Format::Csv);
}

void TSDIAppForm::SaveItemClick(QObject*) {
    if (const std::optional<rr::ui::SaveChoice> chosen = dialogs_->savePath(this)) {
        exportTo(fsPath(chosen->path), Action::SaveAs, chosen->format);
    }
}

void TSDIAppForm::exportTo(const std::filesystem::path& target, Action action,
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
        // Opening a FIFO for writing waits for a reader, and the window would wait with it.
        request.refuse_fifo = true;
        // Written to a temporary file and put in place only when every write succeeded, so
        // a failure leaves an existing file of that name as it was.
        result = rr::convert::write(*recording_, target, request);
    }
    if (!result) {
        showError(rr::ui::failureText(action, result, shownPath(target)));
        return;
    }
    exportFacts_ = rr::ui::savedStatus(action, shownPath(target), beats);
    showFacts();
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

void TSDIAppForm::openArguments(const QStringList& arguments) {
    guarded([&] {
        if (arguments.isEmpty()) {
            return;
        }
        if (arguments.size() > 1) {
            showError(QString::fromUtf8(rr::ui::text::kOpenFailed) + QLatin1Char('\n') +
                      QString::fromUtf8(rr::ui::text::kOneFileOnly));
            return;
        }
        const QString& argument = arguments.front();
        const QString local =
            argument.startsWith(QLatin1String("file:")) ? QUrl(argument).toLocalFile() : argument;
        // The full path, as the open dialog gives it.
        openChosenFile(local.isEmpty() ? local : QFileInfo(local).absoluteFilePath());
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
    QTimer::singleShot(0, this, [this, file = *path] { guarded([&] { openChosenFile(file); }); });
}
