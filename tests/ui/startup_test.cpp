// brindor1 at start: the file named on its command line opened as Open opens one, Qt's own
// dialogs in the user's language, and a default font whose Japanese is proportional.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTextLayout>
#include <QUrl>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <string>

#include "convert/convert.h"
#include "tests/ui/window_fixture.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/status_text.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using rr::testing::qpath;
using rr::testing::recordingContent;
using rr::testing::TempDir;
using rr::testing::WindowUnderTest;
using rr::testing::writeHrv;

namespace {

// The proportional Gothic that stands in for the design's, by its name in any locale (under
// a Japanese one fontconfig gives its Japanese name).
inline bool isProportionalGothic(const QString& family) {
    return family == QLatin1String("IPAPGothic") || family == QString::fromUtf8("IPA Pゴシック");
}

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

/// The CSV that the pipeline writes of the file at `input`.
std::string pipelineCsv(const fs::path& input) {
    auto rec = std::make_unique<rr::recording::Recording>();
    if (!rr::convert::read(input, *rec).result) {
        return "(unreadable)";
    }
    std::string out;
    (void)rr::convert::write_to_memory(*rec, rr::convert::WriteRequest{}, out);
    return out;
}

/// Runs in `dir` for as long as it lives, then goes back.
class InFolder {
public:
    explicit InFolder(const fs::path& dir) : before_(fs::current_path()) { fs::current_path(dir); }
    ~InFolder() { fs::current_path(before_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path before_;
};

// The face that draws the first glyph of `text` in `font`.
QString faceOf(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return runs.isEmpty() ? QString() : runs.front().rawFont().familyName();
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void argumentOpensAsOpenDoes_data() {
        QTest::addColumn<QString>("form");
        QTest::newRow("relative path") << "relative";
        QTest::newRow("absolute path") << "absolute";
        QTest::newRow("file URL") << "url";
    }

    void argumentOpensAsOpenDoes() {
        QFETCH(QString, form);
        TempDir dir;
        fs::create_directory(dir / "in");
        const fs::path input = writeHrv(dir / "in" / "rec 01.hrv", recordingContent(1500));
        WindowUnderTest w;
        const InFolder here(dir.path());
        const QString argument = form == QLatin1String("relative") ? QStringLiteral("in/rec 01.hrv")
                                 : form == QLatin1String("absolute")
                                     ? qpath(input)
                                     : QUrl::fromLocalFile(qpath(input)).toString();

        w.form->openArguments({fs::path(argument.toStdString())});

        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        QCOMPARE(w.dialogs->openRuns, 0);
        // The full path, as the open dialog would have given it.
        QCOMPARE(w.parts.Label[30]->text(), qpath(input));
        QCOMPARE(w.form->recording().beats.beat_count, 1500);
        QCOMPARE(rr::testing::read_file(dir / "in" / "rec 01.csv"), pipelineCsv(input));
        QCOMPARE(w.dialogs->opened, QStringList{qpath(input)});
    }

    void argumentOfACutFileWarnsBeforeTheAutoSave() {
        TempDir dir;
        auto content = recordingContent(300);
        content.patient_info_offset = -5;
        content.patient_block = false;
        const fs::path input = writeHrv(dir / "cut.hrv", content);
        WindowUnderTest w;
        bool csvBeforeBox = true;
        w.form->setWarningBox([&](QWidget*, const QString& text) {
            csvBeforeBox = fs::exists(dir / "cut.csv");
            w.warningBoxes << text;
        });
        w.form->openArguments({input});
        QCOMPARE(w.warningBoxes.size(), 1);
        QVERIFY(w.warningBoxes.front().startsWith(
            u8("ﾌｧｲﾙを開きました。次の点に注意してください。\n") + qpath(input) + '\n'));
        QVERIFY(!csvBeforeBox);
        QCOMPARE(rr::testing::read_file(dir / "cut.csv"), pipelineCsv(input));
    }

    void argumentsOtherThanOneFile() {
        TempDir dir;
        const fs::path a = writeHrv(dir / "a.hrv", recordingContent(5));
        const fs::path b = writeHrv(dir / "b.hrv", recordingContent(5));
        WindowUnderTest w;
        w.form->openArguments({});
        QVERIFY(w.errors.isEmpty());
        QCOMPARE(w.parts.Label[30]->text(), QStringLiteral("****"));
        // Two files: neither is opened, and the box says why.
        w.form->openArguments({a, b});
        QCOMPARE(w.errors, QStringList{u8("ﾌｧｲﾙを開けませんでした。\n"
                                          "指定できるﾌｧｲﾙは1つだけです")});
        QCOMPARE(w.parts.Label[30]->text(), QStringLiteral("****"));
        QVERIFY(!fs::exists(dir / "a.csv") && !fs::exists(dir / "b.csv"));
        // A file that is not there is reported as the Open command reports it.
        w.form->openArguments({dir / "gone.hrv"});
        QCOMPARE(w.errors.size(), 2);
        QVERIFY(w.errors.back().startsWith(u8("ﾌｧｲﾙを開けませんでした。\n") +
                                           qpath(dir / "gone.hrv") + '\n'));
    }

    void argumentNamedWithBytesThatAreNoText() {
        // A file manager passes a file's name as the file system holds it; bytes that are no
        // valid UTF-8 (a name from an old Japanese system) must reach the file unchanged.
        TempDir dir;
        const fs::path input = writeHrv(dir / "rec\x8e\xa9.hrv", recordingContent(300));
        WindowUnderTest w;
        w.form->openArguments({input});
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        QCOMPARE(w.form->recording().beats.beat_count, 300);
        // The auto save beside it keeps the name's bytes too.
        QCOMPARE(rr::testing::read_file(dir / "rec\x8e\xa9.csv"), pipelineCsv(input));
        // As a file: URL, the bytes percent-encoded.
        fs::remove(dir / "rec\x8e\xa9.csv");
        w.form->openArguments({"file://" + (dir.path() / "rec%8E%A9.hrv").native()});
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        QCOMPARE(rr::testing::read_file(dir / "rec\x8e\xa9.csv"), pipelineCsv(input));
    }

    void brindor1OpensAnArgumentNamedWithBytesThatAreNoText() {
        // The program's own start-up: argv's bytes, not Qt's decoding of them, name the file.
        TempDir dir;
        const fs::path input = writeHrv(dir / "rec\xff.hrv", recordingContent(2500));
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const std::string program = RR_BRINDOR1;
        const std::string argument = input.native();
        char* const args[] = {const_cast<char*>(program.c_str()),
                              const_cast<char*>(argument.c_str()), nullptr};
        pid_t pid = 0;
        QCOMPARE(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, args, environ), 0);
        const std::string expected = pipelineCsv(input);
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(dir / "rec\xff.csv"), 20000);
        QCOMPARE(rr::testing::read_file(dir / "rec\xff.csv"), expected);
        ::kill(pid, SIGTERM);
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
    }

    void brindor1OpensItsArgumentAtStart() {
        // The program itself, as a file manager starts it: its auto save is written.
        TempDir dir;
        const fs::path input = writeHrv(dir / "rec01-day.hrv", recordingContent(2500));
        QProcess program;
        program.setWorkingDirectory(qpath(dir.path()));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(RR_BRINDOR1), {QStringLiteral("rec01-day.hrv")});
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
        const std::string expected = pipelineCsv(input);
        // The CSV appears under its name only once whole.
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(dir / "rec01-day.csv"), 20000);
        QCOMPARE(rr::testing::read_file(dir / "rec01-day.csv"), expected);
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
    }

    void qtDialogsInTheUsersLanguage() {
        // Under a Japanese locale the file dialog's own words are Japanese, loaded from Qt's
        // translations; the window's own texts are the design's in every locale.
        QVERIFY2(rr::ui::installQtTranslation(*qApp, QLocale(QLocale::Japanese, QLocale::Japan)),
                 "no Japanese Qt translation (qt6-translations-l10n, scripts/install-deps)");
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.show();
        auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        auto* fileName = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
        QVERIFY(lookIn && fileName);
        QCOMPARE(lookIn->text(), u8("アドレス:"));
        QCOMPARE(fileName->text(), u8("ファイル名(&N):"));
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), u8("キャンセル"));
        dialog.close();

        WindowUnderTest w;
        QCOMPARE(w.parts.item("OpenItem")->text(), u8("開く(&O)..."));
        QCOMPARE(w.parts.Label[1]->text(), QStringLiteral("Reseved indicator"));
        QCOMPARE(w.parts.AutoSave->text(), QStringLiteral("auto save"));
    }

    void japaneseInAProportionalFace() {
        rr::ui::setUpApplication(*qApp);
        const QFont font = QApplication::font();
        QVERIFY(font.families().contains(QStringLiteral("IPAPGothic")));
        // The menus' half-width katakana come from the proportional Gothic, not a fixed-width
        // fallback; Latin keeps the default face.
        QVERIFY(isProportionalGothic(faceOf(u8("ﾌｧｲﾙ(&F)"), font)));
        QVERIFY(isProportionalGothic(faceOf(u8("名前を付けて保存"), font)));
        QVERIFY(faceOf(u8("ﾌｧｲﾙ"), font) != QStringLiteral("IPAGothic") &&
                faceOf(u8("ﾌｧｲﾙ"), font) != QString::fromUtf8("IPAゴシック"));
        // The design's own faces are untouched.
        WindowUnderTest w;
        QCOMPARE(w.parts.Label[1]->font().family(), QStringLiteral("Times New Roman"));
        QCOMPARE(w.parts.StatusBar->font().family(), u8("ＭＳ Ｐゴシック"));
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
