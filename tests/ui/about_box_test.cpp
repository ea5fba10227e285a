#include "ui/about_box.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <functional>

#include "ui/icons.h"

// The About box on a known screen: 1024 x 768 at 120 pixels per inch (the resolution its
// layout is drawn for), with window frames of 2 pixels on every side (see main below).

namespace {

// The proportional Gothic that stands in for the design's, by its name in any locale (under
// a Japanese one fontconfig gives its Japanese name).
inline bool isProportionalGothic(const QString& family) {
    return family == QLatin1String("IPAPGothic") || family == QString::fromUtf8("IPA Pゴシック");
}

constexpr int kWatchdogResult = -1;

/// Runs the box modally, as the Help menu does, and calls `whileOpen` once the box is the
/// active window. Returns the box's result. A watchdog ends the modal loop if the test does
/// not, so that a failing check or a key that does nothing cannot hang the run.
int execWhile(TAboutBox& box, const std::function<void()>& whileOpen) {
    QTimer::singleShot(0, &box, [&] {
        if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == &box; })) {
            QTest::qFail("the About box did not become the active window", __FILE__, __LINE__);
            box.done(kWatchdogResult);
            return;
        }
        whileOpen();
        if (QTest::currentTestFailed() && box.isVisible()) {
            box.done(kWatchdogResult);
        }
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &box, [&] { box.done(kWatchdogResult); });
    watchdog.start(10000);
    return box.exec();
}

QPushButton* okButton(const TAboutBox& box) {
    return box.findChild<QPushButton*>("OKButton");
}

QRect frameOf(const QWidget& w) {
    return w.frameGeometry();
}

struct DesignRect {
    const char* name;
    QRect rect;  // relative to the parent: the box, or Panel1
};

// The component areas as laid out for 120 pixels per inch.
const DesignRect kFixedAreas[] = {
    {"Panel1", {10, 10, 351, 201}},
    {"ProgramIcon", {58, 26, 81, 71}},
    {"OKButton", {150, 223, 81, 41}},
};
// The labels size themselves to their text: only their top left corner is fixed.
const DesignRect kLabels[] = {
    {"ProductName", {166, 20, 96, 23}},
    {"Version", {166, 58, 123, 23}},
    {"Credits", {58, 116, 240, 23}},
    {"Comments", {58, 154, 238, 23}},
};

}  // namespace

class AboutBoxTest : public QObject {
    Q_OBJECT
private slots:
    void textsNamesAndFrame() {
        TAboutBox box;
        QCOMPARE(box.windowTitle(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
        QVERIFY(box.isModal());
        const auto texts = [&](const char* name) {
            const auto* label = box.findChild<QLabel*>(name);
            return label != nullptr ? label->text() : QStringLiteral("<missing>");
        };
        QCOMPARE(texts("ProductName"), QStringLiteral("BRINDOR1"));
        QCOMPARE(texts("Version"), QStringLiteral("Version 1.01"));
        QVERIFY(!texts("Credits").isEmpty() && texts("Credits") != QStringLiteral("<missing>"));
        QVERIFY(!texts("Comments").isEmpty() && texts("Comments") != QStringLiteral("<missing>"));
        QVERIFY(box.findChild<QLabel*>("Comments")->wordWrap());

        QPushButton* ok = okButton(box);
        QVERIFY(ok != nullptr);
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(ok->isDefault());

        // Fixed dialog frame: close box only, and the size cannot change.
        const Qt::WindowFlags flags = box.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
        QCOMPARE(box.minimumSize(), box.maximumSize());

        const auto* panel = box.findChild<QFrame*>("Panel1");
        QVERIFY(panel != nullptr);
        QCOMPARE(panel->frameShape(), QFrame::Panel);
        QCOMPARE(panel->frameShadow(), QFrame::Sunken);

        // The design's Gothic, served by its stand-in whatever fontconfig would choose.
        QCOMPARE(box.font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
        QVERIFY(isProportionalGothic(QFontInfo(box.font()).family()));
        QCOMPARE(QFontInfo(box.font()).pixelSize(), 15);
        QCOMPARE(QFontInfo(ok->font()).pixelSize(), 15);
        for (const char* name : {"ProductName", "Version", "Credits", "Comments"}) {
            const QFontInfo info(box.findChild<QLabel*>(name)->font());
            QVERIFY(isProportionalGothic(info.family()));
            QCOMPARE(info.pixelSize(), 23);
        }
    }

    void layoutAtDesignResolution() {
        TAboutBox box;  // the screen has 120 pixels per inch
        QCOMPARE(box.size(), QSize(373, 273));
        for (const DesignRect& d : kFixedAreas) {
            const auto* w = box.findChild<QWidget*>(d.name);
            QVERIFY2(w != nullptr, d.name);
            QCOMPARE(w->geometry(), d.rect);
        }
        QCOMPARE(box.findChild<QWidget*>("ProgramIcon")->parentWidget()->objectName(),
                 QStringLiteral("Panel1"));
        for (const DesignRect& d : kLabels) {
            const auto* label = box.findChild<QLabel*>(d.name);
            QCOMPARE(label->parentWidget()->objectName(), QStringLiteral("Panel1"));
            QCOMPARE(label->pos(), d.rect.topLeft());
        }
        QCOMPARE(box.findChild<QLabel*>("Comments")->width(), 238);
        checkTextsShowWhole(box);
    }

    void programIconKeepsItsOwnSizeInTheTopLeftCorner() {
        TAboutBox box(nullptr, 144);
        box.show();
        auto* icon = box.findChild<QLabel*>("ProgramIcon");
        const QImage shot = icon->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected =
            rr::ui::programIconPixmap().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.copy(0, 0, 32, 32), expected);
        // Not stretched: right of and below the icon lies the bare panel.
        const QRgb background = shot.pixel(shot.width() - 1, shot.height() - 1);
        QCOMPARE(shot.pixel(32, 16), background);
        QCOMPARE(shot.pixel(16, 32), background);
        box.hide();
    }

    void layoutFollowsPixelsPerInch_data() {
        QTest::addColumn<int>("pixelsPerInch");
        QTest::addColumn<int>("boxFontPixels");
        QTest::newRow("96") << 96 << 12;
        QTest::newRow("144") << 144 << 18;
        QTest::newRow("192") << 192 << 24;
    }

    void layoutFollowsPixelsPerInch() {
        QFETCH(int, pixelsPerInch);
        QFETCH(int, boxFontPixels);
        TAboutBox box(nullptr, pixelsPerInch);
        QCOMPARE(QFontInfo(box.font()).pixelSize(), boxFontPixels);

        // The whole layout scales by one factor, close to the ratio of the resolutions.
        const double factor = box.width() / 373.0;
        QVERIFY2(qAbs(factor - pixelsPerInch / 120.0) < 0.1 * pixelsPerInch / 120.0,
                 qPrintable(QString::number(factor)));
        QCOMPARE(box.minimumSize(), box.maximumSize());
        const auto scaled = [&](int v) { return qRound(v * factor); };
        const auto near = [](int a, int b) { return qAbs(a - b) <= 1; };
        QVERIFY(near(box.height(), scaled(273)));
        for (const DesignRect& d : kFixedAreas) {
            const QRect r = box.findChild<QWidget*>(d.name)->geometry();
            const QString what =
                QString::fromLatin1(d.name) + QStringLiteral(" at ") + QString::number(r.x()) +
                QLatin1Char(',') + QString::number(r.y()) + QLatin1Char(' ') +
                QString::number(r.width()) + QLatin1Char('x') + QString::number(r.height());
            QVERIFY2(near(r.left(), scaled(d.rect.left())) && near(r.top(), scaled(d.rect.top())),
                     qPrintable(what));
            QVERIFY2(near(r.left() + r.width(), scaled(d.rect.left() + d.rect.width())) &&
                         near(r.top() + r.height(), scaled(d.rect.top() + d.rect.height())),
                     qPrintable(what));
        }
        for (const DesignRect& d : kLabels) {
            const QPoint p = box.findChild<QLabel*>(d.name)->pos();
            QVERIFY2(near(p.x(), scaled(d.rect.left())) && near(p.y(), scaled(d.rect.top())),
                     d.name);
            QVERIFY(
                near(QFontInfo(box.findChild<QLabel*>(d.name)->font()).pixelSize(), scaled(23)));
        }
        // The icon is a picture of its own size, not part of the layout.
        QCOMPARE(box.findChild<QLabel*>("ProgramIcon")->pixmap().size(), QSize(32, 32));
        checkTextsShowWhole(box);
    }

    void enterAndSpaceCloseWithOK_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers{};
        QTest::newRow("Enter on the keypad")
            << int(Qt::Key_Enter) << Qt::KeyboardModifiers{Qt::KeypadModifier};
        QTest::newRow("space") << int(Qt::Key_Space) << Qt::KeyboardModifiers{};
    }

    void enterAndSpaceCloseWithOK() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        TAboutBox box;
        const int result = execWhile(box, [&] {
            QCOMPARE(QApplication::focusWidget(), okButton(box));
            QTest::keyClick(box.windowHandle(), Qt::Key(key), modifiers);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QVERIFY(!box.isVisible());
    }

    void escapeDoesNotClose() {
        TAboutBox box;
        bool stillOpen = false;
        const int result = execWhile(box, [&] {
            QTest::keyClick(box.windowHandle(), Qt::Key_Escape);
            QTest::qWait(50);
            stillOpen = box.isVisible();
            QTest::mouseClick(okButton(box), Qt::LeftButton);
        });
        QVERIFY(stillOpen);
        QCOMPARE(result, int(QDialog::Accepted));
    }

    void closeBoxCancels() {
        TAboutBox box;
        // What the window manager's close box (or Alt+F4) asks of the window.
        const int result = execWhile(box, [&] { box.windowHandle()->close(); });
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(!box.isVisible());
    }

    void blocksTheMainWindowWhileOpen() {
        QWidget mainWindow;
        mainWindow.setGeometry(100, 100, 300, 200);
        auto* button = new QPushButton(QStringLiteral("Open"), &mainWindow);
        button->setGeometry(10, 10, 100, 30);
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        int clicks = 0;
        connect(button, &QPushButton::clicked, this, [&] { ++clicks; });

        TAboutBox box;  // without a parent, as the program makes it
        const int result = execWhile(box, [&] {
            QTest::mouseClick(mainWindow.windowHandle(), Qt::LeftButton, {},
                              button->geometry().center());
            QTest::qWait(20);
            QCOMPARE(clicks, 0);
            QTest::keyClick(box.windowHandle(), Qt::Key_Return);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // Once the box has closed, the window takes input again.
        QTest::mouseClick(mainWindow.windowHandle(), Qt::LeftButton, {},
                          button->geometry().center());
        QCOMPARE(clicks, 1);
    }

    void centredFirstThenWhereTheUserLeftIt() {
        // A parent away from the screen's centre: the box centres on the screen, not on it.
        QWidget mainWindow;
        mainWindow.setGeometry(0, 0, 300, 200);
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        TAboutBox box(&mainWindow);

        // 373 x 273 with a 2-pixel frame is 377 x 277 outside: (1024 - 377) / 2 = 323.5 and
        // (768 - 277) / 2 = 245.5, rounded down.
        QRect firstFrame;
        QCOMPARE(execWhile(box,
                           [&] {
                               firstFrame = frameOf(box);
                               // The user drags the box elsewhere, then closes it with OK.
                               box.move(40, 50);
                               QTest::keyClick(box.windowHandle(), Qt::Key_Return);
                           }),
                 int(QDialog::Accepted));
        QCOMPARE(firstFrame, QRect(323, 245, 377, 277));

        for (int showing = 2; showing <= 3; ++showing) {
            QPoint shownAt;
            QWidget* focus = nullptr;
            QCOMPARE(execWhile(box,
                               [&] {
                                   shownAt = frameOf(box).topLeft();
                                   focus = QApplication::focusWidget();
                                   QTest::keyClick(box.windowHandle(), Qt::Key_Space);
                               }),
                     int(QDialog::Accepted));
            QCOMPARE(shownAt, QPoint(40, 50));
            QCOMPARE(focus, okButton(box));
        }
    }

    void centredPosition_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QSize>("outer");
        QTest::addColumn<QPoint>("expected");
        const QSize box(377, 277);
        QTest::newRow("1024 x 768") << QRect(0, 0, 1024, 768) << box << QPoint(323, 245);
        QTest::newRow("1280 x 1024") << QRect(0, 0, 1280, 1024) << box << QPoint(451, 373);
        QTest::newRow("even room") << QRect(0, 0, 1001, 701) << QSize(301, 201) << QPoint(350, 250);
        QTest::newRow("exact fit") << QRect(0, 0, 377, 277) << box << QPoint(0, 0);
        QTest::newRow("one pixel short") << QRect(0, 0, 376, 276) << box << QPoint(0, 0);
        QTest::newRow("too small: onto the screen") << QRect(0, 0, 320, 200) << box << QPoint(0, 0);
        QTest::newRow("too low only") << QRect(0, 0, 640, 200) << box << QPoint(131, 0);
        QTest::newRow("screen not at the origin")
            << QRect(1280, 100, 1024, 768) << box << QPoint(1280 + 323, 100 + 245);
        QTest::newRow("too small, not at the origin")
            << QRect(-800, 0, 320, 200) << box << QPoint(-800, 0);
    }

    void centredPosition() {
        QFETCH(QRect, screen);
        QFETCH(QSize, outer);
        QFETCH(QPoint, expected);
        QCOMPARE(TAboutBox::centredPosition(screen, outer), expected);
    }

private:
    // Every text shows whole (nothing clipped), inside the sunken panel's border.
    static void checkTextsShowWhole(const TAboutBox& box) {
        const auto* panel = box.findChild<QFrame*>("Panel1");
        const QRect inside = panel->contentsRect();
        for (const DesignRect& d : kLabels) {
            const auto* label = box.findChild<QLabel*>(d.name);
            QVERIFY2(
                inside.contains(label->geometry()),
                qPrintable(QString::fromLatin1(d.name) + QStringLiteral(" runs out of the panel")));
            if (!label->wordWrap()) {
                QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                         d.name);
            }
            QVERIFY2(label->height() >= label->heightForWidth(label->width()) ||
                         label->heightForWidth(label->width()) < 0,
                     d.name);
        }
        const QWidget* ok = okButton(box);
        QVERIFY(ok->width() >= ok->fontMetrics().horizontalAdvance(QStringLiteral("OK")));
        QVERIFY(QRect(QPoint(0, 0), box.size()).contains(ok->geometry()));
        QVERIFY(QRect(QPoint(0, 0), box.size()).contains(panel->geometry()));
    }
};

int main(int argc, char** argv) {
    // A screen description for the offscreen platform: one 1024 x 768 screen of 120 pixels
    // per inch, with frames around windows; Qt's own scaling off, so that the box's design
    // pixels are screen pixels.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly)) {
        qCritical("cannot write the screen description %s", qPrintable(config));
        return 1;
    }
    file.write(R"({"windowFrameMargins": true, "screens": [{"name": "s0", "x": 0, "y": 0,
        "width": 1024, "height": 768, "logicalDpi": 120, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

    QApplication app(argc, argv);
    AboutBoxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "about_box_test.moc"
