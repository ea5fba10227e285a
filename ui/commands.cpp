// The Open and Save As commands, and opening a file dropped on the window.

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "export/autosave_path.h"
#include "export/csv_writer.h"
#include "export/output_file.h"
#include "recording/rr_reader.h"
#include "ui/caption_label.h"
#include "ui/file_dialogs.h"
#include "ui/main_window.h"
#include "ui/ui_strings.h"

namespace text = rr::ui::text;

namespace {

// Paths travel as QString on the window and as the file system's bytes below it.
std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString shownPath(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// The system's words for an error number, in the user's locale.
QString reason(int error_number) {
    return QString::fromLocal8Bit(std::strerror(error_number));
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
    if (AutoSave->isChecked()) {
        autoSave(path);
    }
}

bool TSDIAppForm::loadFile(const QString& path) {
    rr::csv::InputFile input = rr::csv::open_input(fsPath(path));
    if (!input.result) {
        // Nothing has been touched: the previous file stays loaded and shown.
        showFailure(input.result, path);
        return false;
    }
    Label[30]->setCaption(path);
    // The beat table is emptied only now that there is a file to fill it from.
    recording_->beats.beat_count = 0;
    rr::recording::read_rr_file(*input.stream, *recording_);
    return true;  // the input is closed as `input` goes
}

void TSDIAppForm::autoSave(const QString& inputPath) {
    const std::filesystem::path input = fsPath(inputPath);
    const std::filesystem::path output = rr::csv::autosave_path(input.native());
    // An input named .csv, or another name of the same file: writing would replace the very
    // file that was just read.
    std::error_code ignored;
    if (output == input || std::filesystem::equivalent(output, input, ignored)) {
        showError(QString::fromUtf8(text::kAutoSaveOntoInput).arg(shownPath(output)));
        return;
    }
    exportTo(output);
}

void TSDIAppForm::SaveItemClick(QObject*) {
    if (const std::optional<QString> chosen = dialogs_->savePath(this)) {
        exportTo(fsPath(*chosen));
    }
}

void TSDIAppForm::exportTo(const std::filesystem::path& target) {
    // Opening a FIFO for writing waits for a reader, and the window would wait with it.
    std::error_code ignored;
    if (const auto type = std::filesystem::status(target, ignored).type();
        type == std::filesystem::file_type::fifo || type == std::filesystem::file_type::socket) {
        showFailure({rr::csv::ErrorKind::NotRegularFile, 0, {}}, shownPath(target));
        return;
    }
    ProgressBar1->setMaximum(recording_->beats.beat_count / 1000);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    // The event loop gets no turn until the export ends, so the bar paints itself.
    ProgressBar1->repaint();
    rr::csv::ExportResult result;
    {
        const HideAtEnd hide(ProgressBar1);
        const rr::csv::Progress progress = [this](int position) {
            ProgressBar1->setValue(position);
            ProgressBar1->repaint();
        };
        // Written to a temporary file and renamed into place only when every write succeeded,
        // so a failure leaves an existing file of that name as it was.
        result = rr::csv::write_file(target, [&](std::ostream& out) {
            return rr::csv::write_csv(out, *recording_, options_, progress);
        });
    }
    if (!result) {
        showFailure(result, shownPath(target));
    }
}

void TSDIAppForm::showFailure(const rr::csv::ExportResult& result, const QString& path) {
    switch (result.kind) {
        case rr::csv::ErrorKind::None:
            return;
        case rr::csv::ErrorKind::InvalidOperation:
            showError(QString::fromUtf8(text::kInvalidOperation));
            return;
        case rr::csv::ErrorKind::NotRegularFile:
            showError(QString::fromUtf8(text::kNotRegularFile).arg(path));
            return;
        case rr::csv::ErrorKind::CannotOpen:
        case rr::csv::ErrorKind::WriteFailed:
            showError(
                QString::fromUtf8(text::kPathAndReason).arg(path, reason(result.error_number)));
            return;
    }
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
