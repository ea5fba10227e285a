// The HRV window: the 表示 menu's HRV解析 item, the window it opens following each Open, its
// tables against the analysis library and against values known by hand, its plots, its CSV
// and PNG exports; and the tachogram and the analysis of a recording past MAX_BEATS, which
// take every beat of the file.

#include "ui/hrv_window.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>

#include "convert/analyse.h"
#include "tests/ui/window_fixture.h"
#include "ui/hrv_paint.h"
#include "ui/tachogram_view.h"
#include "ui/tachogram_window.h"

using rr::testing::qpath;
using rr::testing::WindowUnderTest;
using rr::testing::writeHrv;
using rr::tools::beat_word;
using rr::tools::HrvContent;

namespace {

constexpr int kNormal = 0;

template <class W>
W* onlyWindow(const char* name) {
    W* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<W*>(widget);
        if (window && window->objectName() == QLatin1String(name)) {
            if (found) {
                throw std::logic_error("more than one such window");
            }
            found = window;
        }
    }
    return found;
}

rr::ui::HrvWindow* hrvWindow() {
    return onlyWindow<rr::ui::HrvWindow>("HrvWindow");
}

// Normal beats whose stored intervals come from `interval(i)`, with the patient's id, test
// date and start time.
template <class F>
HrvContent normalBeats(int beats, F interval, const std::string& st_tim = "09:30") {
    HrvContent c;
    c.ms_per_rr_unit = 7.8125f;
    for (int i = 0; i < beats; ++i) {
        c.words.push_back(beat_word(interval(i), kNormal));
    }
    c.patient[6] = "P-0042";
    c.patient[13] = "2026/12/01";
    c.patient[16] = st_tim;
    return c;
}

// 401 normal beats alternating 96 and 104 units (750 and 812.5 ms), the first 96: 400 NN
// intervals, 200 of each; every difference 62.5 ms.
HrvContent alternating() {
    return normalBeats(401, [](int i) { return i % 2 == 0 ? 96 : 104; });
}

// 20 minutes of normal beats about 800 ms whose interval swings by 60 ms at 0.25 Hz.
HrvContent breathing(const std::string& st_tim = "23:50") {
    HrvContent c = normalBeats(
        0, [](int) { return 0; }, st_tim);
    double t = 0;
    while (t < 1200.0) {
        const double ms = 800.0 + 60.0 * std::sin(2 * std::numbers::pi * 0.25 * t);
        const int units = static_cast<int>(std::lround(ms / 7.8125));
        c.words.push_back(beat_word(units, kNormal));
        t += units * 7.8125 / 1000.0;
    }
    return c;
}

// The value beside `label` in the summary table; throws when no row has that label.
QString summaryValue(const rr::ui::HrvWindow& w, const char* label) {
    QTableWidget* t = w.summaryTable();
    for (int r = 0; r < t->rowCount(); ++r) {
        if (t->item(r, 0)->text() == QString::fromUtf8(label)) {
            return t->item(r, 1)->text();
        }
    }
    throw std::logic_error(std::string("no summary row ") + label);
}

QByteArray readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return QByteArray::fromStdString(s.str());
}

// Whether `c` is within `tolerance` of `want` in each channel.
bool near(QColor c, QColor want, int tolerance = 24) {
    return std::abs(c.red() - want.red()) <= tolerance &&
           std::abs(c.green() - want.green()) <= tolerance &&
           std::abs(c.blue() - want.blue()) <= tolerance;
}

int pixelsNear(const QImage& image, const QRect& area, QColor want, int tolerance = 24) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += near(image.pixelColor(x, y), want, tolerance) ? 1 : 0;
        }
    }
    return n;
}

// An HRV window on its own, with its dialogs and boxes answered by the test.
struct Window {
    rr::ui::HrvWindow window;
    QStringList errors;
    QStringList questions;
    bool answer = true;
    std::optional<QString> csvAnswer;
    std::optional<QString> imageAnswer;

    Window() {
        window.setErrorBox([this](QWidget*, const QString& text) { errors << text; });
        window.setQuestion([this](QWidget*, const QString& text) {
            questions << text;
            return answer;
        });
        window.setCsvPathChooser([this](QWidget*, const QString&) { return csvAnswer; });
        window.setImagePathChooser([this](QWidget*, const QString&) { return imageAnswer; });
    }
};

}  // namespace

class HrvWindowTest : public QObject {
    Q_OBJECT

private slots:
    void menuItemAfterTheTachogramEnabledWithBeats() {
        rr::testing::TempDir dir;
        const auto withBeats = writeHrv(dir / "beats.hrv", rr::testing::recordingContent(12));
        const auto noBeats = writeHrv(dir / "none.hrv", rr::testing::recordingContent(0));
        WindowUnderTest w;
        QAction* item = w.parts.item("HrvItem");
        QCOMPARE(w.parts.ViewMenu->actions(),
                 (QList<QAction*>{w.parts.item("TachogramItem"), item}));
        QCOMPARE(item->text(), QStringLiteral("HRV解析(&H)..."));
        QCOMPARE(item->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_H)});
        QVERIFY(!item->property("Hint").toString().isEmpty());
        QVERIFY(!item->isEnabled());
        w.open(qpath(noBeats));
        QVERIFY(!item->isEnabled());
        w.open(qpath(withBeats));
        QVERIFY(item->isEnabled());
        w.open(qpath(dir / "missing.hrv"));  // a failed read keeps the loaded recording
        QVERIFY(item->isEnabled());
    }

    void windowFollowsEachOpenAndClosesWithTheMainWindow() {
        rr::testing::TempDir dir;
        const auto first = writeHrv(dir / "first.hrv", alternating());
        const auto second = writeHrv(dir / "second.hrv", rr::testing::recordingContent(7));
        WindowUnderTest w;
        w.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        w.open(qpath(first));
        QCOMPARE(hrvWindow(), nullptr);
        QTest::keyClick(w.form->windowHandle(), Qt::Key_H, Qt::ControlModifier);
        QTRY_VERIFY(hrvWindow() && hrvWindow()->isVisible());
        rr::ui::HrvWindow* hrv = hrvWindow();
        QVERIFY(hrv->isWindow());
        QCOMPARE(hrv->windowTitle(), QStringLiteral("HRV解析 - first.hrv"));
        QCOMPARE(summaryValue(*hrv, "拍数 (beats)"), QStringLiteral("401"));

        w.open(qpath(second));
        QCOMPARE(hrvWindow(), hrv);
        QCOMPARE(hrv->windowTitle(), QStringLiteral("HRV解析 - second.hrv"));
        QCOMPARE(summaryValue(*hrv, "拍数 (beats)"), QStringLiteral("7"));

        hrv->close();
        w.parts.item("HrvItem")->trigger();
        QCOMPARE(hrvWindow(), hrv);
        QVERIFY(hrv->isVisible());
        w.form->close();
        QVERIFY(!hrv->isVisible());
        w.form.reset();
        QCOMPARE(hrvWindow(), nullptr);
    }

    void summaryShowsTheLibrarysValuesAndThoseKnownByHand() {
        rr::testing::TempDir dir;
        const auto file = writeHrv(dir / "alt.hrv", alternating());
        Window w;
        w.window.setRecording(qpath(file));
        QVERIFY(w.errors.isEmpty());
        // By hand: NN 750 and 812.5 ms, 200 of each; every successive difference 62.5 ms.
        const std::pair<const char*, const char*> known[] = {
            {"患者ID (patient_id)", "P-0042"},
            {"記録開始 (start)", "2026/12/01 09:30"},
            {"拍数 (beats)", "401"},
            {"Nの拍数 (count_N)", "401"},
            {"Vの拍数 (count_V)", "0"},
            {"NN間隔数 (NN)", "400"},
            {"平均NN間隔 (Mean NN, ms)", "781.2500"},
            {"NN間隔の標準偏差 (SDNN, ms)", "31.2891"},  // 31.25 sqrt(400/399)
            {"隣接NN間隔差の二乗平均平方根 (RMSSD, ms)", "62.5000"},
            {"50 msを超える隣接NN間隔差 (NN50)", "399"},
            {"NN50の割合 (pNN50, %)", "100.0000"},
            {"平均心拍数 (Mean HR, bpm)", "76.8000"},
            {"記録時間 (duration, s)", "313.2500"},  // 201 x 96 + 200 x 104 units
            {"周波数解析した区間数 (spectral segments)", "1"},
        };
        for (const auto& [label, value] : known) {
            QCOMPARE(summaryValue(w.window, label), QString::fromUtf8(value));
        }
        // Every number as the library computes it, to 4 decimals.
        const rr::convert::Analysed a = rr::convert::analyse(file);
        const rr::hrv::Summary& s = a.analysis.summary;
        auto text = [](std::optional<double> v) {
            return v ? QString::fromStdString(rr::ui::hrvNumberText(*v)) : QString();
        };
        QCOMPARE(summaryValue(w.window, "5分平均NN間隔の標準偏差 (SDANN, ms)"), text(s.sdann_ms));
        QCOMPARE(summaryValue(w.window, "5分SDNNの平均 (SDNN index, ms)"), text(s.sdnn_index_ms));
        QCOMPARE(summaryValue(w.window, "HRV三角指数 (HRV triangular index)"), text(s.hrv_ti));
        QCOMPARE(summaryValue(w.window, "低周波ﾊﾟﾜｰ (LF, ms²)"), text(s.lf_ms2));
        QCOMPARE(summaryValue(w.window, "高周波ﾊﾟﾜｰ (HF, ms²)"), text(s.hf_ms2));
        QCOMPARE(summaryValue(w.window, "LF/HF比 (LF/HF)"), text(s.lf_hf));
        QCOMPARE(summaryValue(w.window, "正規化HF (HF, n.u.)"), text(s.hf_nu));
        QVERIFY(s.sdann_ms && s.lf_ms2);  // the comparisons above were of values

        // The segment table: one row per segment, its clock time from st_tim "09:30".
        QTableWidget* g = w.window.segmentTable();
        QCOMPARE(g->rowCount(), 2);
        QCOMPARE(g->horizontalHeaderItem(1)->text(), QStringLiteral("時刻"));
        QCOMPARE(g->item(0, 1)->text(), QStringLiteral("9:30:00"));
        QCOMPARE(g->item(1, 1)->text(), QStringLiteral("9:35:00"));
        QCOMPARE(g->item(0, 8)->text(), QStringLiteral("1"));
        QCOMPARE(g->item(1, 8)->text(), QStringLiteral("0"));
        QCOMPARE(g->item(1, 9)->text(), QString());  // no spectrum of a short segment
    }

    // A number cut short at the pane's edge reads as another number (8800 beats as "8"):
    // every label and value is whole on screen, at the window's first size, also in the
    // larger text of a screen of more pixels per inch.
    void summaryValuesAreNeverCutShort() {
        rr::testing::TempDir dir;
        const auto file = writeHrv(dir / "alt.hrv", alternating());
        Window w;
        QFont large = w.window.font();
        large.setPixelSize(22);
        w.window.setFont(large);
        w.window.setRecording(qpath(file));
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QTableWidget* t = w.window.summaryTable();
        const QFontMetrics fm = t->fontMetrics();
        QVERIFY(t->horizontalHeader()->length() <= t->viewport()->width());
        for (int r = 0; r < t->rowCount(); ++r) {
            for (int c = 0; c < 2; ++c) {
                const QString text = t->item(r, c)->text();
                QVERIFY2(fm.horizontalAdvance(text) < t->columnWidth(c), qPrintable(text));
            }
        }
    }

    void segmentTimesPastMidnightAndWithoutAClock() {
        rr::testing::TempDir dir;
        Window w;
        const auto late = writeHrv(dir / "late.hrv", breathing("23:50"));
        w.window.setRecording(qpath(late));
        QTableWidget* g = w.window.segmentTable();
        QCOMPARE(g->rowCount(), 5);  // 1200 s and a little past it
        QCOMPARE(g->item(1, 1)->text(), QStringLiteral("23:55:00"));
        QCOMPARE(g->item(2, 1)->text(), QStringLiteral("0:00:00 (+1日)"));
        const auto noClock = writeHrv(dir / "noclock.hrv", breathing("9.30 pm"));
        w.window.setRecording(qpath(noClock));
        QCOMPARE(g->horizontalHeaderItem(1)->text(), QStringLiteral("経過時間"));
        QCOMPARE(g->item(2, 1)->text(), QStringLiteral("0:10:00"));
    }

    void valuesTheDefinitionsCannotGiveAreBlank() {
        rr::testing::TempDir dir;
        // Three beats: two NN intervals and one pair, one segment, no spectrum.
        const auto few = writeHrv(dir / "few.hrv", normalBeats(3, [](int) { return 100; }));
        Window w;
        w.window.setRecording(qpath(few));
        QCOMPARE(summaryValue(w.window, "平均NN間隔 (Mean NN, ms)"), QStringLiteral("781.2500"));
        QCOMPARE(summaryValue(w.window, "NN間隔の標準偏差 (SDNN, ms)"), QStringLiteral("0.0000"));
        for (const char* label : {"5分平均NN間隔の標準偏差 (SDANN, ms)", "超低周波ﾊﾟﾜｰ (VLF, ms²)",
                                  "LF/HF比 (LF/HF)", "正規化LF (LF, n.u.)"}) {
            QCOMPARE(summaryValue(w.window, label), QString());
        }
        QCOMPARE(summaryValue(w.window, "周波数解析した区間数 (spectral segments)"),
                 QStringLiteral("0"));
        // No beat: counts only, no duration, no segment row.
        const auto none = writeHrv(dir / "none.hrv", normalBeats(
                                                         0, [](int) { return 0; }, ""));
        w.window.setRecording(qpath(none));
        QCOMPARE(summaryValue(w.window, "拍数 (beats)"), QStringLiteral("0"));
        QCOMPARE(summaryValue(w.window, "記録時間 (duration, s)"), QString());
        QCOMPARE(summaryValue(w.window, "周波数解析した区間数 (spectral segments)"), QString());
        QCOMPARE(summaryValue(w.window, "記録開始 (start)"), QStringLiteral("2026/12/01 "));
        QCOMPARE(w.window.segmentTable()->rowCount(), 0);
        QVERIFY(w.errors.isEmpty());
    }

    void plotsShowTheBandsTheSpectrumAndTheTrend() {
        rr::testing::TempDir dir;
        const auto file = writeHrv(dir / "breathing.hrv", breathing());
        Window w;
        w.window.resize(1200, 800);
        w.window.setRecording(qpath(file));
        rr::ui::HrvPlotView* view = w.window.plots();
        view->resize(800, 600);
        const QImage image = view->picture();
        const rr::ui::HrvStyle style = view->style();
        const QRect spectrum = rr::ui::hrvSpectrumArea(image.size(), style);
        const QRect trend = rr::ui::hrvTrendArea(image.size(), style);
        QVERIFY(!spectrum.isEmpty() && !trend.isEmpty());
        QVERIFY(spectrum.bottom() < trend.top());

        // Each band's shade just above the axis, inside its frequencies; none outside them.
        const int y = spectrum.bottom() - 2;
        auto at = [&](double hz) { return static_cast<int>(rr::ui::hrvFrequencyX(spectrum, hz)); };
        QCOMPARE(image.pixelColor(at(0.02), y), rr::ui::hrvBandColor(0));
        QCOMPARE(image.pixelColor(at(0.10), y), rr::ui::hrvBandColor(1));
        QCOMPARE(image.pixelColor(at(0.20), y), rr::ui::hrvBandColor(2));
        QCOMPARE(image.pixelColor(at(0.001), y), QColor(Qt::white));
        // The peak at 0.25 Hz: the spectrum's line reaches the top part of the plot there and
        // nowhere in LF.
        const QRect top(spectrum.left(), spectrum.top() + 1, spectrum.width(),
                        spectrum.height() / 3);
        auto darkIn = [&](double lo, double hi) {
            const QRect r(at(lo), top.top(), at(hi) - at(lo), top.height());
            return pixelsNear(image, r, rr::ui::hrvSpectrumColor(), 90);
        };
        QVERIFY(darkIn(0.24, 0.26) > 0);
        QCOMPARE(darkIn(0.05, 0.14), 0);
        // The trend's mean NN line and LF/HF points.
        QVERIFY(pixelsNear(image, trend.adjusted(1, 1, -1, -1), rr::ui::hrvMeanNnColor()) > 20);
        QVERIFY(pixelsNear(image, trend.adjusted(1, 1, -1, -1), rr::ui::hrvLfHfColor()) > 20);

        // A recording without a spectral segment shades no band.
        const auto few = writeHrv(dir / "few.hrv", normalBeats(30, [](int) { return 100; }));
        w.window.setRecording(qpath(few));
        const QImage empty = view->picture();
        QCOMPARE(pixelsNear(empty, spectrum, rr::ui::hrvBandColor(2), 0), 0);
        QCOMPARE(pixelsNear(empty, spectrum, rr::ui::hrvBandColor(1), 0), 0);
    }

    void trendTimeTicksCarryTheirDay() {
        using Ticks = std::vector<std::pair<double, QString>>;
        // A week from 08:15 with room for six labels: every other midnight.
        const Ticks week = rr::ui::hrvTimeTicks(7 * 86400.0, 8 * 3600.0 + 900, 6);
        QCOMPARE(week.size(), std::size_t{3});
        QCOMPARE(week[0],
                 (std::pair<double, QString>(2 * 86400.0 - 29700, QStringLiteral("0:00 (+2日)"))));
        QCOMPARE(week[2].second, QStringLiteral("0:00 (+6日)"));
        // 20 minutes from 23:50, room for eight: every five minutes, past midnight.
        const Ticks late = rr::ui::hrvTimeTicks(1200.0, 23 * 3600.0 + 3000, 8);
        QCOMPARE(late.front(), (std::pair<double, QString>(0.0, QStringLiteral("23:50"))));
        QCOMPARE(late[2], (std::pair<double, QString>(600.0, QStringLiteral("0:00 (+1日)"))));
        // Without a clock, the time elapsed, hours past a day included.
        const Ticks elapsed = rr::ui::hrvTimeTicks(2 * 86400.0, std::nullopt, 4);
        QCOMPARE(elapsed.size(), std::size_t{5});
        QCOMPARE(elapsed.back().second, QStringLiteral("48:00"));
    }

    void csvSaveWritesBothTables() {
        rr::testing::TempDir dir;
        HrvContent content = normalBeats(3, [](int) { return 100; });
        content.patient[6] = "A,\"B\"";  // quoted as RFC 4180 has it
        const auto file = writeHrv(dir / "rec.hrv", content);
        Window w;
        w.window.setRecording(qpath(file));
        const auto summaryPath = dir / "out.csv";
        const auto segmentsPath = dir / "out_segments.csv";
        w.csvAnswer = qpath(summaryPath);
        QCOMPARE(w.window.saveTablesButton()->text(), QStringLiteral("CSVで保存(&S)..."));
        w.window.saveTablesButton()->click();
        QVERIFY(w.errors.isEmpty());
        QVERIFY(w.questions.isEmpty());
        const std::string name = file.native();
        QCOMPARE(readAll(summaryPath).split('\n'),
                 QByteArray::fromStdString(
                     "file,patient_id,start,beats,duration_s,count_N,count_O,count_V,count_U,"
                     "count_S,count_B,count_K,count_A,nn,nn_pct,mean_nn_ms,sdnn_ms,sdann_ms,"
                     "sdnn_index_ms,rmssd_ms,nn50,pnn50_pct,hrv_ti,mean_hr_bpm,spectral_segments,"
                     "vlf_ms2,lf_ms2,hf_ms2,total_ms2,lf_hf,lf_nu,hf_nu\n" +
                     name +
                     ",\"A,\"\"B\"\"\",2026/12/01 09:30,3,2.3438,3,0,0,0,0,0,0,0,2,66.6667,"
                     "781.2500,0.0000,,0.0000,0.0000,0,0.0000,1.0000,76.8000,0,,,,,,,\n")
                     .split('\n'));
        QCOMPARE(readAll(segmentsPath).split('\n'),
                 QByteArray::fromStdString(
                     "file,segment,start_s,nn,mean_nn_ms,sdnn_ms,rmssd_ms,nn50,pnn50_pct,spectral,"
                     "vlf_ms2,lf_ms2,hf_ms2,total_ms2,lf_hf\n" +
                     name + ",0,0.0000,2,781.2500,0.0000,0.0000,0,0.0000,0,,,,,\n")
                     .split('\n'));

        // A segment table already there is replaced only when the user says so.
        w.answer = false;
        rr::testing::write_file(segmentsPath, "kept");
        QVERIFY(!w.window.saveTables(qpath(summaryPath)));
        QCOMPARE(w.questions.size(), 1);
        QCOMPARE(readAll(segmentsPath), QByteArray("kept"));
        // Never onto the recording itself.
        w.answer = true;
        QVERIFY(!w.window.saveTables(qpath(file)));
        QCOMPARE(w.errors.size(), 1);
        QCOMPARE(rr::ui::HrvWindow::segmentsPathFor(QStringLiteral("/a/b.CSV")),
                 QStringLiteral("/a/b_segments.csv"));
        QCOMPARE(rr::ui::HrvWindow::segmentsPathFor(QStringLiteral("/a/b")),
                 QStringLiteral("/a/b_segments.csv"));
    }

    void imageSaveWritesThePlotsAsPng() {
        rr::testing::TempDir dir;
        const auto file = writeHrv(dir / "breathing.hrv", breathing());
        Window w;
        w.window.setRecording(qpath(file));
        w.imageAnswer = qpath(dir / "plots.png");
        w.window.saveImageButton()->click();
        QVERIFY(w.errors.isEmpty());
        QImage saved;
        QVERIFY(saved.load(qpath(dir / "plots.png"), "PNG"));
        QCOMPARE(saved.size(), w.window.plots()->size());
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), w.window.plots()->picture());
    }

    void aRecordingPastMaxBeatsIsAnalysedAndPlottedWhole() {
        rr::testing::TempDir dir;
        constexpr int kBeats = 200123;
        const auto file = writeHrv(
            dir / "long.hrv", normalBeats(kBeats, [](int i) { return i % 2 == 0 ? 96 : 104; }));
        WindowUnderTest w;
        w.parts.AutoSave->setChecked(false);
        w.open(qpath(file));
        QCOMPARE(w.warningBoxes.size(), 1);  // the window's Recording holds the first 200000
        w.parts.item("HrvItem")->trigger();
        w.parts.item("TachogramItem")->trigger();
        QCOMPARE(summaryValue(*hrvWindow(), "拍数 (beats)"), QString::number(kBeats));
        QCOMPARE(summaryValue(*hrvWindow(), "NN間隔数 (NN)"), QString::number(kBeats - 1));
        auto* tachogram = onlyWindow<rr::ui::TachogramWindow>("TachogramWindow");
        const rr::tachogram::Series& series = tachogram->view()->series();
        QCOMPARE(series.size(), std::size_t{kBeats});
        QCOMPARE(series.class_counts()[0], kBeats);
        // The last beat ends where every interval summed puts it.
        const double units = (kBeats + 1) / 2 * 96.0 + kBeats / 2 * 104.0;
        QCOMPARE(series.time(kBeats - 1), units * 7.8125);
        tachogram->close();
        hrvWindow()->close();
    }
};

QTEST_MAIN(HrvWindowTest)
#include "hrv_window_test.moc"
