// What the main window tells about what it did: the facts in the status bar after Open, auto
// save and Save As, the file's name in the title, a long path kept off the patient column,
// and paths shown exactly as they are wherever they appear.

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTextDocument>
#include <QUrl>
#include <QWindow>
#include <QtTest>
#include <cmath>
#include <filesystem>

#include "tests/ui/window_fixture.h"
#include "ui/caption_label.h"
#include "ui/main_window.h"
#include "ui/status_text.h"

namespace fs = std::filesystem;
using rr::testing::qpath;
using rr::testing::recordingContent;
using rr::testing::showAndWait;
using rr::testing::TempDir;
using rr::testing::WindowUnderTest;
using rr::testing::writeHrv;

namespace {

const char kTitle[] = "Velmo君のBrindorコンバーター";

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

rr::ui::StatusText* statusText(TSDIAppForm& form) {
    return form.findChild<rr::ui::StatusText*>(QStringLiteral("StatusText"));
}

// The length of recordingContent(beats) at its 7.8125 ms per unit, worked out here: the
// intervals cycle through 60 .. 459 units.
QString expectedLength(int beats) {
    double ms = 0;
    for (int i = 0; i < beats; ++i) {
        ms += (60 + i % 400) * 7.8125;
    }
    const long long s = std::llround(ms / 1000);
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// What a tooltip shows of `tip`.
QString shownToolTip(const QString& tip) {
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

}  // namespace

class WindowFeedbackTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    }

    void statusBarTellsWhatWasDone() {
        TempDir dir;
        const fs::path input = writeHrv(dir / "day.hrv", recordingContent(2500));
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        showAndWait(form);
        auto* facts = statusText(form);
        QVERIFY(facts);
        QCOMPARE(facts->text(), QString());

        // Open with auto save: the recording's beats and length, then what was written.
        w.open(qpath(input));
        QVERIFY(w.errors.isEmpty());
        const QString opened = u8("2500拍、記録時間 ") + expectedLength(2500);
        // 633750 units of 7.8125 ms: 4951.17 seconds.
        QCOMPARE(expectedLength(2500), QStringLiteral("1:22:31"));
        QCOMPARE(facts->text(), opened + u8("　自動保存しました: ") + qpath(dir / "day.csv") +
                                    u8("（心拍2500行）"));
        QVERIFY(facts->isVisible());

        // Save As: the path written replaces the auto save's.
        w.saveAs(qpath(dir / "out.rr.txt"), rr::convert::Format::Rr);
        const QString saved =
            opened + u8("　保存しました: ") + qpath(dir / "out.rr.txt") + u8("（心拍2500行）");
        QCOMPARE(facts->text(), saved);

        // A failed or cancelled Save As leaves the facts as they were.
        w.saveAs(qpath(dir / "no folder" / "x.csv"));
        QCOMPARE(w.errors.size(), 1);
        w.saveAs(std::nullopt);
        QCOMPARE(facts->text(), saved);

        // A menu hint covers the facts while its item is highlighted; they come back after.
        QTest::keyClick(form.windowHandle(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(w.parts.FileMenu->isVisible());
        w.parts.FileMenu->setActiveAction(w.parts.item("OpenItem"));
        QTRY_COMPARE(w.parts.StatusBar->currentMessage(), u8("ﾌｧｲﾙを開く"));
        QVERIFY(!facts->isVisible());
        QTest::keyClick(w.parts.FileMenu, Qt::Key_Escape);
        QTRY_VERIFY(!w.parts.FileMenu->isVisible());
        QTRY_VERIFY(facts->isVisible());
        QCOMPARE(w.parts.StatusBar->currentMessage(), QString());
        QCOMPARE(facts->text(), saved);

        // Open without auto save: the new recording's facts alone.
        w.parts.AutoSave->setChecked(false);
        const fs::path small = writeHrv(dir / "small.hrv", recordingContent(10));
        w.open(qpath(small));
        QCOMPARE(facts->text(), u8("10拍、記録時間 ") + expectedLength(10));
        // A failed Open leaves the loaded recording, and its facts.
        w.open(qpath(dir / "missing.hrv"));
        QCOMPARE(facts->text(), u8("10拍、記録時間 ") + expectedLength(10));
    }

    void statusFactsNeverWidenTheWindow() {
        // A long path in the facts is shortened in the middle to the bar's width, whole in
        // its tooltip, and the window keeps its size.
        TempDir dir;
        fs::path folder = dir.path();
        for (int i = 0; i < 6; ++i) {
            folder /= std::string(40, static_cast<char>('a' + i));
        }
        fs::create_directories(folder);
        const fs::path input = writeHrv(folder / "long.hrv", recordingContent(5));
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        showAndWait(form);
        const QSize before = form.size();
        w.open(qpath(input));
        auto* facts = statusText(form);
        QVERIFY(facts->text().contains(qpath(folder / "long.csv")));
        QCOMPARE(form.size(), before);
        QVERIFY(form.minimumSizeHint().width() < 948);
        QVERIFY(facts->shownText().contains(QChar(0x2026)));
        QVERIFY(facts->fontMetrics().horizontalAdvance(facts->shownText()) <= facts->width());
        QVERIFY(facts->shownText().endsWith(u8("（心拍5行）")));
        QCOMPARE(shownToolTip(facts->toolTip()), facts->text());
    }

    void titleNamesTheOpenFile() {
        TempDir dir;
        const fs::path first = writeHrv(dir / "rec01-day.hrv", recordingContent(5));
        const fs::path second = writeHrv(dir / "rec02-night.hrv", recordingContent(5));
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        showAndWait(form);
        QCOMPARE(form.windowHandle()->title(), u8(kTitle));
        w.open(qpath(first));
        QCOMPARE(form.windowHandle()->title(), u8("rec01-day.hrv - ") + u8(kTitle));
        // A cancelled or failed Open leaves the title with the file still loaded.
        w.open(std::nullopt);
        w.open(qpath(dir / "missing.hrv"));
        QCOMPARE(form.windowHandle()->title(), u8("rec01-day.hrv - ") + u8(kTitle));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(qpath(second))});
        QVERIFY(rr::testing::dropOnto(form, mime));
        QTRY_COMPARE(form.windowHandle()->title(), u8("rec02-night.hrv - ") + u8(kTitle));
    }

    void errorBoxesKeepTheApplicationTitle() {
        TempDir dir;
        const fs::path input = writeHrv(dir / "rec01-day.hrv", recordingContent(5));
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        w.open(qpath(input));
        form.setErrorBox(&rr::ui::showErrorBox);
        showAndWait(form);
        QString caption;
        QString text;
        rr::testing::whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            caption = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        w.open(qpath(dir / "missing.hrv"));
        QCOMPARE(caption, u8(kTitle));
        // The system's reason in the user's language, ended as a sentence of that language.
        // One registration runs this under a Japanese locale (tests/ui/CMakeLists.txt).
        const bool japanese = qEnvironmentVariableIntValue("RR_EXPECT_JAPANESE") == 1;
        const QString reason = QString::fromLocal8Bit(std::strerror(ENOENT));
        if (japanese) {
            QCOMPARE(reason, u8("そのようなファイルやディレクトリはありません"));
        }
        QCOMPARE(text, u8("ﾌｧｲﾙを開けませんでした。\n") + qpath(dir / "missing.hrv") + '\n' +
                           reason + (japanese ? u8("。") : u8(".")));
    }

    void longPathEndsBeforeThePatientColumn() {
        // A path of 86 characters and more used to run across "h_street" and its value.
        TempDir dir;
        const fs::path folder = dir / std::string(60, 'f');
        fs::create_directories(folder);
        const fs::path input =
            writeHrv(folder / "a recording with a long name.hrv", recordingContent(5));
        const QString path = qpath(input);
        QVERIFY(path.size() >= 86);
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        showAndWait(form);
        auto* label30 = w.parts.Label[30];
        auto* hStreet = w.parts.Label[46];
        w.open(path);

        QCOMPARE(label30->text(), path);                  // the caption is the whole path
        const int allowed = hStreet->x() - label30->x();  // 504 - 112 at design, scaled
        const double scale = form.designScale().numerator / double(form.designScale().denominator);
        QVERIFY(std::abs(allowed - (504 - 112) * scale) <= 1);
        // A gap of 8 design pixels between the path and the patient column.
        QVERIFY(hStreet->x() - (label30->geometry().right() + 1) >= 8 * scale - 1);
        QVERIFY(label30->width() <= allowed);
        const QString shown = label30->shownCaption();
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(shown.endsWith(QStringLiteral("long name.hrv")));
        QVERIFY(shown.startsWith(path.left(5)));
        QVERIFY(QFontMetrics(label30->font()).horizontalAdvance(shown) <= allowed);
        QCOMPARE(shownToolTip(label30->toolTip()), path);

        // A short one is shown whole.
        const fs::path shortInput = writeHrv(dir / "s.hrv", recordingContent(5));
        w.open(qpath(shortInput));
        QCOMPARE(label30->shownCaption(), qpath(shortInput));
        QCOMPARE(shownToolTip(label30->toolTip()), qpath(shortInput));
    }

    void ampersandInAFileNameIsACharacter() {
        // "A&B.hrv" is shown so, not as "AB.hrv" with the B underlined as an access key.
        TempDir dir;
        const fs::path withAmpersand = writeHrv(dir / "A&B.hrv", recordingContent(5));
        const fs::path without = writeHrv(dir / "AB.hrv", recordingContent(5));
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        showAndWait(form);
        auto* label30 = w.parts.Label[30];
        w.open(qpath(without));
        const int widthWithout = label30->width();
        w.open(qpath(withAmpersand));
        QCOMPARE(label30->shownCaption(), qpath(withAmpersand));
        const QFontMetrics metrics(label30->font());
        QVERIFY(label30->width() - widthWithout >= metrics.horizontalAdvance(QLatin1Char('&')) - 1);
    }

    void pathsShowAsTheyAre() {
        // A folder and a file whose names look like markup, or hold Qt's title marker or
        // formatting markers, show as those characters in every place a path appears.
        TempDir dir;
        const fs::path folder = dir / "<img src=x.png><b>%1 %2";
        fs::create_directories(folder);
        const fs::path input = writeHrv(folder / "<i>a[*]b<i>.hrv", recordingContent(5));
        const QString path = qpath(input);
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        showAndWait(form);
        w.open(path);
        QVERIFY(w.errors.isEmpty());

        auto* label30 = w.parts.Label[30];
        QCOMPARE(label30->textFormat(), Qt::PlainText);
        QCOMPARE(label30->text(), path);
        QCOMPARE(shownToolTip(label30->toolTip()), path);
        QCOMPARE(form.windowHandle()->title(), u8("<i>a[*]b<i>.hrv - ") + u8(kTitle));
        const QString csv = qpath(folder / "<i>a[*]b<i>.csv");
        auto* facts = statusText(form);
        QCOMPARE(facts->textFormat(), Qt::PlainText);
        QVERIFY(facts->text().contains(u8("自動保存しました: ") + csv + u8("（")));
        QVERIFY(fs::exists(folder / "<i>a[*]b<i>.csv"));
    }
};

QTEST_MAIN(WindowFeedbackTest)
#include "window_feedback_test.moc"
