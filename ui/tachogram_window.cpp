#include "ui/tachogram_window.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <QStatusBar>
#if RR_TACHOGRAM_SVG
#include <QSvgGenerator>
#endif
#include <QToolBar>
#include <filesystem>
#include <string_view>

#include "convert/convert.h"
#include "convert/stored_beats.h"
#include "tachogram/tachogram_series.h"
#include "ui/decimal_point.h"
#include "ui/file_path.h"
#include "ui/icons.h"
#include "ui/messages.h"
#include "ui/tachogram_strings.h"
#include "ui/tachogram_view.h"
#include "ui/ui_strings.h"

namespace rr::ui {

namespace {

constexpr int kInitialWidth = 1000;
constexpr int kInitialHeight = 600;
// An SVG of this many user units per inch shows at the view's pixel size where CSS pixels
// are 1/96 inch (browsers, most viewers).
constexpr int kSvgPixelsPerInch = 96;

QString str(const char* utf8) {
    return QString::fromUtf8(utf8);
}

bool isSvgName(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0;
}

// Worded as the main window words its failures: the action, the path, the reason.
QString saveImageFailure(const QString& path, const QString& reason) {
    return failureText(Action::SaveImage, path, reason);
}

// The tachogram of every beat of the file, however many: the window's Recording holds the
// first MAX_BEATS only. The file is read again for it; when that read fails, or finds another
// file than the one `rec` was read from, the beats of `rec` are shown instead.
std::shared_ptr<const tachogram::Series> wholeSeries(
    const rr::recording::Recording& rec, const QString& fileName,
    const std::optional<rr::convert::FileIdentity>& file) {
    if (!fileName.isEmpty() && file) {
        const rr::convert::StoredBeats beats = rr::convert::read_stored_beats(fsPath(fileName));
        if (beats.ok() && beats.read.input == *file) {
            return std::make_shared<const tachogram::Series>(
                beats.header.ms_per_rr_unit, beats.st_tim, beats.interval, beats.code);
        }
    }
    return std::make_shared<const tachogram::Series>(rec);
}

}  // namespace

TachogramWindow::TachogramWindow(QWidget* owner)
    : QMainWindow(nullptr), owner_(owner), errorBox_(&showErrorBox) {
    setObjectName(QStringLiteral("TachogramWindow"));
    caption_ = str(text::kTachogramTitle);
    setWindowTitle(caption_);
    setWindowIcon(programIcon());
    // The main window ends the application; this one never keeps it running.
    setAttribute(Qt::WA_QuitOnClose, false);

    view_ = new TachogramView(this);
    view_->setDecimalPoint(systemDecimalPoint());
    setCentralWidget(view_);

    auto* tools = addToolBar(str(text::kTachogramTitle));
    tools->setObjectName(QStringLiteral("TachogramTools"));
    tools->setMovable(false);
    tools->setFloatable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools->toggleViewAction()->setVisible(false);

    saveImage_ = tools->addAction(str(text::kSaveImage));
    saveImage_->setObjectName(QStringLiteral("SaveImageItem"));
    saveImage_->setShortcut(QKeySequence::Save);
    showAll_ = tools->addAction(str(text::kShowAll));
    showAll_->setObjectName(QStringLiteral("ShowAllItem"));
    showAll_->setShortcut(QKeySequence(Qt::Key_Home));
    fullRange_ = tools->addAction(str(text::kFullIntervalRange));
    fullRange_->setObjectName(QStringLiteral("FullIntervalRangeItem"));
    fullRange_->setCheckable(true);
    fullRange_->setShortcut(QKeySequence(Qt::Key_F));
    for (QAction* a : {saveImage_, showAll_, fullRange_}) {
        a->setToolTip(a->text() + QStringLiteral(" (") +
                      a->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')'));
    }

    connect(saveImage_, &QAction::triggered, this, [this] { saveImageClick(); });
    connect(showAll_, &QAction::triggered, view_, &TachogramView::showAll);
    connect(fullRange_, &QAction::toggled, view_, &TachogramView::setFullIntervalRange);
    connect(view_, &TachogramView::readoutChanged, this, [this](const QString& text) {
        if (text.isEmpty()) {
            statusBar()->clearMessage();
        } else {
            statusBar()->showMessage(text);
        }
    });
    statusBar()->setObjectName(QStringLiteral("TachogramStatusBar"));

    if (owner_) {
        owner_->installEventFilter(this);
    }
    resize(kInitialWidth, kInitialHeight);
}

TachogramWindow::~TachogramWindow() = default;

void TachogramWindow::setRecording(const rr::recording::Recording& rec, const QString& fileName,
                                   std::optional<rr::convert::FileIdentity> file,
                                   std::uint32_t mode) {
    fileName_ = fileName;
    if (!file) {
        file = rr::convert::identify(fsPath(fileName));
    }
    file_ = file;
    mode_ = mode;
    caption_ = str(text::kTachogramCaption).arg(QFileInfo(fileName).fileName());
    // A file's name shows as its characters, "[*]" too.
    setWindowTitle(literalWindowTitle(caption_));
    view_->setSeries(wholeSeries(rec, fileName, file));
    statusBar()->clearMessage();
}

bool TachogramWindow::eventFilter(QObject* watched, QEvent* event) {
    // The owner hidden by the program (closed), not by the window system (minimised).
    if (watched == owner_ && event->type() == QEvent::Hide && !event->spontaneous()) {
        close();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TachogramWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange) {
        view_->setDecimalPoint(systemDecimalPoint());
    }
    QMainWindow::changeEvent(event);
}

QString TachogramWindow::suggestedImagePath() const {
    const QFileInfo recording(fileName_);
    const QString folder = lastImagePath_.isEmpty() ? recording.absolutePath()
                                                    : QFileInfo(lastImagePath_).absolutePath();
    const QString base =
        fileName_.isEmpty() ? str(text::kTachogramTitle) : recording.completeBaseName();
    return folder + QLatin1Char('/') + base + QStringLiteral(".png");
}

void TachogramWindow::saveImageClick() {
    const std::optional<QString> path = chooser_ ? chooser_(this, suggestedImagePath())
                                                 : chooseImagePath(this, suggestedImagePath());
    if (path && !path->isEmpty()) {
        saveImage(*path);
    }
}

std::optional<QString> TachogramWindow::chooseImagePath(QWidget* parent, const QString& suggested) {
    QFileDialog dialog(parent, str(text::kSaveImageTitle));
    // Qt's own dialog, as for the main window's files: the same on every desktop.
    dialog.setOptions(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString png = str(text::kPngFilter);
    dialog.setDefaultSuffix(QStringLiteral("png"));
#if RR_TACHOGRAM_SVG
    const QString svg = str(text::kSvgFilter);
    dialog.setNameFilters({png, svg});
    // A name typed without an extension gets the one of the filter chosen at that moment.
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog, [&dialog, svg](const QString& f) {
            dialog.setDefaultSuffix(f == svg ? QStringLiteral("svg") : QStringLiteral("png"));
        });
#else
    dialog.setNameFilters({png});
#endif
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first();
}

bool TachogramWindow::saveImage(const QString& path) {
#if !RR_TACHOGRAM_SVG
    if (isSvgName(path)) {
        errorBox_(this, saveImageFailure(path, str(text::kNoSvgExport)));
        return false;
    }
#endif
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
#if RR_TACHOGRAM_SVG
    if (isSvgName(path)) {
        const QSize size = view_->size();
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(kSvgPixelsPerInch);
        svg.setTitle(caption_);
        QPainter painter(&svg);
        view_->paintPicture(painter, size);
    } else
#endif
    {
        QImageWriter writer(&buffer, "png");
        if (!writer.write(view_->picture())) {
            errorBox_(this, saveImageFailure(path, writer.errorString()));
            return false;
        }
    }
    buffer.close();

    rr::convert::BytesRequest request;
    request.input = file_;
    request.mode = mode_;
    // Opening a FIFO for writing waits for a reader, and the window would wait with it.
    request.refuse_fifo = true;
    const rr::convert::Result result = rr::convert::write_bytes(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), fsPath(path),
        request);
    if (result) {
        lastImagePath_ = path;
        return true;
    }
    errorBox_(this, failureText(Action::SaveImage, result, path));
    return false;
}

}  // namespace rr::ui
