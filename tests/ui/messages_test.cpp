// What the window says in its boxes, its status bar, its title and its tooltips: each text
// names what happened and shows paths exactly as they are.

#include "ui/messages.h"

#include <QTextDocument>
#include <QWidget>
#include <QWindow>
#include <QtTest>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include "ui/error_box.h"

using rr::convert::Problem;
using rr::ui::Action;

namespace {

// Builds the expected strings from the UTF-8 literals in this file, so the half-width katakana and
// kanji compare exactly with what the code under test returns.
QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// strerror gives its message in the locale's encoding, so it is decoded with fromLocal8Bit; the
// expected reason then matches the C library's wording in whatever locale the test runs.
QString strerrorText(int e) {
    return QString::fromLocal8Bit(std::strerror(e));
}

// A recording of `beats` beats of `units` each.
std::unique_ptr<rr::recording::Recording> beats(int count, std::int32_t units, float unit) {
    // Every beat gets the same raw interval, so the expected length is count × units × unit
    // milliseconds; the callers here use up to 200000 beats.
    auto rec = std::make_unique<rr::recording::Recording>();
    rec->beats.beat_count = count;
    for (int i = 0; i < count; ++i) {
        rec->beats.rr_interval[static_cast<std::size_t>(i)] = units;
    }
    // The calibration in milliseconds per raw unit; rows below set it negative, zero, infinite or
    // NaN to reach the cases where no length can be shown.
    rec->header.ms_per_rr_unit = unit;
    return rec;
}

}  // namespace

// Each data function fills a table, and Qt runs the matching test once per row, fetching the
// columns by name with QFETCH.
class MessagesTest : public QObject {
    Q_OBJECT
private slots:
    void failureNamesTheActionThenPathThenReason_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("problem");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("expected");
        const QString path = QStringLiteral("/data/rec 01.hrv");
        // Every row expects three lines, in this order: the action's sentence, the path exactly as
        // given, and then the reason.
        const auto row = [&](const char* name, Action a, Problem p, int e, const char* action,
                             const QString& reason) {
            QTest::newRow(name) << int(a) << int(p) << e
                                << u8(action) + '\n' + path + '\n' + reason;
        };
        const char* open = "ﾌｧｲﾙを開けませんでした。";
        const char* autoSave = "自動保存できませんでした。";
        const char* saveAs = "保存できませんでした。";
        const QString notRegular = u8("通常のﾌｧｲﾙではありません");
        const QString ontoInput =
            u8("読み込んだﾌｧｲﾙ自身です。記録の唯一の原本なので上書きしません");
        row("open: missing", Action::Open, Problem::CannotOpenInput, ENOENT, open,
            strerrorText(ENOENT));
        row("open: no permission", Action::Open, Problem::CannotOpenInput, EACCES, open,
            strerrorText(EACCES));
        row("open: a folder", Action::Open, Problem::InputNotRegular, 0, open, notRegular);
        // The error code is 0, yet the expected reason is the ENOMEM text, so this reason comes
        // from the problem alone and not from result.error.
        row("open: out of memory", Action::Open, Problem::OutOfMemory, 0, open,
            strerrorText(ENOMEM));
        row("auto save: disk full", Action::AutoSave, Problem::WriteFailed, ENOSPC, autoSave,
            strerrorText(ENOSPC));
        row("auto save: onto the input", Action::AutoSave, Problem::WouldOverwriteInput, 0,
            autoSave, ontoInput);
        row("auto save: a FIFO", Action::AutoSave, Problem::OutputNotRegular, 0, autoSave,
            notRegular);
        row("save as: read-only folder", Action::SaveAs, Problem::CannotCreateOutput, EACCES,
            saveAs, strerrorText(EACCES));
        row("save as: too large", Action::SaveAs, Problem::WriteFailed, EFBIG, saveAs,
            strerrorText(EFBIG));
        row("save as: onto the input", Action::SaveAs, Problem::WouldOverwriteInput, 0, saveAs,
            ontoInput);
        // The invalid floating-point operation keeps the design's text, alone.
        QTest::newRow("auto save: invalid operation")
            << int(Action::AutoSave) << int(Problem::InvalidOperation) << 0
            << u8("無効な浮動小数点操作.");
        QTest::newRow("save as: invalid operation")
            << int(Action::SaveAs) << int(Problem::InvalidOperation) << 0
            << u8("無効な浮動小数点操作.");
        // With no problem, failureText must give an empty string, so the caller can show nothing.
        QTest::newRow("success") << int(Action::SaveAs) << int(Problem::None) << 0 << QString();
    }

    void failureNamesTheActionThenPathThenReason() {
        QFETCH(int, action);
        QFETCH(int, problem);
        QFETCH(int, error);
        QFETCH(QString, expected);
        rr::convert::Result result;
        result.problem = static_cast<Problem>(problem);
        // The generic category keeps the number as a plain errno value, which is why the expected
        // reasons are built with strerror.
        result.error = std::error_code(error, std::generic_category());
        QCOMPARE(rr::ui::failureText(static_cast<Action>(action), result,
                                     QStringLiteral("/data/rec 01.hrv")),
                 expected);
    }

    // A Latin ending gets '.' and a Japanese one (kana, half-width katakana or kanji) gets '。';
    // text that already ends in either stop is left alone, and empty text stays empty.
    void errorBoxEndsInTheFullStopOfItsLanguage_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("English") << "No such file or directory"
                                 << "No such file or directory.";
        QTest::newRow("Japanese") << u8("そのようなファイルやディレクトリはありません")
                                  << u8("そのようなファイルやディレクトリはありません。");
        QTest::newRow("half-width katakana") << u8("通常のﾌｧｲﾙ") << u8("通常のﾌｧｲﾙ。");
        // Only the last line decides the stop, and the line break is kept inside the text.
        QTest::newRow("kanji") << u8("上書きしません\n記録") << u8("上書きしません\n記録。");
        QTest::newRow("a stop already") << "disk on fire."
                                        << "disk on fire.";
        QTest::newRow("a Japanese stop already") << u8("ありません。") << u8("ありません。");
        QTest::newRow("the design's invalid operation")
            << u8("無効な浮動小数点操作.") << u8("無効な浮動小数点操作.");
        QTest::newRow("digits") << "error 42"
                                << "error 42.";
        QTest::newRow("empty") << QString() << QString();
    }

    void errorBoxEndsInTheFullStopOfItsLanguage() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(rr::ui::errorBoxText(text), shown);
    }

    void warningBoxNamesTheOpenAndThePath() {
        const std::vector<rr::convert::Warning> found{
            {rr::convert::WarningKind::NoEndMark, 0},
            {rr::convert::WarningKind::PatientOffsetNegative, -5}};
        // The path's markup must come out as literal characters, and each warning follows on its
        // own line in the order given; the -5 offset appears in the text.
        QCOMPARE(rr::ui::warningBoxText(QStringLiteral("/d/<b>cut</b>.hrv"), found),
                 u8("ﾌｧｲﾙを開きました。次の点に注意してください。\n"
                    "/d/<b>cut</b>.hrv\n"
                    "R-Rﾃﾞｰﾀの終了ﾏｰｸがなく、ﾌｧｲﾙが途中で切れているようです。"
                    "CSVにはﾌｧｲﾙの終わりまでにある心拍だけが入ります。\n"
                    "患者情報の位置(-5)が負の値なので、患者情報はありません。"
                    "患者情報の項目は空になります。"));
    }

    // Worked case: 2500 beats × 128 units × 7.8125 ms = 2,500,000 ms = 2500 s, which is 41 min 40
    // s, hence "0:41:40".
    void recordingLengthSumsTheCalibratedIntervals_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("units");
        QTest::addColumn<float>("unit");
        QTest::addColumn<QString>("length");
        const float inf = std::numeric_limits<float>::infinity();
        QTest::newRow("no beats") << 0 << 128 << 7.8125f << "0:00:00";
        QTest::newRow("2500 seconds") << 2500 << 128 << 7.8125f << "0:41:40";
        // Rounds to the nearest second: 64 × 7.8125 = 500 ms becomes 1 s, while 63 × 7.8125 =
        // 492.1875 ms becomes 0.
        QTest::newRow("half a second rounds up") << 1 << 64 << 7.8125f << "0:00:01";
        QTest::newRow("just under half") << 1 << 63 << 7.8125f << "0:00:00";
        QTest::newRow("an hour exactly") << 3600 << 128 << 7.8125f << "1:00:00";
        // The largest recording: 200000 beats of 511 units at 1 ms, 102200 seconds.
        QTest::newRow("the largest recording") << 200000 << 511 << 1.0f << "28:23:20";
        // 200000 × 511 × 10 ms = 1,022,000 s, which is 283 h 53 min 20 s; the hours are not capped
        // at 24 or at two digits.
        QTest::newRow("more than a hundred hours") << 200000 << 511 << 10.0f << "283:53:20";
        // Only the 9 bits the file stores count, as in every export.
        QTest::newRow("stored bits only") << 10 << (512 + 128) << 7.8125f << "0:00:10";
        // A negative product keeps its sign in front of the whole time: 4 beats of 1000 ms give
        // "-0:00:04".
        QTest::newRow("negative calibration") << 4 << 128 << -7.8125f << "-0:00:04";
        QTest::newRow("zero calibration") << 10 << 128 << 0.0f << "0:00:00";
        // A length that is not finite gives an empty string, even when there are no beats to
        // multiply.
        QTest::newRow("infinite") << 10 << 128 << inf << QString();
        QTest::newRow("infinite, no beats") << 0 << 128 << inf << QString();
        QTest::newRow("quiet NaN") << 10 << 128 << std::bit_cast<float>(0x7FC00000u) << QString();
        QTest::newRow("signalling NaN")
            << 10 << 128 << std::bit_cast<float>(0x7FA00000u) << QString();
        // The product overflows float to infinity, so this case ends in the same empty result as
        // the non-finite calibrations.
        QTest::newRow("beyond any clock")
            << 200000 << 511 << std::numeric_limits<float>::max() << QString();
    }

    void recordingLengthSumsTheCalibratedIntervals() {
        QFETCH(int, count);
        QFETCH(int, units);
        QFETCH(float, unit);
        QFETCH(QString, length);
        QCOMPARE(rr::ui::recordingLength(*beats(count, units, unit)), length);
    }

    void statusTexts() {
        QCOMPARE(rr::ui::openedStatus(*beats(2500, 128, 7.8125f)), u8("2500拍、記録時間 0:41:40"));
        // An empty length is shown in the status bar as 不明 rather than as a blank.
        QCOMPARE(rr::ui::openedStatus(*beats(3, 128, std::numeric_limits<float>::infinity())),
                 u8("3拍、記録時間 不明"));
        // Markers of Qt's own formatting in a path stay as they are.
        QCOMPARE(rr::ui::savedStatus(Action::AutoSave, QStringLiteral("/d/%2 %1/a.csv"), 2500),
                 u8("自動保存しました: /d/%2 %1/a.csv（心拍2500行）"));
        QCOMPARE(rr::ui::savedStatus(Action::SaveAs, QStringLiteral("/d/out.rr.txt"), 0),
                 u8("保存しました: /d/out.rr.txt（心拍0行）"));
    }

    // In a window title Qt treats "[*]" as the modified-state placeholder, so these rows check
    // that windowTitleFor keeps it as literal text.
    void titleShowsTheFileNameAsItIs_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        const QString app = u8(" - Velmo君のBrindorコンバーター");
        QTest::newRow("plain") << "/data/rec01-day.hrv"
                               << "rec01-day.hrv" + app;
        QTest::newRow("marker") << "/d/a[*]b.hrv"
                                << "a[*]b.hrv" + app;
        QTest::newRow("two markers") << "/d/[*][*].hrv"
                                     << "[*][*].hrv" + app;
        QTest::newRow("markup") << "/d/<i>x<i>.hrv"
                                << "<i>x<i>.hrv" + app;
        QTest::newRow("Japanese") << u8("/d/記録.hrv") << u8("記録.hrv") + app;
    }

    void titleShowsTheFileNameAsItIs() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QWidget window;
        window.setWindowTitle(rr::ui::windowTitleFor(path));
        window.show();
        // The title is read back from the native window only after it is exposed, because that
        // title is what the user actually sees once Qt has handled any placeholder.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowHandle()->title(), title);
    }

    void toolTipShowsTheTextAsItIs_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("image") << "/tmp/<img src=x.png>/rec.hrv";
        QTest::newRow("bold") << "<b>bold</b>";
        QTest::newRow("entity") << "/a &amp; b/&lt;.hrv";
        QTest::newRow("spaces") << "/a  b   c/x.hrv";
        QTest::newRow("ideographic space") << u8("/記録\u3000一/x.hrv");
        QTest::newRow("line break") << "/a\nb/x.hrv";
        QTest::newRow("plain") << "/data/rec01.hrv";
    }

    void toolTipShowsTheTextAsItIs() {
        QFETCH(QString, text);
        const QString tip = rr::ui::plainToolTip(text);
        // A tooltip takes what looks like markup as rich text: what it then shows is the text.
        QVERIFY(Qt::mightBeRichText(tip));
        QTextDocument shown;
        shown.setHtml(tip);
        QCOMPARE(shown.toPlainText(), text);
    }
};

// QTEST_MAIN creates the QApplication that the widget tests need, then runs every private slot in
// turn.
QTEST_MAIN(MessagesTest)
#include "messages_test.moc"
