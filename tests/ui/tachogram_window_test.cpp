// The tachogram on the screen and in files: the decimated drawing against a drawing of
// every beat, the window (caption, a new recording, the plot's mouse and keys, the read-out
// in its status bar, closing with its owner), the PNG and SVG export, and recordings with
// nothing to plot.

#include "ui/tachogram_window.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QWheelEvent>
#include <QtTest>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "recording/recording.h"
#include "tachogram/tachogram_plot.h"
#include "tachogram/tachogram_series.h"
#include "tests/support/recordings.h"
#include "tests/support/temp_dir.h"
#include "ui/tachogram_paint.h"
#include "ui/tachogram_view.h"

#include <sys/stat.h>

namespace fs = std::filesystem;
using rr::recording::Recording;
using rr::tachogram::Layers;
using rr::tachogram::Mapping;
using rr::tachogram::Series;
using rr::tachogram::ViewRange;
using rr::ui::TachogramView;
using rr::ui::TachogramWindow;

namespace {

using Beat = rr::testing::TableBeat;
using rr::testing::recording_of;

// A Holter-like rhythm from a fixed seed: normal beats swinging slowly around 800 ms, early
// ventricular and supraventricular beats with their pauses, artifacts of any length, and
// now and then a beat of each other class.
std::vector<Beat> rhythm(int n, std::uint32_t seed) {
    std::vector<Beat> beats;
    beats.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = static_cast<int>((seed >> 8) % 9) - 4;
        const int base = 102 + static_cast<int>(12.0 * std::sin(i / 150.0)) + noise;
        const std::uint32_t pick = (seed >> 20) % 200;
        if (pick < 6) {
            beats.push_back({base * 7 / 10, 2});   // VE
            beats.push_back({base * 13 / 10, 0});  // its pause
            ++i;
        } else if (pick < 10) {
            beats.push_back({base * 8 / 10, 4});  // SVE
        } else if (pick < 12) {
            beats.push_back({static_cast<int>((seed >> 4) % 512), 7});  // artifact
        } else if (pick < 14) {
            beats.push_back({base, static_cast<int>(1 + (seed >> 12) % 7)});
        } else {
            beats.push_back({base, 0});
        }
    }
    return beats;
}

// Every beat a dot and every pair of successive normal beats a line, one by one, from the
// same pieces the decimation uses: what the plot means, without any reduction.
Layers everyBeat(const Series& s, const Mapping& m) {
    Layers out;
    const double w = m.width();
    const double h = m.height();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!s.plotted(i)) {
            continue;
        }
        const double x = m.x(s.time(i));
        const double y = m.y(s.interval(i));
        if (!(x >= 0 && x < w)) {
            continue;
        }
        const auto k = static_cast<std::size_t>(s.beat_class(i));
        if (y >= 0 && y < h) {
            out.dots[k].push_back(rr::tachogram::dot_rect(static_cast<std::int64_t>(x),
                                                          static_cast<std::int64_t>(y)));
        } else {
            const auto mark =
                rr::tachogram::edge_mark(static_cast<std::int64_t>(x), y < 0, m.height());
            out.marks[k].insert(out.marks[k].end(), mark.begin(), mark.end());
        }
    }
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (!s.plotted(i - 1) || !s.plotted(i) || s.beat_class(i - 1) != 0 ||
            s.beat_class(i) != 0) {
            continue;
        }
        const double c1 = rr::tachogram::pixel_of(m.x(s.time(i - 1)));
        const double r1 = rr::tachogram::pixel_of(m.y(s.interval(i - 1)));
        const double c2 = rr::tachogram::pixel_of(m.x(s.time(i)));
        const double r2 = rr::tachogram::pixel_of(m.y(s.interval(i)));
        if (c1 == c2) {
            if (c1 >= 0 && c1 < w) {
                out.line_spans.push_back(
                    rr::tachogram::span_rect(static_cast<std::int64_t>(c1), r1, r2, m.height()));
            }
        } else if (const auto line =
                       rr::tachogram::segment(c1, r1, c2, r2, m.width(), m.height())) {
            out.line_segments.push_back(*line);
        }
    }
    return out;
}

QImage paintLayers(const Layers& layers, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    rr::ui::paintTachogramLayers(painter, QRect(QPoint(0, 0), size), layers);
    return image;
}

std::size_t dotCount(const Layers& layers) {
    std::size_t n = 0;
    for (const auto& d : layers.dots) {
        n += d.size();
    }
    return n;
}

// The pixel of the picture where the view puts a beat, worked out from the view's range and
// its plot area.
QPoint expectedPixel(const TachogramView& view, double timeMs, double intervalMs) {
    const QRect plot = view.plotArea();
    const ViewRange& v = view.viewRange();
    const double x = (timeMs - v.time.lo) / v.time.span() * plot.width();
    const double y = (v.interval.hi - intervalMs) / v.interval.span() * plot.height();
    return plot.topLeft() +
           QPoint(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

// Whether `image` shows `color` on the 3 x 3 dot around `at`, and not 3 pixels to its right.
bool dotAt(const QImage& image, QPoint at, const QColor& color) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (image.pixelColor(at + QPoint(dx, dy)) != color) {
                return false;
            }
        }
    }
    return image.pixelColor(at + QPoint(3, 0)) != color;
}

// The count of pixels of `rect` in `image` that have the colour of any class.
int classColouredPixels(const QImage& image, const QRect& rect) {
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            for (int code = 0; code < 8; ++code) {
                n += c == rr::ui::tachogramClassColor(code) ? 1 : 0;
            }
        }
    }
    return n;
}

// The three-beat fixture: a normal beat of 1000 ms at 1 s, a VE of 500 ms at 1.5 s and an
// SVE of 1500 ms at 3 s.
std::unique_ptr<Recording> threeBeats() {
    return recording_of(4.0f, {{250, 0}, {125, 2}, {375, 4}});
}

QString qpath(const fs::path& p) {
    return QFile::decodeName(QByteArray::fromStdString(p.native()));
}

// A window of a given size, shown, with error boxes recorded instead of shown.
struct ShownWindow {
    TachogramWindow window;
    QStringList errors;

    explicit ShownWindow(QWidget* owner = nullptr) : window(owner) {
        window.setErrorBox([this](QWidget*, const QString& text) { errors << text; });
        window.resize(800, 520);
        window.show();
    }
};

// The mouse over `widget` at `at` with no button down, as the window system reports it. (Qt
// Test moves the system's cursor instead, which reaches whatever window lies there.)
void hover(QWidget* widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

void sendWheel(QWidget* widget, QPoint at, int angleDelta) {
    QWheelEvent wheel(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(),
                      QPoint(0, angleDelta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(widget, &wheel);
}

}  // namespace

class TachogramWindowTest : public QObject {
    Q_OBJECT

private slots:
    void decimationPaintsTheSamePixelsAsEveryBeat_data();
    void decimationPaintsTheSamePixelsAsEveryBeat();
    void windowIsSeparateResizableAndCaptioned();
    void newRecordingRedrawsAndShowsAll();
    void wheelZoomsAboutTheCursor();
    void dragPansAndShiftDragZoomsToTheBand();
    void doubleClickHomeAndTheFullRangeKey();
    void cursorReadoutInTheStatusBar();
    void pngHoldsTheViewAtItsSize();
    void anImageIsNoMoreReadableThanTheRecording();
    void svgHoldsTheViewAtItsSize();
    void exportRefusesTheRecordingAndReportsFailures();
    void saveImageAsksForAPathBesideTheRecording();
    void emptyRecordingShowsAnEmptyPlotWithANote();
    void beatsWithoutANumberAreLeftOutAndCounted();
    void closesWithItsOwner();
    void clockTimeWhereTheStartIsKnown();
    void legendNotesBeatsBeyondANarrowedRange();
    void overviewOfALongRecordingIsABandUnderTheEctopicBeats();
};

void TachogramWindowTest::decimationPaintsTheSamePixelsAsEveryBeat_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("dense, everything") << "dense-home" << 300 << 150;
    QTest::newRow("dense, full range, odd size") << "dense-full" << 97 << 41;
    QTest::newRow("a minute, beats apart") << "dense-minute" << 640 << 200;
    QTest::newRow("intervals zoomed, many beyond") << "dense-narrow-intervals" << 400 << 120;
    QTest::newRow("view between two beats") << "long-pause" << 200 << 100;
    QTest::newRow("classes alternating, no runs") << "alternating" << 150 << 80;
    QTest::newRow("time running backwards") << "negative-calibration" << 250 << 90;
    QTest::newRow("one column") << "dense-home" << 1 << 60;
}

void TachogramWindowTest::decimationPaintsTheSamePixelsAsEveryBeat() {
    QFETCH(QString, fixture);
    QFETCH(int, width);
    QFETCH(int, height);
    std::unique_ptr<Recording> rec;
    if (fixture.startsWith(QLatin1String("dense"))) {
        rec = recording_of(7.8125f, rhythm(20000, 7));
    } else if (fixture == QLatin1String("long-pause")) {
        rec = recording_of(7.8125f, {{100, 0}, {100, 0}, {511, 0}, {100, 0}, {90, 0}});
    } else if (fixture == QLatin1String("alternating")) {
        std::vector<Beat> beats;
        for (int i = 0; i < 3000; ++i) {
            beats.push_back({90 + i % 23, i % 2 == 0 ? 0 : 4});
        }
        rec = recording_of(7.8125f, beats);
    } else {
        rec = recording_of(-7.8125f, rhythm(3000, 11));
    }
    const Series s(*rec);
    ViewRange view = s.home(fixture == QLatin1String("dense-full"));
    if (fixture == QLatin1String("dense-minute")) {
        view.time = {s.time(9000), s.time(9000) + 60000.0};
    } else if (fixture == QLatin1String("dense-narrow-intervals")) {
        view = {{s.time(5000), s.time(5400)}, {760.0, 800.0}};
    } else if (fixture == QLatin1String("long-pause")) {
        // Inside the pause of 3992 ms before the fourth beat: only the line crosses.
        view.time = {s.time(2) - 3000.0, s.time(2) - 1500.0};
    }

    const Mapping m(view, width, height);
    rr::tachogram::Decimator decimator;
    const Layers& reduced = decimator.decimate(s, m, rr::tachogram::Detail::Dots);
    const Layers every = everyBeat(s, m);
    const QImage got = paintLayers(reduced, QSize(width, height));
    const QImage want = paintLayers(every, QSize(width, height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (got.pixel(x, y) != want.pixel(x, y)) {
                QFAIL(qPrintable(
                    QStringLiteral("pixel (%1, %2) differs: %3 against %4")
                        .arg(x)
                        .arg(y)
                        .arg(got.pixelColor(x, y).name(), want.pixelColor(x, y).name())));
            }
        }
    }
    // Something was drawn, and a crowded view was drawn from far fewer pieces.
    QVERIFY(want != paintLayers({}, QSize(width, height)) ||
            fixture == QLatin1String("long-pause"));
    if (fixture == QLatin1String("dense-home")) {
        QVERIFY(dotCount(reduced) * 5 < dotCount(every));
        QVERIFY(reduced.line_spans.size() + reduced.line_segments.size() <
                (every.line_spans.size() + every.line_segments.size()) / 5);
    }
    if (fixture == QLatin1String("long-pause")) {
        QCOMPARE(dotCount(reduced), std::size_t{0});
        QCOMPARE(reduced.line_segments.size(), std::size_t{1});
        QVERIFY(want != paintLayers({}, QSize(width, height)));
    }
}

void TachogramWindowTest::windowIsSeparateResizableAndCaptioned() {
    QWidget owner;
    ShownWindow w(&owner);
    QVERIFY(w.window.isWindow());
    QCOMPARE(w.window.parentWidget(), nullptr);
    QCOMPARE(w.window.windowModality(), Qt::NonModal);
    QVERIFY(!w.window.testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(w.window.windowTitle(), QStringLiteral("ﾀｺｸﾞﾗﾑ"));
    w.window.setRecording(*threeBeats(), QStringLiteral("/data/holter/rec01-day.hrv"));
    QCOMPARE(w.window.windowTitle(), QStringLiteral("ﾀｺｸﾞﾗﾑ - rec01-day.hrv"));
    // A name holding Qt's modified-marker shows it as it is.
    w.window.setRecording(*threeBeats(), QStringLiteral("/data/holter/a[*]b.hrv"));
    QTRY_COMPARE(w.window.windowHandle()->title(), QStringLiteral("ﾀｺｸﾞﾗﾑ - a[*]b.hrv"));
    // Resizable: the plot follows the window.
    const QSize before = w.window.view()->size();
    w.window.resize(1100, 700);
    QTRY_VERIFY(w.window.view()->size().width() > before.width());
    QVERIFY(w.window.view()->size().height() > before.height());
    QCOMPARE(w.window.saveImageAction()->text(), QStringLiteral("画像として保存..."));
}

void TachogramWindowTest::newRecordingRedrawsAndShowsAll() {
    ShownWindow w;
    const auto first = recording_of(7.8125f, rhythm(5000, 3));
    w.window.setRecording(*first, QStringLiteral("a.hrv"));
    TachogramView* view = w.window.view();
    view->setViewRange({{60000.0, 120000.0}, {700.0, 800.0}});
    QVERIFY(view->viewRange() != view->series().home(false));
    const QImage before = view->picture();

    const auto second = threeBeats();
    w.window.setRecording(*second, QStringLiteral("b.hrv"));
    QCOMPARE(w.window.windowTitle(), QStringLiteral("ﾀｺｸﾞﾗﾑ - b.hrv"));
    QCOMPARE(view->series().size(), std::size_t{3});
    QCOMPARE(view->viewRange(), view->series().home(false));
    QVERIFY(view->picture() != before);
    QCOMPARE(
        rr::ui::tachogramLegendTexts(view->series()),
        (QStringList{QStringLiteral("NORMAL 1"), QStringLiteral("VE 1"), QStringLiteral("SVE 1")}));
}

void TachogramWindowTest::wheelZoomsAboutTheCursor() {
    ShownWindow w;
    w.window.setRecording(*recording_of(7.8125f, rhythm(8000, 5)), QStringLiteral("a.hrv"));
    TachogramView* view = w.window.view();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    const QRect plot = view->plotArea();
    const QPoint at = plot.topLeft() + QPoint(plot.width() / 3, plot.height() / 2);
    const double timeUnder = view->mapping().time_at(at.x() - plot.left() + 0.5);
    const ViewRange before = view->viewRange();

    sendWheel(view, at, 240);  // two notches forwards
    const ViewRange in = view->viewRange();
    QVERIFY(std::abs(in.time.span() - before.time.span() / 1.5625) < 1e-6);
    QVERIFY(std::abs(view->mapping().time_at(at.x() - plot.left() + 0.5) - timeUnder) < 1e-6);
    QCOMPARE(in.interval, before.interval);

    sendWheel(view, at, -120);  // one back
    QVERIFY(std::abs(view->viewRange().time.span() - in.time.span() * 1.25) < 1e-6);
    QVERIFY(std::abs(view->mapping().time_at(at.x() - plot.left() + 0.5) - timeUnder) < 1e-6);
}

void TachogramWindowTest::dragPansAndShiftDragZoomsToTheBand() {
    ShownWindow w;
    w.window.setRecording(*recording_of(7.8125f, rhythm(8000, 5)), QStringLiteral("a.hrv"));
    TachogramView* view = w.window.view();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    const QRect plot = view->plotArea();
    view->setViewRange({{1000000.0, 2000000.0}, {600.0, 1000.0}});

    // A drag: what was under the mouse stays under it.
    const QPoint from = plot.center();
    const QPoint to = from + QPoint(-120, 30);
    const Mapping before = view->mapping();
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, from + QPoint(-60, 15));
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    const Mapping after = view->mapping();
    const QPointF f = QPointF(from - plot.topLeft()) + QPointF(0.5, 0.5);
    const QPointF t = QPointF(to - plot.topLeft()) + QPointF(0.5, 0.5);
    QVERIFY(std::abs(after.time_at(t.x()) - before.time_at(f.x())) < 1e-6);
    QVERIFY(std::abs(after.interval_at(t.y()) - before.interval_at(f.y())) < 1e-9);
    QCOMPARE(after.view().time.span(), before.view().time.span());

    // Shift and a drag: the band's region becomes the view.
    const QPoint a = plot.topLeft() + QPoint(100, 40);
    const QPoint b = plot.topLeft() + QPoint(400, 200);
    const Mapping framed = view->mapping();
    QTest::mousePress(view, Qt::LeftButton, Qt::ShiftModifier, a);
    QTest::mouseMove(view, b);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ShiftModifier, b);
    const ViewRange zoomed = view->viewRange();
    QVERIFY(std::abs(zoomed.time.lo - framed.time_at(100.5)) < 1e-6);
    QVERIFY(std::abs(zoomed.time.hi - framed.time_at(400.5)) < 1e-6);
    QVERIFY(std::abs(zoomed.interval.hi - framed.interval_at(40.5)) < 1e-9);
    QVERIFY(std::abs(zoomed.interval.lo - framed.interval_at(200.5)) < 1e-9);

    // A shift-click without a drag is no region: nothing changes.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, a);
    QCOMPARE(view->viewRange(), zoomed);
}

void TachogramWindowTest::doubleClickHomeAndTheFullRangeKey() {
    ShownWindow w;
    // A rhythm with artifacts: the full interval range is wider than the robust one.
    w.window.setRecording(*recording_of(7.8125f, rhythm(8000, 5)), QStringLiteral("a.hrv"));
    TachogramView* view = w.window.view();
    const Series& s = view->series();
    QVERIFY(s.full_interval_range().span() > s.robust_interval_range().span());
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QApplication::setActiveWindow(&w.window);
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    const ViewRange zoomed{{500000.0, 600000.0}, {700.0, 750.0}};

    view->setViewRange(zoomed);
    QTest::mouseDClick(view, Qt::LeftButton, {}, view->plotArea().center());
    QTest::mouseRelease(view, Qt::LeftButton, {}, view->plotArea().center());
    QCOMPARE(view->viewRange(), s.home(false));

    view->setViewRange(zoomed);
    QTest::keyClick(&w.window, Qt::Key_Home);
    QCOMPARE(view->viewRange(), s.home(false));

    // F: every interval, keeping the time axis; again: the robust range.
    view->setViewRange(zoomed);
    QTest::keyClick(&w.window, Qt::Key_F);
    QVERIFY(w.window.fullIntervalRangeAction()->isChecked());
    QCOMPARE(view->viewRange().time, zoomed.time);
    QCOMPARE(view->viewRange().interval, s.full_interval_range());
    QTest::keyClick(&w.window, Qt::Key_Home);
    QCOMPARE(view->viewRange(), s.home(true));
    QTest::keyClick(&w.window, Qt::Key_F);
    QVERIFY(!w.window.fullIntervalRangeAction()->isChecked());
    QCOMPARE(view->viewRange(), s.home(false));
}

void TachogramWindowTest::cursorReadoutInTheStatusBar() {
    ShownWindow w;
    w.window.setRecording(*threeBeats(), QStringLiteral("three.hrv"));
    TachogramView* view = w.window.view();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QStatusBar* status = w.window.statusBar();

    const QPoint ve = expectedPixel(*view, 1500.0, 500.0);
    hover(view, ve);
    const QString text = status->currentMessage();
    QVERIFY2(text.startsWith(QStringLiteral("経過時間 0:00:01.5   R-R ")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral(" ms   拍 2: 500.0000 ms VE")), qPrintable(text));
    // The interval under the cursor, within the pixel's height.
    const qsizetype from = text.indexOf(QStringLiteral("R-R ")) + 4;
    const double interval = text.mid(from, text.indexOf(QStringLiteral(" ms")) - from).toDouble();
    const double perPixel = view->viewRange().interval.span() / view->plotArea().height();
    QVERIFY2(std::abs(interval - 500.0) <= perPixel, qPrintable(text));

    hover(view, expectedPixel(*view, 3000.0, 1500.0) + QPoint(1, -2));
    QVERIFY2(status->currentMessage().endsWith(QStringLiteral("拍 3: 1500.0000 ms SVE")),
             qPrintable(status->currentMessage()));

    // Away from every beat: time and interval only.
    hover(view, expectedPixel(*view, 2250.0, 1000.0));
    QVERIFY2(!status->currentMessage().contains(QStringLiteral("拍")),
             qPrintable(status->currentMessage()));
    QVERIFY(status->currentMessage().startsWith(QStringLiteral("経過時間 0:00:02.")));

    // Numbers with the system's decimal point, as on the main window.
    view->setDecimalPoint(QLatin1Char(','));
    hover(view, ve);
    QVERIFY2(status->currentMessage().startsWith(QStringLiteral("経過時間 0:00:01,5   R-R ")),
             qPrintable(status->currentMessage()));
    QVERIFY2(status->currentMessage().endsWith(QStringLiteral(" ms   拍 2: 500,0000 ms VE")),
             qPrintable(status->currentMessage()));

    // Outside the plot area: nothing.
    hover(view, QPoint(2, 2));
    QCOMPARE(status->currentMessage(), QString());
}

// A new image keeps to the recording's permission bits (a private recording gives a private
// image); one that replaces a file keeps that file's bits.
void TachogramWindowTest::anImageIsNoMoreReadableThanTheRecording() {
    rr::testing::TempDir dir;
    ShownWindow w;
    w.window.setRecording(*threeBeats(), QStringLiteral("three.hrv"), std::nullopt, 0640);
    const QString fresh = qpath(dir / "fresh.png");
    const QString kept = qpath(dir / "kept.png");
    QFile(kept).open(QIODevice::WriteOnly);
    QVERIFY(std::filesystem::exists(dir / "kept.png"));
    std::filesystem::permissions(dir / "kept.png", std::filesystem::perms(0604));
    const mode_t mask = ::umask(022);
    const bool saved = w.window.saveImage(fresh) && w.window.saveImage(kept);
    ::umask(mask);
    QVERIFY(saved);
    const auto bits = [](const std::filesystem::path& p) {
        return static_cast<int>(std::filesystem::status(p).permissions() &
                                std::filesystem::perms::mask);
    };
    QCOMPARE(bits(dir / "fresh.png"), 0640);
    QCOMPARE(bits(dir / "kept.png"), 0604);
}

void TachogramWindowTest::pngHoldsTheViewAtItsSize() {
    rr::testing::TempDir dir;
    ShownWindow w;
    w.window.setRecording(*threeBeats(), QStringLiteral("three.hrv"));
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    const TachogramView& view = *w.window.view();
    const QString path = qpath(dir / "three.png");
    QVERIFY(w.window.saveImage(path));
    QCOMPARE(w.errors, QStringList());

    QImage png;
    QVERIFY(png.load(path, "PNG"));
    QCOMPARE(png.size(), view.size());
    QVERIFY(dotAt(png, expectedPixel(view, 1000.0, 1000.0), rr::ui::tachogramClassColor(0)));
    QVERIFY(dotAt(png, expectedPixel(view, 1500.0, 500.0), rr::ui::tachogramClassColor(2)));
    QVERIFY(dotAt(png, expectedPixel(view, 3000.0, 1500.0), rr::ui::tachogramClassColor(4)));
    // Nothing else in the plot area has a class's colour.
    QCOMPARE(classColouredPixels(png, view.plotArea()), 27);

    // The view as it is now, zoomed: the VE beat elsewhere, and the normal beat above the
    // intervals shown as a mark on the top edge of its column (1 + 2 + 3 pixels of a triangle
    // cut by the left edge).
    w.window.view()->setViewRange({{1000.0, 2000.0}, {400.0, 600.0}});
    QVERIFY(w.window.saveImage(path));
    QVERIFY(png.load(path, "PNG"));
    QVERIFY(dotAt(png, expectedPixel(view, 1500.0, 500.0), rr::ui::tachogramClassColor(2)));
    const QPoint corner = view.plotArea().topLeft();
    QCOMPARE(png.pixelColor(corner), rr::ui::tachogramClassColor(0));
    QCOMPARE(png.pixelColor(corner + QPoint(2, 2)), rr::ui::tachogramClassColor(0));
    QCOMPARE(classColouredPixels(png, view.plotArea()), 9 + 6);
}

void TachogramWindowTest::svgHoldsTheViewAtItsSize() {
    rr::testing::TempDir dir;
    ShownWindow w;
    w.window.setRecording(*threeBeats(), QStringLiteral("three.hrv"));
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    const TachogramView& view = *w.window.view();
    // Any case of the suffix chooses SVG.
    const QString path = qpath(dir / "three.SVG");
    QVERIFY(w.window.saveImage(path));
    QCOMPARE(w.errors, QStringList());

    QSvgRenderer svg(path);
    QVERIFY(svg.isValid());
    QCOMPARE(svg.viewBox(), QRect(QPoint(0, 0), view.size()));
    QImage drawn(view.size(), QImage::Format_RGB32);
    drawn.fill(Qt::black);
    QPainter painter(&drawn);
    svg.render(&painter);
    painter.end();
    QVERIFY(dotAt(drawn, expectedPixel(view, 1000.0, 1000.0), rr::ui::tachogramClassColor(0)));
    QVERIFY(dotAt(drawn, expectedPixel(view, 1500.0, 500.0), rr::ui::tachogramClassColor(2)));
    QVERIFY(dotAt(drawn, expectedPixel(view, 3000.0, 1500.0), rr::ui::tachogramClassColor(4)));
    // The white ground covers the whole picture.
    QCOMPARE(drawn.pixelColor(0, 0), QColor(Qt::white));
    QCOMPARE(drawn.pixelColor(drawn.width() - 1, drawn.height() - 1), QColor(Qt::white));

    // A mark on the plot's edge stays inside it, though an SVG knows no painter's clip: the
    // normal beat above this view is marked in the top left corner.
    w.window.view()->setViewRange({{1000.0, 2000.0}, {400.0, 600.0}});
    QVERIFY(w.window.saveImage(path));
    QSvgRenderer zoomed(path);
    drawn.fill(Qt::black);
    painter.begin(&drawn);
    zoomed.render(&painter);
    painter.end();
    const QPoint corner = view.plotArea().topLeft();
    QCOMPARE(drawn.pixelColor(corner + QPoint(0, 2)), rr::ui::tachogramClassColor(0));
    for (int x = corner.x() - 3; x < corner.x(); ++x) {
        QVERIFY(drawn.pixelColor(x, corner.y() + 2) != rr::ui::tachogramClassColor(0));
    }
}

void TachogramWindowTest::exportRefusesTheRecordingAndReportsFailures() {
    rr::testing::TempDir dir;
    const fs::path recording = dir / "rec.hrv";
    rr::testing::write_file(recording, "the only copy");
    fs::create_symlink(recording, dir / "link.png");
    ShownWindow w;
    w.window.setRecording(*threeBeats(), qpath(recording));

    QVERIFY(!w.window.saveImage(qpath(recording)));
    QVERIFY(!w.window.saveImage(qpath(dir / "link.png")));
    QCOMPARE(rr::testing::read_file(recording), std::string("the only copy"));
    // Each box names the action, then the path on a line of its own, then the reason, as
    // the main window's boxes do.
    const auto failure = [](const QString& path, const QString& reason) {
        return QStringLiteral("画像を保存できませんでした。\n") + path + QLatin1Char('\n') + reason;
    };
    const QString ontoInput =
        QStringLiteral("読み込んだﾌｧｲﾙ自身です。記録の唯一の原本なので上書きしません");
    QCOMPARE(w.errors, (QStringList{failure(qpath(recording), ontoInput),
                                    failure(qpath(dir / "link.png"), ontoInput)}));

    w.errors.clear();
    const QString missing = qpath(dir / "no-folder" / "x.png");
    QVERIFY(!w.window.saveImage(missing));
    QCOMPARE(w.errors,
             QStringList{failure(missing, QString::fromLocal8Bit(std::strerror(ENOENT)))});

    w.errors.clear();
    QVERIFY(!w.window.saveImage(qpath(dir.path())));
    QCOMPARE(w.errors, QStringList{failure(qpath(dir.path()),
                                           QString::fromLocal8Bit(std::strerror(EISDIR)))});
    // Nothing but the recording and the link is left in the folder.
    QCOMPARE(rr::testing::file_names(dir.path()),
             (std::vector<std::string>{"link.png", "rec.hrv"}));
}

void TachogramWindowTest::saveImageAsksForAPathBesideTheRecording() {
    rr::testing::TempDir dir;
    ShownWindow w;
    w.window.setRecording(*threeBeats(), qpath(dir / "rec02-night.hrv"));
    QStringList suggested;
    std::optional<QString> answer;
    w.window.setImagePathChooser([&](QWidget* parent, const QString& s) {
        [&] { QCOMPARE(parent, &w.window); }();
        suggested << s;
        return answer;
    });

    answer = std::nullopt;  // cancelled
    w.window.saveImageAction()->trigger();
    QCOMPARE(suggested, QStringList{qpath(dir / "rec02-night.png")});
    QCOMPARE(rr::testing::file_names(dir.path()), std::vector<std::string>{});
    QCOMPARE(w.errors, QStringList());

    fs::create_directory(dir / "pictures");
    answer = qpath(dir / "pictures" / "night.svg");
    w.window.saveImageAction()->trigger();
    QVERIFY(fs::is_regular_file(dir / "pictures" / "night.svg"));
    QVERIFY(rr::testing::read_file(dir / "pictures" / "night.svg").find("<svg") !=
            std::string::npos);
    // The next one starts where the last was written.
    answer = std::nullopt;
    w.window.saveImageAction()->trigger();
    QCOMPARE(suggested.last(), qpath(dir / "pictures" / "rec02-night.png"));
}

void TachogramWindowTest::emptyRecordingShowsAnEmptyPlotWithANote() {
    ShownWindow w;
    w.window.setRecording(*recording_of(7.8125f, {}), QStringLiteral("empty.hrv"));
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    TachogramView* view = w.window.view();
    QCOMPARE(view->series().size(), std::size_t{0});
    QCOMPARE(rr::ui::tachogramLegendTexts(view->series()), QStringList());
    const QImage picture = view->picture();
    const QRect plot = view->plotArea();
    QVERIFY(!plot.isEmpty());
    QCOMPARE(classColouredPixels(picture, plot), 0);
    // The note: dark text in the middle of the plot.
    bool text = false;
    for (int x = plot.left(); x <= plot.right() && !text; ++x) {
        text = qGray(picture.pixel(x, plot.center().y())) < 200;
    }
    QVERIFY(text);
    // The read-out and the moves work on nothing.
    hover(view, plot.center());
    QVERIFY(w.window.statusBar()->currentMessage().startsWith(QStringLiteral("経過時間 ")));
    sendWheel(view, plot.center(), 120);
    QTest::mouseDClick(view, Qt::LeftButton, {}, plot.center());
    QTest::mouseRelease(view, Qt::LeftButton, {}, plot.center());
    QCOMPARE(view->viewRange(), Series().home(false));
}

void TachogramWindowTest::beatsWithoutANumberAreLeftOutAndCounted() {
    ShownWindow w;
    w.window.setRecording(
        *recording_of(std::numeric_limits<float>::infinity(), {{100, 0}, {0, 2}, {90, 0}}),
        QStringLiteral("inf.hrv"));
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    TachogramView* view = w.window.view();
    QCOMPARE(rr::ui::tachogramLegendTexts(view->series()),
             (QStringList{QStringLiteral("NORMAL 2"), QStringLiteral("VE 1"),
                          QStringLiteral("not plotted 3")}));
    QCOMPARE(classColouredPixels(view->picture(), view->plotArea()), 0);

    // Within a readable recording the same count reads zero and is left out of the legend.
    w.window.setRecording(*threeBeats(), QStringLiteral("three.hrv"));
    QVERIFY(!rr::ui::tachogramLegendTexts(view->series())
                 .join(QLatin1Char(' '))
                 .contains(QStringLiteral("not plotted")));
}

void TachogramWindowTest::closesWithItsOwner() {
    QWidget owner;
    owner.show();
    ShownWindow w(&owner);
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QVERIFY(w.window.isVisible());
    owner.close();
    QVERIFY(!w.window.isVisible());

    // Closed on its own, the owner stays.
    owner.show();
    w.window.show();
    w.window.close();
    QVERIFY(owner.isVisible());
}

void TachogramWindowTest::clockTimeWhereTheStartIsKnown() {
    ShownWindow w;
    auto rec = threeBeats();
    const char start[] = "23:59:59";
    std::copy(std::begin(start), std::end(start), rec->patient.st_tim.bytes.begin());
    w.window.setRecording(*rec, QStringLiteral("three.hrv"));
    TachogramView* view = w.window.view();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // The VE at 1.5 s falls half a second past midnight.
    hover(view, expectedPixel(*view, 1500.0, 500.0));
    const QString text = w.window.statusBar()->currentMessage();
    QVERIFY2(text.startsWith(QStringLiteral("時刻 0:00:00.5 (+1日)   R-R ")), qPrintable(text));
    hover(view, expectedPixel(*view, 500.0, 1000.0));
    QVERIFY2(
        w.window.statusBar()->currentMessage().startsWith(QStringLiteral("時刻 23:59:59.5   ")),
        qPrintable(w.window.statusBar()->currentMessage()));
}

void TachogramWindowTest::legendNotesBeatsBeyondANarrowedRange() {
    // A rhythm of 625..1008 ms with one VE of 195 ms and its pause of 1898 ms: the range
    // holding both is more than four times the rhythm's, so the default range stays narrow.
    std::vector<Beat> beats(3000);
    for (std::size_t i = 0; i < beats.size(); ++i) {
        beats[i].rr_interval = 80 + static_cast<std::int32_t>(i % 50);
    }
    beats[1000] = {25, 2};
    beats[1001] = {243, 0};
    TachogramView view;
    view.setSeries(std::make_shared<const Series>(*recording_of(7.8125f, beats)));
    QVERIFY(view.series().default_range_narrowed());
    const QString note = QStringLiteral("縦軸の範囲外の拍あり (縦軸の全範囲: F)");
    QCOMPARE(rr::ui::tachogramLegendTexts(view.series()).last(), note);
    QVERIFY(!rr::ui::tachogramLegendTexts(view.series(), true).contains(note));

    // Without the pause the VE is within the limit: a dot inside the default range.
    beats[1001] = {100, 0};
    const Series within(*recording_of(7.8125f, beats));
    QVERIFY(!within.default_range_narrowed());
    QVERIFY(!rr::ui::tachogramLegendTexts(within).contains(note));
    QVERIFY(within.home(false).interval.lo < 25 * 7.8125);
}

void TachogramWindowTest::overviewOfALongRecordingIsABandUnderTheEctopicBeats() {
    ShownWindow w;
    w.window.resize(1000, 600);
    w.window.setRecording(*recording_of(7.8125f, rhythm(200000, 3)), QStringLiteral("long.hrv"));
    TachogramView* view = w.window.view();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    const QImage picture = view->picture();
    const QRect plot = view->plotArea();
    const QColor band = rr::ui::tachogramBandColor();
    const QColor normal = rr::ui::tachogramClassColor(0);
    const QColor ve = rr::ui::tachogramClassColor(2);
    // In every tenth column: the band above and below a pixel of its mean.
    int columnsWithBand = 0;
    int veDots = 0;
    for (int x = plot.left() + 5; x < plot.right() - 5; x += 10) {
        int first = -1;
        int last = -1;
        bool meanInside = false;
        for (int y = plot.top(); y <= plot.bottom(); ++y) {
            const QColor c = picture.pixelColor(x, y);
            if (c == band) {
                first = first < 0 ? y : first;
                last = y;
            }
            meanInside = meanInside || (c == normal && first >= 0);
            veDots += c == ve ? 1 : 0;
        }
        columnsWithBand += first >= 0 && meanInside && last > first + 4 ? 1 : 0;
    }
    const int sampled = (plot.width() - 10) / 10;
    QVERIFY2(columnsWithBand > sampled * 9 / 10,
             qPrintable(QStringLiteral("%1 of %2").arg(columnsWithBand).arg(sampled)));
    // The ectopic beats stay dots over the band.
    QVERIFY(veDots > 0);
}

QTEST_MAIN(TachogramWindowTest)
#include "tachogram_window_test.moc"
