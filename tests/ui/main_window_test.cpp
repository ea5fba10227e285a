// The main window: its frame, layout, texts, menus, hints, options, Exit, the error box
// guard, and the field display through the window.
//
// Registered several times (tests/ui/CMakeLists.txt): on the offscreen platform's default
// screen, and on described screens of 120 and 144 pixels per inch and of 800 x 600, where
// the layout and centring checks run again.

#include "ui/main_window.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDialog>
#include <QFontInfo>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolButton>
#include <QToolTip>
#include <QtMath>
#include <QtTest>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "tests/ui/window_fixture.h"
#include "ui/caption_label.h"
#include "ui/cp932_text.h"
#include "ui/icons.h"

using rr::testing::FormParts;
using rr::testing::WindowUnderTest;

namespace {

// The proportional Gothic that stands in for the design's, by its name in any locale (under
// a Japanese one fontconfig gives its Japanese name).
inline bool isProportionalGothic(const QString& family) {
    // Both spellings must match exactly: any other resolved family fails the status-bar font
    // check, even another Gothic.
    return family == QLatin1String("IPAPGothic") || family == QString::fromUtf8("IPA Pゴシック");
}

// The texts as the design quotes them, typed here apart from ui/ui_strings.h.
constexpr char kTitle[] = "Velmo君のBrindorコンバーター";

// Multiplies in double, so v * num cannot overflow int, and std::lround rounds halves away from
// zero: roundedMulDiv(41, 26, 22) is 1066 / 22 = 48.45, giving 48.
int roundedMulDiv(int v, int num, int den) {
    return static_cast<int>(std::lround(static_cast<double>(v) * num / den));
}

// The scale this display calls for, worked out here from the rule: the 20-pixel label face
// resized by pixels per inch over 120, and its text height then over 22.
struct ExpectedScale {
    // With num and den equal, the scale is the identity and each design coordinate maps to itself.
    int num = 22;
    int den = 22;
    // Scales one design coordinate: at 26/22, design x 288 becomes 288 * 26 / 22 = 340.36, so 340.
    int operator()(int v) const { return roundedMulDiv(v, num, den); }
    // Scales both ends and subtracts, so a component's size comes from its rounded edges and
    // neighbours meet without gaps. At 26/22, extent(570, 26) is s(596) - s(570) = 704 - 674 = 30.
    // At 17/22 it is 461 - 440 = 21.
    int extent(int start, int length) const { return (*this)(start + length) - (*this)(start); }
};

// The scale depends only on the primary screen's vertical logical pixels per inch. At 120 it is
// the identity. Elsewhere, the 20-pixel label face is resized by ppi / 120 and its measured text
// height becomes the numerator over 22. At 144 ppi the face is 24 pixels and its height 26, so the
// scale is 26/22.
ExpectedScale expectedScale() {
    // Rounded, so a reported 143.9 is treated as 144 and matches the worked cases.
    const int ppi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    // At 120 ppi no font is measured.
    if (ppi == 120) {
        return {};
    }
    // The family is resolved by font matching, and the height below is measured from whatever font
    // that yields.
    QFont face(QStringLiteral("Times New Roman"));
    face.setPixelSize(roundedMulDiv(20, ppi, 120));
    return {QFontMetrics(face).height(), 22};
}

// findChild searches all descendants by object name and returns null when none matches, so callers
// that dereference it expect the name to exist.
QWidget* child(TSDIAppForm& form, const char* name) {
    return form.findChild<QWidget*>(QLatin1String(name));
}

// The whole field is zeroed first and at most field.size() bytes are copied. Shorter text keeps
// NUL padding, and longer text is cut with no terminator: 42 'W's fill a 42-byte field completely.
void setText(std::span<char> field, std::string_view bytes) {
    std::fill(field.begin(), field.end(), '\0');
    std::memcpy(field.data(), bytes.data(), std::min(bytes.size(), field.size()));
}

// Lets tests pass a fixed-size field directly; its byte array is passed on as a span of N bytes.
template <std::size_t N>
void setText(rr::recording::TextField<N>& field, std::string_view bytes) {
    setText(std::span<char>(field.bytes), bytes);
}

// Whether a label of `width` fits `shown` (the text as drawn, markers removed): its advance
// rounded up, and at most the one pixel more that Qt's text layout may add.
bool fitsText(int width, const QFont& font, const QString& shown) {
    // Measured with floating-point metrics and rounded up: an advance of 87.3 gives 88.
    const int advance = qCeil(QFontMetricsF(font).horizontalAdvance(shown));
    // Accepts exactly advance or advance + 1. With 88 that is a width of 88 or 89; anything wider
    // or narrower fails.
    return width >= advance && width <= advance + 1;
}

// Sent synchronously with sendEvent, so the receiver has handled the change before this returns
// and the next line sees its effect.
void sendLocaleChange(QObject* to) {
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(to, &change);
}

// The label's own drawing of its text, on white.
QImage renderLabel(QWidget* label) {
    // RGB32 on white gives both renderings the same format and background, so they can be compared
    // pixel for pixel.
    QImage image(label->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Empty render flags draw neither the window background nor children, so only the label's text
    // lands on the white image.
    label->render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// `text` drawn plainly in the label's font and place, "&" being just a character.
QImage renderPlain(QWidget* label, const QString& text) {
    // The same size, format and background as renderLabel, so any pixel that differs comes from
    // how the text itself is drawn.
    QImage image(label->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(label->font());
    painter.setPen(Qt::black);
    // Left-aligned, vertically centred and on a single line, so the glyphs land where the label
    // draws them. Only the & handling can then make the two images differ.
    painter.drawText(QRect(QPoint(), label->size()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    return image;
}

}  // namespace

// QtTest runs each private slot in order as a separate test. Every test builds its own window
// under test, so no state carries over except what cleanup handles.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls a slot named cleanup after every test function, including one that failed
    // partway.
    void cleanup() {
        // A failed check must not leave a popup or tooltip behind for the next test.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            // A menu left open would still be the active popup and take the keys and mouse events
            // of the next test.
            popup->close();
        }
        // A tooltip shown by one test could otherwise still be visible when the next test checks
        // QToolTip::isVisible.
        QToolTip::hideText();
    }

    // ---- The window and its layout ----

    void titleIconAndClientArea() {
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        // Compared as UTF-8 bytes, so any differing code point, such as a full-width letter for a
        // half-width one, fails.
        QCOMPARE(form.windowTitle().toUtf8(), QByteArray(kTitle));
        // The program icon, for the window and for the application, so that a window without
        // a parent (the About box) carries it too.
        const QImage icon = rr::ui::programIconPixmap().toImage();
        // The icons are compared as 32-pixel images.
        QCOMPARE(form.windowIcon().pixmap(32, 32).toImage(), icon);
        QCOMPARE(QApplication::windowIcon().pixmap(32, 32).toImage(), icon);
        // A fresh dialog without a parent takes the application icon, so this shows the
        // application-wide setting.
        QCOMPARE(QDialog().windowIcon().pixmap(32, 32).toImage(), icon);
        QCOMPARE(form.objectName(), QStringLiteral("SDIAppForm"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The area below the menu bar is the design's 948 x 596: speed bar and grid in the
        // central area, the status bar at its bottom.
        QCOMPARE(form.width(), 948);
        // The client height is the form height less the menu bar: with the bar's bottom at row 20,
        // the form must be 617 pixels high.
        QCOMPARE(form.height() - w.parts.MainMenu->geometry().bottom() - 1, 596);
        // The central widget begins on the row right below the menu bar.
        QCOMPARE(form.centralWidget()->y(), w.parts.MainMenu->geometry().bottom() + 1);
        // Central area and status bar together fill the design's 596 rows.
        QCOMPARE(form.centralWidget()->height() + w.parts.StatusBar->height(), 596);
        QCOMPARE(w.parts.StatusBar->geometry().bottom() + 1, form.height());
        QVERIFY(w.parts.StatusBar->isSizeGripEnabled());
        // Resizable, with minimise and maximise boxes.
        QVERIFY(form.windowFlags() & Qt::WindowMinMaxButtonsHint);
        // A minimum width below the design width lets the user shrink the window.
        QVERIFY(form.minimumSize().width() < 948);
    }

    void centredByOuterDesignSize() {
        // The formula on the design's outer size 956 x 645, truncated toward zero, never
        // clamped: (-45) / 2 is -22.
        const QSize screen = QGuiApplication::primaryScreen()->size();
        struct Case {
            QSize screen;
            QPoint at;
        };
        // Each position is (screen - 956) / 2, (screen - 645) / 2 in integer division: 1024 x 768
        // gives 68 / 2 = 34 and 123 / 2 = 61. 800 x 600 gives -156 / 2 = -78 and -45 / 2 = -22.
        const Case cases[] = {{{1024, 768}, {34, 61}},
                              {{1280, 1024}, {162, 189}},
                              {{800, 600}, {-78, -22}},
                              {{800, 800}, {-78, 77}}};
        const auto found = std::find_if(std::begin(cases), std::end(cases),
                                        [&](const Case& c) { return c.screen == screen; });
        // A screen with no row fails here rather than comparing against a wrong position.
        QVERIFY2(found != std::end(cases), "a screen size without an expected position");
        WindowUnderTest w;
        // Checked before showing and again after through the frame's top left. The position stands
        // for the outer frame, so the two must agree.
        QCOMPARE(w.form->pos(), found->at);
        w.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        QCOMPARE(w.form->frameGeometry().topLeft(), found->at);
    }

    // Each row gives a component, its expected parent, and its rectangle in design coordinates at
    // 120 ppi. A zero width marks a label sized by its own text.
    void componentsAtScaledDesignPositions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("design");
        const struct {
            const char* name;
            const char* parent;
            QRect design;
        } rows[] = {
            {"OpenBtn", "SpeedPanel", {14, 3, 34, 34}},
            {"SaveBtn", "SpeedPanel", {47, 3, 34, 34}},
            {"RadioButton1", "SpeedPanel", {304, 16, 105, 17}},
            {"RadioButton2", "SpeedPanel", {416, 16, 73, 17}},
            {"Panel1", "SpeedPanel", {496, 6, 449, 33}},
            {"RadioButton3", "Panel1", {232, 10, 65, 17}},
            {"RadioButton4", "Panel1", {304, 10, 73, 17}},
            {"AutoSave", "FieldGrid", {24, 536, 113, 17}},
            {"ProgressBar1", "FieldGrid", {136, 536, 353, 20}},
            // Labels: only the top left corner is fixed (width 0: sized by their text). The
            // grid's components are placed in the client area as designed, the grid itself
            // beginning below the speed bar.
            {"Label31", "SpeedPanel", {136, 12, 0, 0}},
            {"Label64", "Panel1", {112, 6, 0, 0}},
            {"Label1", "FieldGrid", {24, 56, 0, 0}},
            {"Label14", "FieldGrid", {24, 472, 0, 0}},
            {"Label15", "FieldGrid", {288, 56, 0, 0}},
            {"Label28", "FieldGrid", {288, 472, 0, 0}},
            {"Label29", "FieldGrid", {24, 504, 0, 0}},
            {"Label30", "FieldGrid", {112, 504, 0, 0}},
            {"Label32", "FieldGrid", {504, 56, 0, 0}},
            {"Label47", "FieldGrid", {504, 536, 0, 0}},
            {"Label48", "FieldGrid", {632, 56, 0, 0}},
            {"Label59", "FieldGrid", {632, 408, 0, 0}},
            {"Label63", "FieldGrid", {632, 536, 0, 0}},
        };
        // The object name doubles as the row's tag in the test output.
        for (const auto& r : rows) {
            QTest::newRow(r.name) << QString::fromLatin1(r.name) << QString::fromLatin1(r.parent)
                                  << r.design;
        }
    }

    void componentsAtScaledDesignPositions() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, design);
        WindowUnderTest w;
        // Computed from the screen before the window is shown.
        const ExpectedScale s = expectedScale();
        w.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        auto* widget = w.form->findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        // Grid children are compared in ClientArea coordinates, because the grid itself starts
        // below the speed bar. The speed bar's own children are compared in their parent's
        // coordinates.
        const QPoint at = parent == QLatin1String("FieldGrid")
                              ? widget->mapTo(child(*w.form, "ClientArea"), QPoint())
                              : widget->pos();
        // At 144 ppi (26/22), RadioButton1's design corner 304, 16 becomes 359.27 and 18.91, so it
        // is placed at 359, 19.
        QCOMPARE(at, QPoint(s(design.left()), s(design.top())));
        // Sizes use extent, so the right edge is rounded too. RadioButton1 at 26/22 is s(409) -
        // s(304) = 483 - 359 = 124 wide and s(33) - s(16) = 39 - 19 = 20 high.
        if (design.width() > 0) {
            QCOMPARE(widget->size(), QSize(s.extent(design.left(), design.width()),
                                           s.extent(design.top(), design.height())));
        } else {
            // A label is as wide as its shown text and as high as its font.
            const QFontMetrics fm(widget->font());
            // The label's height is one font line; its width must fit its drawn text within one
            // pixel.
            QCOMPARE(widget->height(), fm.height());
            // Only labels have a zero design width in the table, so the cast finds a QLabel.
            QVERIFY(
                fitsText(widget->width(), widget->font(), qobject_cast<QLabel*>(widget)->text()));
        }
    }

    void alignedBarsFollowTheWindow() {
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        const ExpectedScale s = expectedScale();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* client = child(form, "ClientArea");
        // The speed bar spans the client width, and its height is design rows 0 to 41, scaled.
        QCOMPARE(w.parts.SpeedPanel->geometry(), QRect(0, 0, client->width(), s.extent(0, 41)));
        // The status bar height is design rows 570 to 596 scaled, so it stays aligned with the
        // bottom of the 596-row client area.
        QCOMPARE(w.parts.StatusBar->height(), s.extent(570, 26));
        form.resize(1200, 800);
        // The layout after a resize is applied asynchronously, so the check retries until the
        // speed bar has caught up.
        QTRY_COMPARE(w.parts.SpeedPanel->width(), client->width());
        QCOMPARE(client->width(), 1200);
        // After the resize, the status bar still runs the full width along the window's bottom
        // edge.
        QCOMPARE(w.parts.StatusBar->geometry(),
                 QRect(0, 800 - w.parts.StatusBar->height(), 1200, w.parts.StatusBar->height()));
    }

    void scaleFollowsPixelsPerInch() {
        // Worked by hand for the displays the registrations describe; Liberation Serif stands
        // in for the label face (height 17 at 16 pixels, 22 at 20, 26 at 24).
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        // The rounded ppi selects the matching row of worked figures.
        const int ppi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
        struct Case {
            int ppi;
            QPoint label15;
            QRect radioButton1;
            int labelPixels;
            int statusPixels;
            int statusHeight;
        };
        // labelPixels is s(20) and statusPixels is s(17). At 96 ppi the scale is 17/22: 20 * 17 /
        // 22 = 15.45 gives 15, 17 * 17 / 22 = 13.14 gives 13, and label15 is 288 * 17 / 22 =
        // 222.5, rounded to 223.
        const Case cases[] = {
            {96, {223, 43}, {235, 12, 81, 14}, 15, 13, 21},
            {120, {288, 56}, {304, 16, 105, 17}, 20, 17, 26},
            {144, {340, 66}, {359, 19, 124, 20}, 24, 20, 30},
        };
        const auto c = std::find_if(std::begin(cases), std::end(cases),
                                    [&](const Case& k) { return k.ppi == ppi; });
        QVERIFY2(c != std::end(cases), "a resolution without worked figures");
        // The worked figures assume this resolved family; any other font gives other heights and
        // another scale.
        QCOMPARE(QFontInfo(w.parts.Label[15]->font()).family(), QStringLiteral("Liberation Serif"));
        // The form reports the identity scale exactly when the display is at the design's 120 ppi.
        QCOMPARE(form.designScale().identity(), ppi == 120);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(w.parts.Label[15]->mapTo(child(form, "ClientArea"), QPoint()), c->label15);
        QCOMPARE(w.parts.RadioButton1->geometry(), c->radioButton1);
        QCOMPARE(w.parts.Label[15]->font().pixelSize(), c->labelPixels);
        QCOMPARE(w.parts.StatusBar->font().pixelSize(), c->statusPixels);
        QCOMPARE(w.parts.StatusBar->height(), c->statusHeight);
    }

    void fontsAndTheirStandIns() {
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        const ExpectedScale s = expectedScale();
        // Every widget that should carry the label face: the four radio buttons, the auto-save box
        // and all 64 labels.
        QList<QWidget*> timesWidgets{w.parts.RadioButton1, w.parts.RadioButton2,
                                     w.parts.RadioButton3, w.parts.RadioButton4, w.parts.AutoSave};
        // Labels are numbered from 1 to 64, so index 0 is never read.
        for (int n = 1; n <= 64; ++n) {
            timesWidgets << w.parts.Label[static_cast<std::size_t>(n)];
        }
        for (QWidget* widget : timesWidgets) {
            // Both the family asked for and the family the font system actually picked are
            // checked, because they differ.
            QCOMPARE(widget->font().family(), QStringLiteral("Times New Roman"));
            QCOMPARE(widget->font().pixelSize(), s(20));
            QCOMPARE(QFontInfo(widget->font()).family(), QStringLiteral("Liberation Serif"));
            QCOMPARE(widget->palette().color(QPalette::WindowText), QColor(Qt::black));
        }
        // The requested name is compared as UTF-8 bytes, so it must be the full-width spelling
        // exactly.
        QCOMPARE(w.parts.StatusBar->font().family().toUtf8(), QByteArray("ＭＳ Ｐゴシック"));
        QCOMPARE(w.parts.StatusBar->font().pixelSize(), s(17));
        // The resolved family must be one of the two spellings isProportionalGothic accepts.
        QVERIFY(isProportionalGothic(QFontInfo(w.parts.StatusBar->font()).family()));
    }

    // ---- Texts ----

    void captionsByteForByte_data() {
        // Each row pairs an object name with its expected caption as exact UTF-8 bytes, including
        // the captions' own spelling.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("caption");
        const struct {
            const char* name;
            const char* caption;
        } rows[] = {
            {"Label1", "Reseved indicator"},
            {"Label2", "size of heading block"},
            {"Label3", "Name of creating prog"},
            {"Label4", "Revision of this program"},
            {"Label5", "last modifying prog name"},
            {"Label6", "Revision of this prog_2"},
            {"Label7", "sampling freq of r-r data"},
            {"Label8", "ms conversion / r-r unit"},
            {"Label9", "offset of patients data info"},
            {"Label10", "offset of data table info"},
            {"Label11", "length of data table"},
            {"Label12", "offset of freq analysis info"},
            {"Label13", "length of freq analysis info"},
            {"Label14", "Del Mar applications"},
            {"Label29", "filename : "},
            {"Label30", "****"},
            {"Label31", "Beat classification :"},
            {"Label32", "report"},
            {"Label33", "doc"},
            {"Label34", "p_name"},
            {"Label35", "id"},
            {"Label36", "dob"},
            {"Label37", "age"},
            {"Label38", "sex"},
            {"Label39", "height"},
            {"Label40", "weight"},
            {"Label41", "rprtdt"},
            {"Label42", "testdt"},
            {"Label43", "start time"},
            {"Label44", "medication"},
            {"Label45", "hospital"},
            {"Label46", "h_street"},
            {"Label47", "h_city"},
            {"Label64", "Save Pt.data :"},
            {"RadioButton1", "FullName"},
            {"RadioButton2", "Initial"},
            {"RadioButton3", "Yes"},
            {"RadioButton4", "No"},
            {"AutoSave", "auto save"},
        };
        // Rows for the fixed captions, tagged by object name.
        for (const auto& r : rows) {
            QTest::newRow(r.name) << QString::fromLatin1(r.name) << QByteArray(r.caption);
        }
        // These value labels show "0" before any recording is loaded.
        for (int n : {15, 16, 21, 28, 48, 55, 63}) {
            const QByteArray name = "Label" + QByteArray::number(n);
            QTest::newRow(name.constData()) << QString::fromLatin1(name) << QByteArray("0");
        }
    }

    void captionsByteForByte() {
        QFETCH(QString, name);
        QFETCH(QByteArray, caption);
        WindowUnderTest w;
        // Looked up as a QObject and read through the "text" property, so labels, radio buttons
        // and the check box are handled alike.
        QObject* o = w.form->findChild<QObject*>(name);
        QVERIFY(o);
        // Compared as bytes, so spacing and punctuation must match exactly.
        QCOMPARE(o->property("text").toString().toUtf8(), caption);
    }

    void menusByteForByte() {
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        // The menu part is the form's own menu bar, not a separate one.
        QCOMPARE(w.parts.MainMenu, form.menuBar());
        const QList<QAction*> bar = w.parts.MainMenu->actions();
        // Exactly three menus, in the bar order File, View, Help.
        QCOMPARE(bar.size(), 3);
        QCOMPARE(bar[0]->menu(), w.parts.FileMenu);
        QCOMPARE(bar[1]->menu(), w.parts.ViewMenu);
        QCOMPARE(bar[2]->menu(), w.parts.Help1);
        QCOMPARE(w.parts.FileMenu->title().toUtf8(), QByteArray("ﾌｧｲﾙ(&F)"));
        QCOMPARE(w.parts.ViewMenu->title().toUtf8(), QByteArray("表示(&V)"));
        QCOMPARE(w.parts.Help1->title().toUtf8(), QByteArray("ﾍﾙﾌﾟ(&H)"));
        // Half-width katakana stay half-width: ﾌ is U+FF8C, not フ U+30D5.
        QCOMPARE(w.parts.FileMenu->title().at(0).unicode(), char16_t{0xFF8C});

        // Two commands, the separator, then Exit, in that order.
        const QList<QAction*> file = w.parts.FileMenu->actions();
        QCOMPARE(file.size(), 4);
        QCOMPARE(file[0], w.parts.item("OpenItem"));
        QCOMPARE(file[1], w.parts.item("SaveItem"));
        QCOMPARE(file[2], w.parts.N1);
        QCOMPARE(file[3], w.parts.item("ExitItem"));
        QVERIFY(w.parts.N1->isSeparator());
        QCOMPARE(w.parts.item("OpenItem")->text().toUtf8(), QByteArray("開く(&O)..."));
        QCOMPARE(w.parts.item("SaveItem")->text().toUtf8(), QByteArray("名前を付けて保存(&S)..."));
        QCOMPARE(w.parts.item("ExitItem")->text().toUtf8(), QByteArray("終了(&X)"));
        QCOMPARE(w.parts.Help1->actions(), QList<QAction*>{w.parts.item("About1")});
        QCOMPARE(w.parts.item("About1")->text().toUtf8(), QByteArray("ﾊﾞｰｼﾞｮﾝ情報(&A)..."));

        // The dynamic "Hint" property holds the text the status bar shows while an item is
        // highlighted.
        QCOMPARE(w.parts.item("OpenItem")->property("Hint").toString().toUtf8(),
                 QByteArray("ﾌｧｲﾙを開く"));
        QCOMPARE(w.parts.item("SaveItem")->property("Hint").toString().toUtf8(),
                 QByteArray("現在のﾌｧｲﾙを保存"));
        QCOMPARE(w.parts.item("ExitItem")->property("Hint").toString().toUtf8(),
                 QByteArray("ｱﾌﾟﾘｹｰｼｮﾝの終了"));
        // The speed buttons' hints end in "|"; the tooltip test shows that only the part before
        // the bar appears as the tooltip.
        QCOMPARE(w.parts.OpenBtn->property("Hint").toString().toUtf8(), QByteArray("開く|"));
        QCOMPARE(w.parts.SaveBtn->property("Hint").toString().toUtf8(), QByteArray("保存|"));
    }

    void shortcutsBesideTheAccessKeys() {
        // The desktop's usual keys, the first of each item's shown in its menu; Exit keeps
        // the design's Alt+X there, with Ctrl+Q as a second key.
        WindowUnderTest w;
        const FormParts& p = w.parts;
        using Keys = QList<QKeySequence>;
        // The list order matters, because the first key of each list is the one shown in the menu.
        QCOMPARE(p.item("OpenItem")->shortcuts(), Keys{QKeySequence(Qt::CTRL | Qt::Key_O)});
        QCOMPARE(p.item("SaveItem")->shortcuts(),
                 (Keys{QKeySequence(Qt::CTRL | Qt::Key_S),
                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}));
        QCOMPARE(p.item("ExitItem")->shortcuts(),
                 (Keys{QKeySequence(Qt::ALT | Qt::Key_X), QKeySequence(Qt::CTRL | Qt::Key_Q)}));
        QCOMPARE(p.item("About1")->shortcuts(), Keys{QKeySequence(Qt::Key_F1)});
        QCOMPARE(p.item("TachogramItem")->shortcuts(), Keys{QKeySequence(Qt::CTRL | Qt::Key_T)});
        QCOMPARE(p.item("HrvItem")->shortcuts(), Keys{QKeySequence(Qt::CTRL | Qt::Key_H)});
        // What the menus show after each caption.
        const std::pair<QAction*, const char*> shown[] = {
            {p.item("OpenItem"), "Ctrl+O"}, {p.item("SaveItem"), "Ctrl+S"},
            {p.item("ExitItem"), "Alt+X"},  {p.item("TachogramItem"), "Ctrl+T"},
            {p.item("HrvItem"), "Ctrl+H"},  {p.item("About1"), "F1"}};
        for (const auto& [action, keys] : shown) {
            // shortcut() returns the first key of the list, shown in the platform's native
            // spelling.
            QCOMPARE(action->shortcut().toString(QKeySequence::NativeText),
                     QString::fromLatin1(keys));
        }
        // The captions are the design's, access keys included.
        QCOMPARE(p.item("OpenItem")->text().toUtf8(), QByteArray("開く(&O)..."));
        QCOMPARE(p.item("ExitItem")->text().toUtf8(), QByteArray("終了(&X)"));
    }

    void shortcutsRunTheirCommands_data() {
        // Key and modifiers are kept as ints in the data table and cast back when the key is sent.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("command");
        QTest::newRow("Ctrl+O") << int(Qt::Key_O) << int(Qt::ControlModifier) << "open";
        QTest::newRow("Ctrl+S") << int(Qt::Key_S) << int(Qt::ControlModifier) << "save";
        QTest::newRow("Ctrl+Shift+S")
            << int(Qt::Key_S) << int(Qt::ControlModifier | Qt::ShiftModifier) << "save";
        QTest::newRow("F1") << int(Qt::Key_F1) << int(Qt::NoModifier) << "about";
    }

    void shortcutsRunTheirCommands() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, command);
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        // An empty dialog takes the About box's place, so the test can recognise it when it goes
        // modal and close it.
        QDialog about;
        form.setAboutBox(&about);
        form.show();
        // Shortcuts reach the window only once it is active, so the test waits for that before
        // typing.
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }));
        // One empty answer is queued for each file dialog, so an open or save run by the key ends
        // without choosing a file.
        w.dialogs->openAnswers.push_back(std::nullopt);
        w.dialogs->saveAnswers.push_back(std::nullopt);
        bool aboutShown = false;
        // The modal watcher is set only for F1. It accepts the dialog, which ends its modal loop
        // and lets keyClick return.
        if (command == QLatin1String("about")) {
            rr::testing::whenModal([&](QWidget* modal) {
                aboutShown = modal == &about;
                about.accept();
            });
        }
        // From the field grid, as the user would type it anywhere in the window.
        QTest::keyClick(form.windowHandle(), static_cast<Qt::Key>(key),
                        Qt::KeyboardModifiers(modifiers));
        // Exactly the command for the key ran once and the others not at all.
        QCOMPARE(w.dialogs->openRuns, command == QLatin1String("open") ? 1 : 0);
        QCOMPARE(w.dialogs->saveRuns, command == QLatin1String("save") ? 1 : 0);
        QCOMPARE(aboutShown, command == QLatin1String("about"));
        QVERIFY(w.errors.isEmpty());
    }

    // ---- State at the first display ----

    void firstDisplay() {
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        form.show();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }));
        // Every value label starts at "0" before a recording is shown; Label30 starts at "****".
        for (int n : {15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 48,
                      49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63}) {
            QCOMPARE(w.parts.Label[static_cast<std::size_t>(n)]->text(), QStringLiteral("0"));
        }
        QCOMPARE(w.parts.Label[30]->text(), QStringLiteral("****"));
        QVERIFY(w.parts.RadioButton2->isChecked());
        QVERIFY(w.parts.RadioButton3->isChecked());
        QVERIFY(!w.parts.RadioButton1->isChecked());
        QVERIFY(!w.parts.RadioButton4->isChecked());
        QVERIFY(w.parts.AutoSave->isChecked());
        QVERIFY(w.parts.ProgressBar1->isHidden());
        QCOMPARE(w.parts.ProgressBar1->minimum(), 0);
        QCOMPARE(w.parts.ProgressBar1->maximum(), 100);
        QCOMPARE(w.parts.ProgressBar1->value(), 0);
        QVERIFY(w.parts.StatusBar->currentMessage().isEmpty());
        // Initial checked means label_style 0 and Yes checked means include_patient 1, so the
        // options agree with the buttons.
        QCOMPARE(form.exportOptions().label_style, 0);
        QCOMPARE(form.exportOptions().include_patient, 1);
        // First focus rests on the speed panel, not on any radio button.
        QCOMPARE(QApplication::focusWidget(), w.parts.SpeedPanel);
        QVERIFY(w.errors.isEmpty());
    }

    void tabOrderVisitsCheckedButtons() {
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        form.show();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }));
        // Sends Tab to the widget and returns whatever holds focus afterwards.
        auto tabFrom = [](QWidget* from) {
            QTest::keyClick(from, Qt::Key_Tab);
            return QApplication::focusWidget();
        };
        // Only the checked button of each pair is a tab stop, and the cycle wraps from AutoSave
        // back to the speed panel.
        QCOMPARE(tabFrom(w.parts.SpeedPanel), w.parts.RadioButton2);
        QCOMPARE(tabFrom(w.parts.RadioButton2), w.parts.RadioButton3);
        QCOMPARE(tabFrom(w.parts.RadioButton3), w.parts.AutoSave);
        QCOMPARE(tabFrom(w.parts.AutoSave), w.parts.SpeedPanel);
        // After choosing "FullName" and "No" those are the stops.
        w.parts.RadioButton1->setChecked(true);
        w.parts.RadioButton4->setChecked(true);
        QCOMPARE(tabFrom(w.parts.SpeedPanel), w.parts.RadioButton1);
        QCOMPARE(tabFrom(w.parts.RadioButton1), w.parts.RadioButton4);
    }

    // ---- Options ----

    void radioGroupsSetExportOptions_data() {
        // Buttons are clicked in the listed order. The row gives the expected options and the
        // checked buttons, listed in order 1 to 4.
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("labelStyle");
        QTest::addColumn<int>("includePatient");
        QTest::addColumn<QStringList>("checked");
        // Turns a list of C strings into a QStringList for the data rows.
        auto list = [](std::initializer_list<const char*> names) {
            QStringList l;
            for (const char* n : names) {
                l << QString::fromLatin1(n);
            }
            return l;
        };
        // FullName sets label_style 1 and leaves Yes checked.
        QTest::newRow("FullName") << list({"RadioButton1"}) << 1 << 1
                                  << list({"RadioButton1", "RadioButton3"});
        QTest::newRow("FullName then Initial") << list({"RadioButton1", "RadioButton2"}) << 0 << 1
                                               << list({"RadioButton2", "RadioButton3"});
        // No sets include_patient 0 and leaves the chosen label style as it was.
        QTest::newRow("No leaves the class style") << list({"RadioButton1", "RadioButton4"}) << 1
                                                   << 0 << list({"RadioButton1", "RadioButton4"});
        // Choosing Yes after No restores include_patient 1 and leaves Initial as it was from the
        // start.
        QTest::newRow("No then Yes") << list({"RadioButton4", "RadioButton3"}) << 0 << 1
                                     << list({"RadioButton2", "RadioButton3"});
        // Clicking the checked button of one pair neither unchecks it nor touches the other
        // pair (Qt's automatic exclusivity would reach across the nested panel).
        QTest::newRow("Initial while checked")
            << list({"RadioButton2"}) << 0 << 1 << list({"RadioButton2", "RadioButton3"});
        QTest::newRow("Yes while checked") << list({"RadioButton1", "RadioButton3"}) << 1 << 1
                                           << list({"RadioButton1", "RadioButton3"});
    }

    void radioGroupsSetExportOptions() {
        QFETCH(QStringList, clicks);
        QFETCH(int, labelStyle);
        QFETCH(int, includePatient);
        QFETCH(QStringList, checked);
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (const QString& name : clicks) {
            auto* button = form.findChild<QRadioButton*>(name);
            // Clicked at its centre, as a user would, so the click goes through the widget's own
            // mouse handling.
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        }
        QCOMPARE(form.exportOptions().label_style, labelStyle);
        QCOMPARE(form.exportOptions().include_patient, includePatient);
        QStringList nowChecked;
        // Collected in fixed order 1 to 4, so the comparison with the row's list does not depend
        // on click order.
        for (auto* b : {w.parts.RadioButton1, w.parts.RadioButton2, w.parts.RadioButton3,
                        w.parts.RadioButton4}) {
            if (b->isChecked()) {
                nowChecked << b->objectName();
            }
        }
        QCOMPARE(nowChecked, checked);
    }

    void radioByKeyboardAndByProgram() {
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        form.show();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }));
        w.parts.RadioButton2->setFocus();
        // Left arrow moves the check from Initial to FullName within the pair, setting label_style
        // to 1.
        QTest::keyClick(w.parts.RadioButton2, Qt::Key_Left);
        QVERIFY(w.parts.RadioButton1->isChecked());
        QCOMPARE(form.exportOptions().label_style, 1);
        // A button checked from code updates the options too, and leaves the other pair's option
        // alone.
        w.parts.RadioButton4->setChecked(true);
        QCOMPARE(form.exportOptions().include_patient, 0);
        QCOMPARE(form.exportOptions().label_style, 1);
    }

    // ---- Hints ----

    void tooltipsOnlyOnSpeedButtons() {
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(w.parts.OpenBtn->toolTip().toUtf8(), QByteArray("開く"));
        QCOMPARE(w.parts.SaveBtn->toolTip().toUtf8(), QByteArray("保存"));
        // Every descendant widget is checked, including ones inside the scroll area and the menus.
        for (QWidget* widget : form.findChildren<QWidget*>()) {
            if (widget != w.parts.OpenBtn && widget != w.parts.SaveBtn) {
                QVERIFY2(widget->toolTip().isEmpty(), qPrintable(widget->objectName()));
            }
            // No Qt status tip anywhere, so none can reach the status bar by itself.
            QVERIFY2(widget->statusTip().isEmpty(), qPrintable(widget->objectName()));
        }
        // Actions have their own status tips, apart from their widgets, so they are checked
        // separately.
        for (QAction* action : form.findChildren<QAction*>()) {
            QVERIFY2(action->statusTip().isEmpty(), qPrintable(action->objectName()));
        }
        QVERIFY(!w.parts.FileMenu->toolTipsVisible());
        QVERIFY(!w.parts.Help1->toolTipsVisible());

        // Resting on OpenBtn shows "開く" and leaves the status bar empty.
        const QPoint at = w.parts.OpenBtn->rect().center();
        QTest::mouseMove(w.parts.OpenBtn, at);
        // A tooltip help event is sent directly rather than waiting for the hover delay. The
        // tooltip then appears through the event loop, so its check retries.
        QHelpEvent help(QEvent::ToolTip, at, w.parts.OpenBtn->mapToGlobal(at));
        QCoreApplication::sendEvent(w.parts.OpenBtn, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text().toUtf8(), QByteArray("開く"));
        QVERIFY(w.parts.StatusBar->currentMessage().isEmpty());
    }

    void statusBarShowsMenuHintsOnly() {
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        form.show();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }));
        // Counts every hint event, so a repeated highlight can be shown to send none.
        QSignalSpy changes(&form, &TSDIAppForm::hintChanged);
        auto status = [&] { return w.parts.StatusBar->currentMessage().toUtf8(); };

        // Alt+F opens the File menu as the user would.
        QTest::keyClick(form.windowHandle(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(w.parts.FileMenu->isVisible());
        w.parts.FileMenu->setActiveAction(w.parts.item("ExitItem"));
        QTRY_COMPARE(status(), QByteArray("ｱﾌﾟﾘｹｰｼｮﾝの終了"));
        // Highlighting the action already highlighted must not emit hintChanged again.
        const auto afterExit = changes.count();
        w.parts.FileMenu->setActiveAction(
            w.parts.item("ExitItem"));  // the same highlight: no hint event
        QCOMPARE(changes.count(), afterExit);
        // Up from Exit passes over the separator N1 and lands on SaveItem.
        QTest::keyClick(w.parts.FileMenu, Qt::Key_Up);  // over the separator to SaveItem
        QTRY_COMPARE(status(), QByteArray("現在のﾌｧｲﾙを保存"));
        // Hovering over the Open item highlights it just as the keys do.
        QTest::mouseMove(w.parts.FileMenu,
                         w.parts.FileMenu->actionGeometry(w.parts.item("OpenItem")).center());
        QTRY_COMPARE(status(), QByteArray("ﾌｧｲﾙを開く"));
        // Closing the menu empties the status bar.
        QTest::keyClick(w.parts.FileMenu, Qt::Key_Escape);
        QTRY_VERIFY(!w.parts.FileMenu->isVisible());
        QTRY_COMPARE(status(), QByteArray());

        // An item without a hint, and a menu title, empty it.
        QTest::keyClick(form.windowHandle(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(w.parts.FileMenu->isVisible());
        w.parts.FileMenu->setActiveAction(w.parts.item("SaveItem"));
        QTRY_COMPARE(status(), QByteArray("現在のﾌｧｲﾙを保存"));
        // Right from the File menu opens View; a second Right opens Help.
        QTest::keyClick(w.parts.FileMenu, Qt::Key_Right);  // over the View menu to the Help menu
        QTRY_VERIFY(w.parts.ViewMenu->isVisible());
        QTest::keyClick(w.parts.ViewMenu, Qt::Key_Right);
        QTRY_VERIFY(w.parts.Help1->isVisible());
        w.parts.Help1->setActiveAction(w.parts.item("About1"));
        QTRY_COMPARE(status(), QByteArray());
        QTest::keyClick(w.parts.Help1, Qt::Key_Escape);
        QTRY_VERIFY(!w.parts.Help1->isVisible());
        // Any popup still open is closed, so the mouse move below reaches the speed button.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }

        // Pointing at a speed button leaves it empty.
        QTest::mouseMove(w.parts.SaveBtn, w.parts.SaveBtn->rect().center());
        // Gives hover events time to arrive; the status bar must stay empty through them.
        QTest::qWait(50);
        QCOMPARE(status(), QByteArray());
        QCOMPARE(form.applicationHint(), QString());
    }

    // ---- Exit and errors ----

    void exitEndsTheEventLoopWithStatusZero_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Alt+X") << QStringLiteral("Alt+X");
        QTest::newRow("Ctrl+Q") << QStringLiteral("Ctrl+Q");
        QTest::newRow("menu item") << QStringLiteral("menu item");
        QTest::newRow("close box") << QStringLiteral("close box");
    }

    void exitEndsTheEventLoopWithStatusZero() {
        QFETCH(QString, how);
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        form.show();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }));
        // Queued until exec is running, so the exit path ends a live event loop.
        QTimer::singleShot(0, &form, [&] {
            if (how == QLatin1String("Alt+X")) {
                QTest::keyClick(form.windowHandle(), Qt::Key_X, Qt::AltModifier);
            } else if (how == QLatin1String("Ctrl+Q")) {
                QTest::keyClick(form.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
            } else if (how == QLatin1String("menu item")) {
                w.parts.item("ExitItem")->trigger();
            } else {
                form.windowHandle()->close();
            }
        });
        // If no exit path ends the loop within 5 seconds, the watchdog ends it with 99. The test
        // then fails on the status instead of hanging.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(5000);
        // A status of 0 means the window's exit path quit the loop itself.
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!form.isVisible());
        QVERIFY(w.errors.isEmpty());
    }

    void errorInHandlerShowsBoxAndGoesOn() {
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        // The hook runs inside the open command, so the exception comes from inside a menu or
        // button handler.
        w.dialogs->beforeOpen = [] { throw std::runtime_error("disk on fire"); };
        w.parts.OpenBtn->click();
        // The exception's message reaches the error box as is, and nothing escapes the click.
        QCOMPARE(w.errors, QStringList{QStringLiteral("disk on fire")});
        // The program goes on: the next command runs.
        w.dialogs->beforeOpen = nullptr;
        // The open dialog gives no file here. The run counter includes the run that threw, so two
        // runs have happened.
        w.open(std::nullopt);
        QCOMPARE(w.errors.size(), 1);
        QCOMPARE(w.dialogs->openRuns, 2);
    }

    void realErrorBox() {
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        // The real message box replaces the test's recorder, so its title, icon, text and buttons
        // can be checked.
        form.setErrorBox(&rr::ui::showErrorBox);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        w.dialogs->beforeOpen = [] { throw std::runtime_error("disk on fire"); };
        bool seen = false;
        rr::testing::whenModal([&](QWidget* modal) {
            // whenModal hands over the dialog once it runs modally. Clicking OK ends its loop so
            // that trigger() returns.
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            seen = true;
            QCOMPARE(box->windowTitle().toUtf8(), QByteArray(kTitle));
            QCOMPARE(box->icon(), QMessageBox::Critical);
            // The box adds a full stop to the exception's message.
            QCOMPARE(box->text(), QStringLiteral("disk on fire."));
            QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
            QVERIFY(box->isModal());
            box->button(QMessageBox::Ok)->click();
        });
        w.parts.item("OpenItem")->trigger();
        QVERIFY(seen);
        QVERIFY(form.isVisible());
    }

    void aboutRunsModally() {
        WindowUnderTest w;
        QDialog about;
        w.form->setAboutBox(&about);
        bool seen = false;
        rr::testing::whenModal([&](QWidget* modal) {
            seen = modal == &about;
            about.accept();
        });
        // trigger() returns only after the modal dialog has been accepted, so seen is already set.
        w.parts.item("About1")->trigger();
        QVERIFY(seen);
    }

    // ---- The field display through the window ----

    void realRuleThroughWindow_data() {
        // Each row is a float, the decimal separator of the window's locale, and the caption the
        // label must show.
        QTest::addColumn<float>("value");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("caption");
        const float inf = std::numeric_limits<float>::infinity();
        const struct {
            const char* name;
            float value;
            char separator;
            const char* caption;
        } rows[] = {
            {"128", 128.0f, '.', "128"},
            {"7.8125", 7.8125f, '.', "7.8125"},
            {"-7.8125", -7.8125f, '.', "-7.8125"},
            {"0.1", 0.1f, '.', "0.100000001490116"},
            {"3.9", 3.9f, '.', "3.90000009536743"},
            {"0.001", 0.001f, '.', "0.00100000004749745"},
            {"0.00025", 0.00025f, '.', "0.000250000011874363"},
            {"0.0001", 0.0001f, '.', "9.99999974737875E-5"},
            {"1e15", 1e15f, '.', "999999986991104"},
            {"1e16", 1e16f, '.', "1.00000002725642E16"},
            {"2^-22 rounds away from zero", std::ldexp(1.0f, -22), '.', "2.38418579101563E-7"},
            {"largest", std::numeric_limits<float>::max(), '.', "3.40282346638529E38"},
            {"smallest", std::numeric_limits<float>::denorm_min(), '.', "1.40129846432482E-45"},
            {"zero", 0.0f, '.', "0"},
            {"negative zero", -0.0f, '.', "0"},
            {"infinity", inf, '.', "INF"},
            {"negative infinity", -inf, '.', "INF"},
            {"quiet NaN", std::bit_cast<float>(0xFFC00000u), '.', "NAN"},
            {"signalling NaN", std::bit_cast<float>(0x7FA00000u), '.', "NAN"},
            {"comma 7.8125", 7.8125f, ',', "7,8125"},
            {"comma 0.1", 0.1f, ',', "0,100000001490116"},
            {"comma 0.0001", 0.0001f, ',', "9,99999974737875E-5"},
            {"comma 128", 128.0f, ',', "128"},
        };
        // Rows are tagged by name, so a failing value shows which case it was.
        for (const auto& r : rows) {
            QTest::newRow(r.name) << r.value << QChar::fromLatin1(r.separator)
                                  << QString::fromLatin1(r.caption);
        }
    }

    void realRuleThroughWindow() {
        QFETCH(float, value);
        QFETCH(QChar, separator);
        QFETCH(QString, caption);
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        // German gives a comma and English a point, matching the separator in the row.
        const QLocale locale =
            separator == QLatin1Char(',') ? QLocale(QLocale::German) : QLocale(QLocale::English);
        form.setSystemLocale([locale] { return locale; });
        // The locale is set first and then announced, so the form rereads the separator before the
        // recording is shown.
        sendLocaleChange(&form);
        // The same value in both float fields: Label22 shows ms_per_rr_unit and Label21 shows
        // rr_sampling_freq, both by the same rule.
        form.recording().header.ms_per_rr_unit = value;
        form.recording().header.rr_sampling_freq = value;
        show_recording(form);
        QCOMPARE(w.parts.Label[22]->text(), caption);
        QCOMPARE(w.parts.Label[21]->text(), caption);
    }

    void integerRuleThroughWindow() {
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        auto& h = form.recording().header;
        h.heading_size = -1;  // FF FF in the file
        // Shown as signed decimals over the full int32 range, with no grouping and no separator.
        h.patient_info_offset = std::numeric_limits<std::int32_t>::min();
        h.data_table_offset = -1;
        h.data_table_length = std::numeric_limits<std::int32_t>::max();
        h.freq_info_offset = 0;
        h.freq_info_length = 1000;
        show_recording(form);
        QCOMPARE(w.parts.Label[16]->text(), QStringLiteral("-1"));
        QCOMPARE(w.parts.Label[23]->text(), QStringLiteral("-2147483648"));
        QCOMPARE(w.parts.Label[24]->text(), QStringLiteral("-1"));
        QCOMPARE(w.parts.Label[25]->text(), QStringLiteral("2147483647"));
        QCOMPARE(w.parts.Label[26]->text(), QStringLiteral("0"));
        QCOMPARE(w.parts.Label[27]->text(), QStringLiteral("1000"));
        h.heading_size = std::numeric_limits<std::int16_t>::min();  // 00 80
        show_recording(form);
        QCOMPARE(w.parts.Label[16]->text(), QStringLiteral("-32768"));
    }

    void everyFieldInItsLabel() {
        // Each shown field holds its own name or number: the label must show exactly that
        // one, numbers by their rules with the window's separator. The patient column is not
        // in file order (st_tim above meds), and seven fields have no label at all.
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        // German, so the two float fields show a comma.
        form.setSystemLocale([] { return QLocale(QLocale::German, QLocale::Germany); });
        sendLocaleChange(&form);
        auto& rec = form.recording();
        // Each numeric field holds its own label number, so a field shown in the wrong label reads
        // as the wrong number.
        rec.header.heading_size = 16;
        rec.header.rr_sampling_freq = 0.1f;
        rec.header.ms_per_rr_unit = 3.9f;
        rec.header.patient_info_offset = 23;
        rec.header.data_table_offset = 24;
        rec.header.data_table_length = 25;
        rec.header.freq_info_offset = 26;
        rec.header.freq_info_length = 27;
        setText(rec.header.reserved_indicator, "RESV");
        setText(rec.header.creator_name, "CREATOR");
        setText(rec.header.creator_revision, "CREV");
        setText(rec.header.modifier_name, "MODIFIER");
        setText(rec.header.modifier_revision, "MREV");
        setText(rec.header.del_mar_applications, "DELMAR");
        // The patient fields come in the same order as kPatientKeys. Each gets its key in angle
        // brackets, cut to the field's size by setText.
        const auto fields = rr::recording::patient_fields(rec.patient);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            setText(fields[i], "<" + std::string(rr::recording::kPatientKeys[i]) + ">");
        }
        show_recording(form);
        const std::pair<int, const char*> expected[] = {
            {15, "RESV"},
            {16, "16"},
            {17, "CREATOR"},
            {18, "CREV"},
            {19, "MODIFIER"},
            {20, "MREV"},
            {21, "0,100000001490116"},
            {22, "3,90000009536743"},
            {23, "23"},
            {24, "24"},
            {25, "25"},
            {26, "26"},
            {27, "27"},
            {28, "DELMAR"},
            {48, "<report>"},
            {49, "<doc>"},
            {50, "<p_name>"},
            {51, "<id>"},
            {52, "<dob>"},
            {53, "<age>"},
            {54, "<sex>"},
            {55, "<height>"},
            {56, "<weight>"},
            {57, "<rprtdt>"},
            {58, "<testdt>"},
            {59, "<st_tim>"},
            {60, "<meds>"},
            {61, "<hospital>"},
            {62, "<h_street>"},
            {63, "<h_city>"},
        };
        // 30 labels: 14 header fields and 16 patient fields.
        static_assert(std::size(expected) == 30);
        for (const auto& [number, text] : expected) {
            QCOMPARE(w.parts.Label[static_cast<std::size_t>(number)]->text(),
                     QString::fromLatin1(text));
        }
        // "<age>" is cut to the field's 5 bytes, and nothing of "sex" follows it.
        for (const char* hidden :
             {"<street>", "<city>", "<phone>", "<indk>", "<mode>", "<version>", "<h_phone>"}) {
            for (const auto* label : form.findChildren<QLabel*>()) {
                QVERIFY2(!label->text().contains(QLatin1String(hidden)),
                         qPrintable(label->objectName() + QLatin1String(" shows ") + hidden));
            }
        }
    }

    void textFieldsShownAsCodePage932() {
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        auto& rec = form.recording();
        // A decimal separator outside ASCII: numbers are UTF-8, texts code page 932.
        const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
        // A non-ASCII separator proves that numbers are built as Unicode while texts are decoded
        // from bytes.
        QCOMPARE(arabic.decimalPoint(), QString(QChar(0x066B)));
        form.setSystemLocale([arabic] { return arabic; });
        sendLocaleChange(&form);
        rec.header.ms_per_rr_unit = 7.8125f;
        setText(rec.header.creator_name, "\xB1\xB2\x83\x65\x83\x58\x83\x67");  // ｱｲテスト
        setText(rec.patient.p_name, "\x95\x5C\x5C\x87\x40");                   // 表\①
        setText(rec.patient.doc, "A\x80\x42\x85\x40");                         // A?B?@
        // A field of NULs only shows an empty label.
        setText(rec.patient.report, std::string(22, '\0'));
        const std::string full(42, 'W');
        setText(rec.patient.hospital, full);  // all 42 bytes, no NUL
        setText(rec.patient.h_street, "NEXT");
        show_recording(form);
        // The separator U+066B appears as a single character between the digits.
        QCOMPARE(w.parts.Label[22]->text(), QString::fromUtf8("7\u066B8125"));
        QCOMPARE(w.parts.Label[17]->text(), QString::fromUtf8("ｱｲテスト"));
        QCOMPARE(w.parts.Label[50]->text(), QString::fromUtf8("表\\①"));
        QCOMPARE(w.parts.Label[49]->text(), QString::fromUtf8("A\u0080B\uFFFD@"));
        QCOMPARE(w.parts.Label[48]->text(), QString());
        QCOMPARE(w.parts.Label[61]->text(), QString::fromStdString(full));
        QCOMPARE(w.parts.Label[62]->text(), QStringLiteral("NEXT"));
    }

    void codePage932Decoding_data() {
        // Each row gives the raw bytes and the text fromCp932 must give for them.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("katakana") << QByteArray("\x83\x65\x83\x58\x83\x67") << u"テスト"_qs;
        QTest::newRow("half-width") << QByteArray("\xB1\xB2\xDF") << u"ｱｲﾟ"_qs;
        QTest::newRow("backslash and tilde") << QByteArray("\x5C\x7E") << u"\\~"_qs;
        QTest::newRow("trail byte 5C") << QByteArray("\x95\x5C") << u"表"_qs;
        QTest::newRow("NEC circled one") << QByteArray("\x87\x40") << u"①"_qs;
        QTest::newRow("IBM extension") << QByteArray("\xFA\x40") << u"ⅰ"_qs;
        QTest::newRow("Windows wave dash") << QByteArray("\x81\x60") << u"～"_qs;
        // The length is given, so the bytes are taken whole and none is treated as an end of
        // string; they come back unchanged.
        QTest::newRow("control bytes as they are")
            << QByteArray("\x1A\x1C\x7F\x09", 4) << QString::fromLatin1("\x1A\x1C\x7F\x09", 4);
        // As Python's codec and hrv2csv --info decode them: the lead byte alone is no
        // character, and the byte after it is read afresh.
        QTest::newRow("unassigned pair") << QByteArray(
                                                "A\x85\x40"
                                                "B")
                                         << u"A\uFFFD@B"_qs;
        QTest::newRow("single bytes that Windows maps")
            << QByteArray("\x80\xA0\xFD\xFE\xFF") << u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3"_qs;
        QTest::newRow("lead byte at the end") << QByteArray("A\x82") << u"A\uFFFD"_qs;
        QTest::newRow("lead byte before ASCII keeps it")
            << QByteArray("\x82\x20Z") << u"\uFFFD Z"_qs;
    }

    void codePage932Decoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // Decoded straight from the bytes, without going through the window.
        QCOMPARE(rr::ui::fromCp932(std::string_view(bytes.constData(), bytes.size())), text);
    }

    void ampersandMarksAnAccessKey() {
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        auto* label = w.parts.Label[50];
        // "&" in a field is kept in the label's text but drawn as an access-key marker.
        setText(form.recording().patient.p_name, "A&B");
        show_recording(form);
        QCOMPARE(label->text(), QStringLiteral("A&B"));  // the caption as set
        const QFontMetrics fm(label->font());
        // The width fits "AB", the drawn text without its marker.
        QVERIFY(fitsText(label->width(), label->font(), QStringLiteral("AB")));
        // Drawn: "AB", and the only difference from a plain "AB" is an underline below the
        // baseline under the "B".
        const QImage shown = renderLabel(label);
        const QImage plain = renderPlain(label, QStringLiteral("AB"));
        // The label centres one font line: a height of 30 with a line of 22 and an ascent of 18
        // puts the baseline at 4 + 18 = 22.
        const int baseline = (label->height() - fm.height()) / 2 + fm.ascent();
        // The underline begins where "A" ends; one pixel of leeway allows for antialiasing.
        const int bStart = fm.horizontalAdvance(QLatin1Char('A'));
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (shown.pixel(x, y) != plain.pixel(x, y)) {
                    ++differing;
                    // Any differing pixel must lie at or below the baseline and under "B", that is
                    // in the underline.
                    QVERIFY2(y >= baseline && x >= bStart - 1,
                             qPrintable(QStringLiteral("differs at %1,%2").arg(x).arg(y)));
                }
            }
        }
        QVERIFY2(differing > 0, "no underline drawn");

        // "A&&B" shows "A&B", nothing underlined.
        setText(form.recording().patient.p_name, "A&&B");
        show_recording(form);
        QVERIFY(fitsText(label->width(), label->font(), QStringLiteral("A&B")));
        QCOMPARE(renderLabel(label), renderPlain(label, QStringLiteral("A&B")));
    }

    void showRecordingPaintsBeforeReturning() {
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Paints pending from showing are handled before the filter is installed, so only paints
        // caused by show_recording are counted.
        QCoreApplication::processEvents();
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                // Adds 1 for each Paint event reaching the label.
                paints += e->type() == QEvent::Paint;
                // Returning false lets the event go on to the label, so it still paints.
                return false;
            }
        } counter;
        w.parts.Label[50]->installEventFilter(&counter);
        setText(form.recording().patient.p_name, "PAINTED");
        // The count is read with no event loop turn, so any paint it records happened inside
        // show_recording.
        show_recording(form);  // no event loop turn from here on
        QVERIFY(counter.paints > 0);
        QCOMPARE(w.parts.Label[50]->text(), QStringLiteral("PAINTED"));
    }

    void longValueShowsWholeAndScrolls() {
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const std::string full(42, 'W');
        setText(form.recording().patient.h_city, full);
        show_recording(form);
        auto* label = w.parts.Label[63];
        // The label is widened to its whole text, not cut at the window edge.
        QVERIFY(fitsText(label->width(), label->font(), QString::fromStdString(full)));
        // It runs past the window's right edge, so the window scrolls to it.
        auto* grid = child(form, "FieldGrid");
        // The grid's minimum width covers the label, so the scroll area can reach its right edge.
        QVERIFY(grid->minimumWidth() >= label->geometry().right() + 1);
        auto* area = form.findChild<QScrollArea*>();
        // On a wide screen the label may fit; the scroll bar is only required when it runs past
        // the viewport.
        if (label->geometry().right() >= area->viewport()->width()) {
            QTRY_VERIFY(area->horizontalScrollBar()->maximum() > 0);
        }
    }

    void smallerWindowScrollsTheGridOnly() {
        // Made smaller than its contents, the window scrolls the field grid; the speed bar
        // with the commands and both option groups stays at the top, outside the scrolling.
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        const ExpectedScale s = expectedScale();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* client = child(form, "ClientArea");
        auto* area = form.findChild<QScrollArea*>();
        QVERIFY(area);
        // Only the field grid is inside the scroll area; the speed bar is outside it.
        QCOMPARE(area->widget(), child(form, "FieldGrid"));
        QVERIFY(!area->isAncestorOf(w.parts.SpeedPanel));
        form.resize(400, 300);
        // The scroll bars appear after the new layout, so the check retries.
        QTRY_VERIFY(area->horizontalScrollBar()->isVisible());
        QVERIFY(area->verticalScrollBar()->isVisible());
        // Positions are taken in ClientArea coordinates, so scrolling shows up as movement and the
        // fixed speed bar does not.
        const auto inClient = [client](QWidget* widget) { return widget->mapTo(client, QPoint()); };
        const QPoint openBtn = inClient(w.parts.OpenBtn);
        const QPoint radio4 = inClient(w.parts.RadioButton4);
        const QPoint label63 = inClient(w.parts.Label[63]);

        // Scrolled all the way, the far corner of the grid comes into view.
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QVERIFY(area->horizontalScrollBar()->value() > 0 && area->verticalScrollBar()->value() > 0);
        // After scrolling to the end, Label63 has moved left and up within the client area.
        QVERIFY(inClient(w.parts.Label[63]).x() < label63.x());
        QVERIFY(inClient(w.parts.Label[63]).y() < label63.y());
        const QRect corner(inClient(w.parts.Label[63]), w.parts.Label[63]->size());
        // The bottom-left corner of Label63 has come into the visible area.
        QVERIFY(area->geometry().contains(corner.bottomLeft()));

        // The speed bar has not moved: at the top, full width, its buttons and options where
        // they were.
        QCOMPARE(w.parts.SpeedPanel->geometry(), QRect(0, 0, client->width(), s.extent(0, 41)));
        QCOMPARE(inClient(w.parts.OpenBtn), openBtn);
        QCOMPARE(inClient(w.parts.RadioButton4), radio4);
        QVERIFY(w.parts.SpeedPanel->isVisible());
        // The scroll area begins on the row right below the speed bar.
        QCOMPARE(area->geometry().top(), w.parts.SpeedPanel->geometry().bottom() + 1);
        QCOMPARE(w.parts.StatusBar->geometry().bottom() + 1, form.height());
    }

    void localeChangeRereadsSeparator() {
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        form.setSystemLocale([] { return QLocale(QLocale::German, QLocale::Germany); });
        // Read at start; the new locale counts only once the system announces it.
        QCOMPARE(form.decimalSeparator(),
                 static_cast<char32_t>(QLocale::system().decimalPoint().toUcs4().front()));
        // Sent to the application, which passes the change on to its top-level windows, the form
        // among them.
        sendLocaleChange(qApp);  // the application passes it on to its windows
        QCOMPARE(form.decimalSeparator(), U',');
        form.recording().header.ms_per_rr_unit = 7.8125f;
        show_recording(form);
        QCOMPARE(w.parts.Label[22]->text(), QStringLiteral("7,8125"));
        // A second change read from the provider gives the English point.
        form.setSystemLocale([] { return QLocale(QLocale::English); });
        sendLocaleChange(&form);
        QCOMPARE(form.decimalSeparator(), U'.');
    }

    void separatorFromSystemLocale() {
        // The separator of the environment's locale (LC_ALL, LC_NUMERIC, LANG); one
        // registration runs this under de_DE and expects ",".
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        // RR_EXPECT_DECIMAL_POINT, when set, fixes the expected separator; otherwise the system
        // locale's own is expected.
        const QString expected =
            qEnvironmentVariable("RR_EXPECT_DECIMAL_POINT", QLocale::system().decimalPoint());
        const char32_t separator = form.decimalSeparator();
        // The single code point is turned back into a string to compare with the expected
        // separator.
        QCOMPARE(QString::fromUcs4(&separator, 1), expected);
        form.recording().header.ms_per_rr_unit = 7.8125f;
        show_recording(form);
        QCOMPARE(w.parts.Label[22]->text(),
                 QStringLiteral("7") + expected + QStringLiteral("8125"));
    }
};

// Creates the application object and runs every private slot. Q_OBJECT in a .cpp file needs the
// generated moc file included after the class.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
