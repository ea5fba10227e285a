/*
 * Reads a recording's beats, analyses them, and shows the summary and segment tables beside the
 * painted plots, with buttons that export the tables as CSV and the plots as PNG. setRecording
 * keeps the analysis in a shared pointer that the window and its HrvPlotView both hold.
 * showAnalysis then hands it to the plots, refills both tables and enables the buttons only while
 * an analysis exists. Numbers use the tables' own formatting, with '.' swapped for the system
 * decimal point, which a locale change re-reads. Exports go through replaceable choosers, question
 * and error box, and writeFile passes write_bytes the identity of the file read.
 */
#include "ui/hrv_window.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageWriter>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "convert/hrv_tables.h"
#include "display/clock_time.h"
#include "display/cp932.h"
#include "recording/beat_class.h"
#include "ui/cp932_text.h"
#include "ui/decimal_point.h"
#include "ui/file_path.h"
#include "ui/hrv_strings.h"
#include "ui/icons.h"
#include "ui/messages.h"
#include "ui/tachogram_strings.h"
#include "ui/tachogram_window.h"

namespace rr::ui {

namespace {

// Initial window size; createPanes also splits it between panes: 1200 wide gives the plots 1200 -
// 430 = 770.
constexpr int kInitialWidth = 1200;
constexpr int kInitialHeight = 800;
// Used by segmentStartText to carry clock times past midnight into a day count.
constexpr double kDaySeconds = 86400.0;

// The text constants are UTF-8, so they are decoded as UTF-8 rather than as Latin-1.
QString str(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The window's texts of a recording, as the tables write them.
std::string startText(const rr::convert::Analysed& a) {
    // With both parts empty the text is empty rather than a lone space; with one part empty the
    // space still stands.
    if (a.testdt.empty() && a.st_tim.empty()) {
        return {};
    }
    return display::cp932_to_utf8(a.testdt) + ' ' + display::cp932_to_utf8(a.st_tim);
}

// "h:mm:ss" of `seconds` (not negative).
QString hms(double seconds) {
    // Fractions are dropped and hours are not wrapped: 3725.9 gives "1:02:05", and 90000 gives
    // "25:00:00".
    const auto s = static_cast<long long>(std::floor(seconds));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QTableWidgetItem* cell(const QString& text, Qt::Alignment align) {
    auto* item = new QTableWidgetItem(text);
    // ItemIsEditable is left out, so cells can be selected but never edited.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(align | Qt::AlignVCenter);
    return item;
}

QTableWidget* newTable(const QString& name) {
    auto* table = new QTableWidget;
    table->setObjectName(name);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    // Rows are the font's height plus 6 pixels, so they follow the window's font.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->setWordWrap(false);
    return table;
}

// The segment table's columns; the second holds each segment's start on the clock where the
// recording's start time is known, otherwise the time elapsed.
QStringList segmentHeaders(bool clock) {
    // 14 columns, in the order of the values array that fillSegments builds for each row.
    return {
        str(text::kSegmentColumn),     str(clock ? text::kClockColumn : text::kElapsedColumn),
        QStringLiteral("NN"),          QStringLiteral("Mean NN (ms)"),
        QStringLiteral("SDNN (ms)"),   QStringLiteral("RMSSD (ms)"),
        QStringLiteral("NN50"),        QStringLiteral("pNN50 (%)"),
        str(text::kSpectralColumn),    QStringLiteral("VLF (ms²)"),
        QStringLiteral("LF (ms²)"),    QStringLiteral("HF (ms²)"),
        QStringLiteral("Total (ms²)"), QStringLiteral("LF/HF"),
    };
}

// The start of a segment `startS` seconds into the recording: its time of day with the day
// counted from the first ("h:mm:ss (+1日)") where the recording's start is known, otherwise
// the time elapsed.
QString segmentStartText(double startS, std::optional<double> startOfDayS) {
    if (!startOfDayS) {
        return hms(startS);
    }
    // Example: a start of 23:00 (82800 s) and a segment 7200 s in give 90000 s, day 1 and
    // hms(3600), so "1:00:00 (+1日)".
    const double at = *startOfDayS + startS;
    const auto day = static_cast<long long>(std::floor(at / kDaySeconds));
    QString time = hms(at - static_cast<double>(day) * kDaySeconds);
    if (day > 0) {
        time = str(text::kOnLaterDay).arg(time, QStringLiteral("+%1").arg(day));
    }
    return time;
}

}  // namespace

// The window shows the same digits as the CSV files, because both come from
// convert::append_table_number.
std::string hrvNumberText(double value) {
    std::string text;
    convert::append_table_number(text, value);
    return text;
}

// Each table is its header followed by its rows for `file`: one summary row, and the segment rows.
HrvTables hrvTablesBytes(std::string_view file, const rr::convert::Analysed& a) {
    HrvTables t;
    t.summary = convert::summary_table_header();
    convert::append_summary_row(t.summary, file, a);
    t.segments = convert::segment_table_header();
    convert::append_segment_rows(t.segments, file, a);
    return t;
}

HrvPlotView::HrvPlotView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HrvPlots"));
    setMinimumSize(360, 360);
    // Qt does not erase the widget before painting, so paintHrvPlots has to cover its whole area.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HrvPlotView::setAnalysis(std::shared_ptr<const rr::convert::Analysed> analysed,
                              std::optional<double> startOfDayS) {
    analysed_ = std::move(analysed);
    startOfDayS_ = startOfDayS;
    update();
}

void HrvPlotView::setDecimalPoint(QChar point) {
    decimalPoint_ = point;
    update();
}

HrvStyle HrvPlotView::style() const {
    return {font(), decimalPoint_};
}

// Paints with the same call as paintEvent, so the saved PNG matches the screen; without an
// analysis an empty Analysis is painted.
QImage HrvPlotView::picture() const {
    QImage image(size(), QImage::Format_RGB32);
    QPainter painter(&image);
    paintHrvPlots(painter, size(), analysed_ ? analysed_->analysis : rr::hrv::Analysis{},
                  startOfDayS_, style());
    return image;
}

void HrvPlotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintHrvPlots(painter, size(), analysed_ ? analysed_->analysis : rr::hrv::Analysis{},
                  startOfDayS_, style());
}

// No Qt parent, so the window is top level; the owner is only watched through the event filter.
HrvWindow::HrvWindow(QWidget* owner)
    : QMainWindow(nullptr),
      owner_(owner),
      question_([](QWidget* parent, const QString& text) {
          return QMessageBox::question(parent, str(text::kHrvTitle), text) == QMessageBox::Yes;
      }),
      errorBox_(&showErrorBox) {
    setObjectName(QStringLiteral("HrvWindow"));
    setWindowTitle(str(text::kHrvTitle));
    setWindowIcon(programIcon());
    // Kept out of Qt's last-window-closed check, so this window alone never keeps the program
    // running.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Read before createPanes, which passes it on to the plots.
    decimalPoint_ = systemDecimalPoint();

    createClientArea();
    connectButtons();

    if (owner_) {
        owner_->installEventFilter(this);
    }
    resize(kInitialWidth, kInitialHeight);
    // Without a recording yet, this leaves both tables empty and both buttons disabled.
    showAnalysis();
}

void HrvWindow::createClientArea() {
    QWidget* panes = createPanes();
    QLayout* buttons = createButtons();
    auto* client = new QWidget;
    auto* column = new QVBoxLayout(client);
    // Stretch 1 gives the panes all extra height; the button row keeps its own.
    column->addWidget(panes, 1);
    column->addLayout(buttons);
    setCentralWidget(client);
}

// The summary and the plots side by side above the segment table. Of what the window gains,
// the plots take all the width, and the upper row three parts of the height to the table's one.
QWidget* HrvWindow::createPanes() {
    summary_ = newTable(QStringLiteral("HrvSummary"));
    summary_->setColumnCount(2);
    summary_->setHorizontalHeaderLabels({str(text::kItemColumn), str(text::kValueColumn)});
    summary_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    summary_->horizontalHeader()->setStretchLastSection(true);

    plots_ = new HrvPlotView;
    plots_->setDecimalPoint(decimalPoint_);

    segments_ = newTable(QStringLiteral("HrvSegments"));

    auto* upper = new QSplitter(Qt::Horizontal);
    upper->addWidget(summary_);
    upper->addWidget(plots_);
    upper->setStretchFactor(0, 0);
    upper->setStretchFactor(1, 1);
    // The summary starts 430 pixels wide; after that the stretch factors hand all new width to the
    // plots.
    upper->setSizes({430, kInitialWidth - 430});
    auto* split = new QSplitter(Qt::Vertical);
    split->setObjectName(QStringLiteral("HrvSplitter"));
    split->addWidget(upper);
    split->addWidget(segments_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    // 800 high gives the upper row 500 and the segment table 300 to begin with.
    split->setSizes({kInitialHeight * 5 / 8, kInitialHeight * 3 / 8});
    return split;
}

QLayout* HrvWindow::createButtons() {
    saveImage_ = new QPushButton(str(text::kSaveImage));
    saveImage_->setObjectName(QStringLiteral("HrvSaveImage"));
    saveTables_ = new QPushButton(str(text::kSaveHrvTables));
    saveTables_->setObjectName(QStringLiteral("HrvSaveTables"));
    auto* buttons = new QHBoxLayout;
    // The stretch pushes both buttons to the right-hand edge.
    buttons->addStretch(1);
    buttons->addWidget(saveImage_);
    buttons->addWidget(saveTables_);
    return buttons;
}

// Each button asks where to write, starting beside the last file written, and writes there
// unless cancelled.
void HrvWindow::connectButtons() {
    connect(saveTables_, &QPushButton::clicked, this, [this] {
        // Example: for "/d/rec.hrv" with nothing saved yet this suggests "/d/rec_hrv.csv".
        const QString suggested = suggestedPath(lastCsvPath_, QStringLiteral("_hrv.csv"));
        // A chooser set by setCsvPathChooser stands in for Qt's dialog.
        const std::optional<QString> path =
            csvChooser_ ? csvChooser_(this, suggested) : chooseCsvPath(this, suggested);
        // An empty path counts as cancelled, just like no path.
        if (path && !path->isEmpty()) {
            saveTables(*path);
        }
    });
    connect(saveImage_, &QPushButton::clicked, this, [this] {
        const QString suggested = suggestedPath(lastImagePath_, QStringLiteral("_hrv.png"));
        const std::optional<QString> path = imageChooser_
                                                ? imageChooser_(this, suggested)
                                                : TachogramWindow::chooseImagePath(this, suggested);
        if (path && !path->isEmpty()) {
            saveImage(*path);
        }
    });
}

HrvWindow::~HrvWindow() = default;

void HrvWindow::setRecording(const QString& fileName,
                             std::optional<rr::convert::FileIdentity> file) {
    fileName_ = fileName;
    setWindowTitle(literalWindowTitle(str(text::kHrvCaption).arg(QFileInfo(fileName).fileName())));
    // analyse returns a result even when the read fails; ok() decides which branch follows.
    auto analysed = std::make_shared<rr::convert::Analysed>(rr::convert::analyse(fsPath(fileName)));
    // The exports never write the file whose analysis they hold: the one just read, which is
    // the main window's unless the path has been given another file since.
    file_ = analysed->ok() ? std::optional(analysed->read.input) : file;
    // The old analysis is dropped before the error is shown, so the tables and exports never pair
    // it with the new file name.
    if (!analysed->ok()) {
        analysed_.reset();
        showAnalysis();
        errorBox_(this, failureText(Action::Open, analysed->read.result, fileName));
        return;
    }
    analysed_ = std::move(analysed);
    const auto start = display::start_time_of_day(analysed_->st_tim);
    // start_time_of_day gives nothing when st_tim cannot be read as a time of day; the segment
    // table then shows elapsed times.
    startOfDayS_ = start ? std::optional<double>(*start) : std::nullopt;
    showAnalysis();
}

void HrvWindow::showAnalysis() {
    plots_->setAnalysis(analysed_, startOfDayS_);
    fillSummary();
    fillSegments();
    saveTables_->setEnabled(analysed_ != nullptr);
    saveImage_->setEnabled(analysed_ != nullptr);
}

QString HrvWindow::valueText(std::optional<double> v) const {
    if (!v) {
        return {};
    }
    // Missing values show as empty cells; "%.4f" has one '.', so 812.5 shows as "812,5000" where
    // the decimal point is a comma.
    return QString::fromStdString(hrvNumberText(*v)).replace(QLatin1Char('.'), decimalPoint_);
}

void HrvWindow::fillSummary() {
    // Cleared first, so a failed read leaves the table empty instead of keeping the previous rows.
    summary_->setRowCount(0);
    if (!analysed_) {
        return;
    }
    const rr::hrv::Summary& s = analysed_->analysis.summary;
    // Counts are shown as whole numbers, with no decimal point to swap.
    auto count = [](std::optional<std::int64_t> n) { return n ? QString::number(*n) : QString(); };
    std::vector<std::pair<QString, QString>> rows = {
        {str(text::kPatientId), fromCp932(analysed_->patient_id)},
        {str(text::kStart), QString::fromStdString(startText(*analysed_))},
        {str(text::kBeats), count(s.beats)},
        {str(text::kDuration), valueText(s.duration_s)},
    };
    // One row per beat class in kBeatClasses order; the initial is decoded with its explicit size,
    // so it need not be nul-terminated.
    for (std::size_t c = 0; c < s.count.size(); ++c) {
        rows.emplace_back(
            str(text::kClassCount)
                .arg(QString::fromUtf8(
                    recording::kBeatClasses[c].initial.data(),
                    static_cast<qsizetype>(recording::kBeatClasses[c].initial.size()))),
            count(s.count[c]));
    }
    // Labels stay UTF-8 pointers here and become QStrings in the loop below.
    const std::pair<const char*, QString> values[] = {
        {text::kNn, count(s.nn)},
        {text::kNnPct, valueText(s.nn_pct)},
        {text::kMeanNn, valueText(s.mean_nn_ms)},
        {text::kSdnn, valueText(s.sdnn_ms)},
        {text::kSdann, valueText(s.sdann_ms)},
        {text::kSdnnIndex, valueText(s.sdnn_index_ms)},
        {text::kRmssd, valueText(s.rmssd_ms)},
        {text::kNn50, count(s.nn50)},
        {text::kPnn50, valueText(s.pnn50_pct)},
        {text::kHrvTi, valueText(s.hrv_ti)},
        {text::kMeanHr, valueText(s.mean_hr_bpm)},
        {text::kSpectralSegments, count(s.spectral_segments)},
        {text::kVlf, valueText(s.vlf_ms2)},
        {text::kLf, valueText(s.lf_ms2)},
        {text::kHf, valueText(s.hf_ms2)},
        {text::kTotal, valueText(s.total_ms2)},
        {text::kLfHf, valueText(s.lf_hf)},
        {text::kLfNu, valueText(s.lf_nu)},
        {text::kHfNu, valueText(s.hf_nu)},
    };
    for (const auto& [label, value] : values) {
        rows.emplace_back(str(label), value);
    }
    summary_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& [label, value] = rows[static_cast<std::size_t>(r)];
        summary_->setItem(r, 0, cell(label, Qt::AlignLeft));
        // The patient texts read from the left; numbers line up on their last digit.
        summary_->setItem(r, 1, cell(value, r < 2 ? Qt::AlignLeft : Qt::AlignRight));
    }
    // A value cut short misleads: the pane is as wide as its widest label and value.
    summary_->resizeColumnsToContents();
    // The minimum width adds the columns, the vertical scroll bar and both frame edges, so the
    // splitter cannot squeeze a value.
    summary_->setMinimumWidth(summary_->horizontalHeader()->length() +
                              summary_->verticalScrollBar()->sizeHint().width() +
                              2 * summary_->frameWidth());
}

void HrvWindow::fillSegments() {
    // Headers are set even without an analysis, so an empty table still shows its columns, with
    // the clock or elapsed heading.
    const QStringList headers = segmentHeaders(startOfDayS_.has_value());
    segments_->setRowCount(0);
    segments_->setColumnCount(static_cast<int>(headers.size()));
    segments_->setHorizontalHeaderLabels(headers);
    if (!analysed_) {
        return;
    }
    const auto& rows = analysed_->analysis.segments;
    // Painting waits until every item is placed and the columns are sized, instead of repainting
    // for each item.
    segments_->setUpdatesEnabled(false);
    segments_->setRowCount(static_cast<int>(rows.size()));
    const Qt::Alignment right = Qt::AlignRight;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const rr::hrv::Segment& g = rows[static_cast<std::size_t>(r)];
        const QString values[] = {
            QString::number(g.segment),
            segmentStartText(g.start_s, startOfDayS_),
            QString::number(g.nn),
            valueText(g.mean_nn_ms),
            valueText(g.sdnn_ms),
            valueText(g.rmssd_ms),
            g.nn50 ? QString::number(*g.nn50) : QString(),
            valueText(g.pnn50_pct),
            g.spectral ? QStringLiteral("1") : QStringLiteral("0"),
            valueText(g.vlf_ms2),
            valueText(g.lf_ms2),
            valueText(g.hf_ms2),
            valueText(g.total_ms2),
            valueText(g.lf_hf),
        };
        // Every column of the segment table, the segment number and start time included, lines up
        // on the right.
        for (int c = 0; c < static_cast<int>(std::size(values)); ++c) {
            segments_->setItem(r, c, cell(values[c], right));
        }
    }
    segments_->resizeColumnsToContents();
    segments_->setUpdatesEnabled(true);
}

QString HrvWindow::suggestedPath(const QString& lastPath, const QString& suffix) const {
    const QFileInfo recording(fileName_);
    // The folder of the last file written wins over the recording's own folder.
    const QString folder =
        lastPath.isEmpty() ? recording.absolutePath() : QFileInfo(lastPath).absolutePath();
    // completeBaseName drops only the last suffix: "rec.v2.hrv" gives "rec.v2".
    const QString base = fileName_.isEmpty() ? QStringLiteral("hrv") : recording.completeBaseName();
    return folder + QLatin1Char('/') + base + suffix;
}

QString HrvWindow::segmentsPathFor(const QString& summaryPath) {
    // Examples: "/d/rec_hrv.csv" gives "/d/rec_hrv_segments.csv", "out.CSV" gives
    // "out_segments.csv", and "out" gives "out_segments.csv".
    QString base = summaryPath;
    if (base.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
        base.chop(4);
    }
    return str(text::kSegmentsFileName).arg(base);
}

bool HrvWindow::writeFile(std::string_view bytes, const QString& path, Action action) {
    rr::convert::BytesRequest request;
    // The identity of the file read, which the header says the exports never write.
    request.input = file_;
    // A new file is no more readable than the recording whose numbers it holds.
    request.mode = analysed_ ? analysed_->read.mode : 0600;
    // Opening a FIFO for writing waits for a reader, and the window would wait with it.
    request.refuse_fifo = true;
    const rr::convert::Result result = rr::convert::write_bytes(bytes, fsPath(path), request);
    if (!result) {
        errorBox_(this, failureText(action, result, path));
        return false;
    }
    return true;
}

// The question comes before any write, so answering No leaves both files untouched.
bool HrvWindow::saveTables(const QString& summaryPath) {
    if (!analysed_) {
        return false;
    }
    const QString segmentsPath = segmentsPathFor(summaryPath);
    const QFileInfo existing(segmentsPath);
    // isSymLink also catches a link whose target is missing, which exists() follows and reports as
    // absent.
    if ((existing.exists() || existing.isSymLink()) &&
        !question_(this, str(text::kReplaceSegmentsFile).arg(segmentsPath))) {
        return false;
    }
    // The file column of both tables holds the recording's path as UTF-8 bytes.
    const HrvTables tables = hrvTablesBytes(utf8Path(fileName_), *analysed_);
    // The summary is written first; if the segment table then fails, the summary stays written and
    // the error names the segment file.
    if (!writeFile(tables.summary, summaryPath, Action::SaveAs) ||
        !writeFile(tables.segments, segmentsPath, Action::SaveAs)) {
        return false;
    }
    // Remembered only after both writes succeed, so the next suggestion starts from a folder that
    // worked.
    lastCsvPath_ = summaryPath;
    return true;
}

bool HrvWindow::saveImage(const QString& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The PNG is encoded in memory first, so the file itself goes through writeFile and its checks
    // like the tables.
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(plots_->picture())) {
        // An encoding failure is reported with the image writer's own message and writes nothing.
        errorBox_(this, failureText(Action::SaveImage, path, writer.errorString()));
        return false;
    }
    buffer.close();
    if (!writeFile(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                   path, Action::SaveImage)) {
        return false;
    }
    lastImagePath_ = path;
    return true;
}

std::optional<QString> HrvWindow::chooseCsvPath(QWidget* parent, const QString& suggested) {
    QFileDialog dialog(parent, str(text::kSaveHrvTablesTitle));
    // Qt's own dialog, the same on every desktop, rather than the platform's native one.
    dialog.setOptions(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({str(text::kHrvCsvFilter)});
    // A name typed without a suffix gets ".csv".
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(suggested);
    // A rejected dialog or one with no selection means cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first();
}

bool HrvWindow::eventFilter(QObject* watched, QEvent* event) {
    // The owner hidden by the program (closed), not by the window system (minimised).
    if (watched == owner_ && event->type() == QEvent::Hide && !event->spontaneous()) {
        close();
    }
    // The event is always passed on; the filter never consumes the owner's events.
    return QMainWindow::eventFilter(watched, event);
}

void HrvWindow::changeEvent(QEvent* event) {
    // A locale change re-reads the decimal point and redraws the plots and both tables with it.
    if (event->type() == QEvent::LocaleChange) {
        decimalPoint_ = systemDecimalPoint();
        plots_->setDecimalPoint(decimalPoint_);
        showAnalysis();
    }
    QMainWindow::changeEvent(event);
}

}  // namespace rr::ui
