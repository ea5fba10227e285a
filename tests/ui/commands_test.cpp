// Open with auto save, Save As and drag and drop, end to end through the main window: real
// .hrv files on disk, the CSV files the commands leave, the progress bar as it moves, and
// every failure with its error box and the files and window left as they were.

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/formats.h"
#include "export/csv_writer.h"
#include "fileio/process.h"
#include "recording/rr_reader.h"
#include "tests/support/expected_output.h"
#include "tests/ui/window_fixture.h"
#include "ui/caption_label.h"
#include "ui/main_window.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using rr::testing::file_names;
using rr::testing::qpath;
using rr::testing::recordingContent;
using rr::testing::showAndWait;
using rr::testing::TempDir;
using rr::testing::WindowUnderTest;
using rr::testing::writeHrv;

namespace {

/// What the writer of `format` makes of these .hrv bytes.
std::string expectedOutput(const std::string& hrv, rr::convert::Format format,
                           rr::csv::ExportOptions options = {}) {
    // Builds the expected bytes from the .hrv bytes alone, through the shared test helper, so each
    // check compares a file the window wrote against output made without the window; only the
    // `bytes` member of the helper's result is kept.
    return rr::testing::expected_output(hrv, format, options).bytes;
}

/// The CSV that the writer makes of these .hrv bytes.
std::string expectedCsv(const std::string& hrv, rr::csv::ExportOptions options = {}) {
    // Fixes the format to CSV. As the tests below bear out, the first option follows the name
    // radio buttons (FullName 1, Initial 0) and the second the patient buttons (No gives 0), so
    // the window's start state exports as `{0, 1}`.
    return expectedOutput(hrv, rr::convert::Format::Csv, options);
}

// Every Japanese literal in this file is UTF-8 in the source, so it is turned into a QString with
// fromUtf8 rather than through the locale.
QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// The reason line for a system error is whatever strerror gives for that errno in the running
// locale, decoded as local 8-bit. Expectations therefore follow the C library's wording rather
// than a fixed string.
QString systemReason(int e) {
    return QString::fromLocal8Bit(std::strerror(e));
}

// The error box's text as the design of this window words it: the action that failed, the
// path on its own line, the reason (the box then adds the full stop).
const char kOpenFailed[] = "ﾌｧｲﾙを開けませんでした。";
// The action line tells the two export paths apart: a failed auto save during Open and a failed
// Save As give the same path and reason under different first lines.
const char kAutoSaveFailed[] = "自動保存できませんでした。";
const char kSaveAsFailed[] = "保存できませんでした。";
// Used for folders and FIFOs alike, at Open and at Save As.
const char kNotRegular[] = "通常のﾌｧｲﾙではありません";
// The reason given when an auto save or Save As target turns out to be the file that was read,
// whether by the same name, a link or another spelling of the path.
const char kOntoInput[] = "読み込んだﾌｧｲﾙ自身です。記録の唯一の原本なので上書きしません";

// Joins the action, the path and the reason with newlines. With an empty path, as in the "empty
// name" row, the middle line is empty and the text has two newlines in a row.
QString failed(const char* action, const QString& path, const QString& reason) {
    return QString::fromUtf8(action) + '\n' + path + '\n' + reason;
}

/// The warning box after opening `path` with these lines.
QString warningBox(const QString& path, const QStringList& lines) {
    return QString::fromUtf8("ﾌｧｲﾙを開きました。次の点に注意してください。\n") + path + '\n' +
           lines.join('\n');
}

/// What the progress bar went through: shown (with its Max and Position), each Position it
/// took and whether it was visible then, hidden.
class ProgressLog : public QObject {
public:
    // Show and Hide arrive through the event filter and positions through valueChanged, so all
    // three land in one log in the order they happened. Noting visibility at each value separates
    // a reset while hidden ("0 hidden") from progress while shown.
    explicit ProgressLog(QProgressBar* bar) : bar_(bar) {
        bar->installEventFilter(this);
        connect(bar, &QProgressBar::valueChanged, this, [this](int v) {
            // Each position is logged as "<value> visible" or "<value> hidden", for example "1
            // visible" while the bar is on screen.
            log << QStringLiteral("%1 %2").arg(v).arg(bar_->isVisible() ? "visible" : "hidden");
        });
    }
    // Public, so a test can clear it between exports or add its own markers, such as the
    // warning-box entries in warningBoxComesBetweenShowingAndAutoSave, to check their order
    // against the bar's.
    QStringList log;

protected:
    // Returns false, so the bar still handles every event it is sent. On Show the entry records
    // the maximum and value the bar has at that moment, for example "show max 2 at 0".
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            log << QStringLiteral("show max %1 at %2").arg(bar_->maximum()).arg(bar_->value());
        } else if (e->type() == QEvent::Hide) {
            log << QStringLiteral("hide");
        }
        return false;
    }

private:
    // Not owned: the bar belongs to the window. Each test declares the log after the window, so
    // the log is destroyed first.
    QProgressBar* bar_;
};

/// The window's state that a failed command must leave alone.
struct Shown {
    // The texts of Label 1 to 64 in order; index 0 is never read.
    QStringList labels;
    // The beat count of the recording the form holds.
    std::int32_t beats = 0;

    // A snapshot taken before a failed or cancelled command and compared after it. Any change to a
    // label text or to the loaded beat count makes the two unequal.
    static Shown of(const WindowUnderTest& w) {
        Shown s;
        for (int n = 1; n <= 64; ++n) {
            s.labels << w.parts.Label[static_cast<std::size_t>(n)]->text();
        }
        s.beats = w.form->recording().beats.beat_count;
        return s;
    }
    // The defaulted comparison checks both members, the list element by element.
    bool operator==(const Shown&) const = default;
};

}  // namespace

// Each private slot is one test. A slot ending in _data fills rows, and QTest runs the slot of the
// same name once per row, reading the columns with QFETCH.
class CommandsTest : public QObject {
    Q_OBJECT

private slots:
    // ---- Open ----

    void openWithAutoSave_data() {
        QTest::addColumn<int>("beats");
        QTest::addColumn<bool>("autoSave");
        QTest::addColumn<QStringList>("progress");
        // The maximum is the beat count divided by 1000 in integer division: 2500 gives 2. The bar
        // is shown at 0, steps through 1 and 2 while visible, then hides.
        QTest::newRow("2500 beats")
            << 2500 << true << QStringList{"show max 2 at 0", "1 visible", "2 visible", "hide"};
        // 999 / 1000 is 0, so the bar is shown and hidden with no position change; a recording
        // without beats behaves the same.
        QTest::newRow("999 beats") << 999 << true << QStringList{"show max 0 at 0", "hide"};
        QTest::newRow("no beats") << 0 << true << QStringList{"show max 0 at 0", "hide"};
        // With auto save off nothing is exported, so the bar is never shown and the log stays
        // empty.
        QTest::newRow("auto save off") << 2500 << false << QStringList{};
    }

    void openWithAutoSave() {
        QFETCH(int, beats);
        QFETCH(bool, autoSave);
        QFETCH(QStringList, progress);
        TempDir dir;
        auto content = recordingContent(beats);
        // A known creator name, so Label 17 can be checked against it.
        content.creator_name = "CREATOR";
        // The space in the name shows that the CSV name keeps the stem as it is and only changes
        // the extension, giving "day one.csv".
        const fs::path input = writeHrv(dir / "day one.hrv", content);
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        showAndWait(form);
        w.parts.AutoSave->setChecked(autoSave);
        // Attached after the window is shown and the checkbox set, so only what the Open does to
        // the bar is logged.
        ProgressLog bar(w.parts.ProgressBar1);

        w.open(qpath(input));

        // QVERIFY2 prints every error text on failure, not just "false".
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        QCOMPARE(w.parts.Label[30]->text(), qpath(input));
        QCOMPARE(w.parts.Label[17]->text(), QStringLiteral("CREATOR"));
        QCOMPARE(w.parts.Label[50]->text(), QStringLiteral("p_na-2"));
        QCOMPARE(form.recording().beats.beat_count, beats);
        const fs::path csv = dir / "day one.csv";
        QCOMPARE(fs::exists(csv), autoSave);
        if (autoSave) {
            QCOMPARE(rr::testing::read_file(csv), expectedCsv(rr::tools::hrv_bytes(content)));
            // The bar keeps its maximum after hiding, so the beats / 1000 rule can be read back
            // here.
            QCOMPARE(w.parts.ProgressBar1->maximum(), beats / 1000);
        }
        QCOMPARE(bar.log, progress);
        QVERIFY(w.parts.ProgressBar1->isHidden());
        // The status bar shows menu hints only: no file name, no progress.
        QVERIFY(w.parts.StatusBar->currentMessage().isEmpty());
        // Two files with auto save (the .hrv and its .csv), one without: the export leaves no
        // temporary file beside them.
        QCOMPARE(file_names(dir.path()).size(), autoSave ? 2u : 1u);
    }

    // The toolbar button runs the same Open as the menu and replaces an existing CSV of the same
    // name without asking.
    void openFromSpeedButtonAndExistingCsvReplaced() {
        TempDir dir;
        const auto content = recordingContent(1200);
        const fs::path input = writeHrv(dir / "r.hrv", content);
        rr::testing::write_file(dir / "r.csv", "an older export");
        WindowUnderTest w;
        // The fake dialog answers from a queue, so the answer must be pushed before the click;
        // openRuns counts how often the dialog was shown.
        w.dialogs->openAnswers.push_back(qpath(input));
        w.parts.OpenBtn->click();
        QCOMPARE(w.dialogs->openRuns, 1);
        QVERIFY(w.errors.isEmpty());
        QCOMPARE(rr::testing::read_file(dir / "r.csv"), expectedCsv(rr::tools::hrv_bytes(content)));
    }

    // A recording only its owner may read gives exports only their owner may read, the
    // auto save beside it and a Save As elsewhere alike; a file replaced keeps its mode.
    void exportsAreNoMoreReadableThanTheRecording() {
        // 300 beats keeps the exports small.
        TempDir dir;
        const fs::path input = writeHrv(dir / "p.hrv", recordingContent(300));
        // Only the owner may read or write the recording.
        QCOMPARE(::chmod(input.c_str(), 0600), 0);
        fs::create_directory(dir / "out");
        rr::testing::write_file(dir / "out" / "kept.csv", "old");
        // A file that already exists is given a different mode than the recording, to check that
        // replacing it keeps the mode it had.
        QCOMPARE(::chmod((dir / "out" / "kept.csv").c_str(), 0644), 0);
        // With umask 022 a new file would come out 0644. Expecting 0600 below shows the mode
        // follows the recording and not the umask. The old mask is put back before any check can
        // return early.
        const mode_t mask = ::umask(022);
        WindowUnderTest w;
        w.open(qpath(input));
        w.saveAs(qpath(dir / "out" / "elsewhere.csv"));
        w.saveAs(qpath(dir / "out" / "kept.csv"));
        ::umask(mask);
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        // Returns the permission bits, or 0 when stat fails, so a missing file fails the
        // comparison instead of passing.
        const auto permissions = [](const fs::path& p) {
            struct stat st {};
            return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
        };
        // The auto save beside the recording takes the recording's 0600.
        QCOMPARE(permissions(dir / "p.csv"), 0600u);
        // A new file in another folder takes 0600 as well.
        QCOMPARE(permissions(dir / "out" / "elsewhere.csv"), 0600u);
        // The replaced file keeps 0644.
        QCOMPARE(permissions(dir / "out" / "kept.csv"), 0644u);
    }

    // The first Open runs with auto save off, so no CSV exists. Auto save is then turned on, so a
    // cancelled Open that still exported would leave a.csv and fail the file check.
    void cancelledOpenChangesNothing() {
        TempDir dir;
        const auto content = recordingContent(2500);
        const fs::path input = writeHrv(dir / "a.hrv", content);
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        w.parts.AutoSave->setChecked(false);
        w.open(qpath(input));
        const Shown before = Shown::of(w);
        QCOMPARE(before.beats, 2500);

        w.parts.AutoSave->setChecked(true);
        // An Open with no path must change no label, keep the beats, show no error and write
        // nothing.
        w.open(std::nullopt);
        QVERIFY(w.errors.isEmpty());
        QVERIFY(Shown::of(w) == before);
        // Only the recording is in the folder, so the cancelled Open wrote nothing.
        QCOMPARE(file_names(dir.path()), std::vector<std::string>{"a.hrv"});

        // A Save As after it writes the loaded file in full, beats included.
        w.saveAs(qpath(dir / "after cancel.csv"));
        QVERIFY(w.errors.isEmpty());
        QCOMPARE(rr::testing::read_file(dir / "after cancel.csv"),
                 expectedCsv(rr::tools::hrv_bytes(content)));
    }

    // With nothing loaded yet, a cancelled Open leaves the start values: the listed labels empty,
    // the counting labels "0" and Label 30 "****".
    void cancelledFirstOpenShowsStartValues() {
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        w.open(std::nullopt);
        QVERIFY(w.errors.isEmpty());
        for (int n : {15, 17, 18, 19, 20, 28, 48, 49, 50, 51, 52,
                      53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63}) {
            QCOMPARE(w.parts.Label[static_cast<std::size_t>(n)]->text(), QString());
        }
        for (int n : {16, 21, 22, 23, 24, 25, 26, 27}) {
            QCOMPARE(w.parts.Label[static_cast<std::size_t>(n)]->text(), QStringLiteral("0"));
        }
        QCOMPARE(w.parts.Label[30]->text(), QStringLiteral("****"));
    }

    // Each row is a path that cannot be read as a recording.
    void openFailuresChangeNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << QStringLiteral("missing");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
        QTest::newRow("empty name") << QStringLiteral("empty");
    }

    // After each failure the window must still show the recording loaded before, write nothing and
    // leave the bar untouched.
    void openFailuresChangeNothing() {
        QFETCH(QString, kind);
        TempDir dir;
        const fs::path loaded = writeHrv(dir / "loaded.hrv", recordingContent(1500));
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        showAndWait(form);
        // The recording is loaded with auto save off, then auto save is turned on, so a failed
        // Open that went on to export would leave a CSV that the last check catches.
        w.parts.AutoSave->setChecked(false);
        w.open(qpath(loaded));
        w.parts.AutoSave->setChecked(true);
        const Shown before = Shown::of(w);

        fs::path bad;
        QString expected;
        if (kind == QLatin1String("missing")) {
            bad = dir / "not there.hrv";
            expected = failed(kOpenFailed, qpath(bad), systemReason(ENOENT));
        } else if (kind == QLatin1String("folder")) {
            bad = dir / "folder.hrv";
            fs::create_directory(bad);
            expected = failed(kOpenFailed, qpath(bad), u8(kNotRegular));
        } else if (kind == QLatin1String("fifo")) {
            // Opening a FIFO for reading would wait for a writer: the window must not hang.
            bad = dir / "pipe.hrv";
            QCOMPARE(::mkfifo(bad.c_str(), 0600), 0);
            expected = failed(kOpenFailed, qpath(bad), u8(kNotRegular));
        } else {
            // For "empty" the path stays default-constructed, so the name passed is empty and the
            // expected path line is empty too.
            expected = failed(kOpenFailed, QString(), systemReason(ENOENT));
        }
        // Attached only now, so an empty log means the failed Open never started an export.
        ProgressLog bar(w.parts.ProgressBar1);
        w.open(qpath(bad));

        QCOMPARE(w.errors, QStringList{expected});
        QVERIFY(Shown::of(w) == before);  // Label30 still names the loaded file
        QCOMPARE(w.parts.Label[30]->text(), qpath(loaded));
        QVERIFY(bar.log.isEmpty());
        QVERIFY(!fs::exists(dir / "not there.csv") && !fs::exists(dir / "folder.csv") &&
                !fs::exists(dir / "pipe.csv"));
    }

    // ---- What the read found ----

    void openTellsWhatTheReadFound_data() {
        using rr::tools::HrvContent;
        // The raw file bytes, written as they are, so damaged files can be built as well as whole
        // ones.
        QTest::addColumn<QByteArray>("bytes");
        // The findings expected in the warning box, in order. An empty list means no box.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("asked");  // whether the auto save was asked about first
        // Serialises the test recording description into .hrv bytes.
        const auto bytes = [](const HrvContent& c) {
            return QByteArray::fromStdString(rr::tools::hrv_bytes(c));
        };
        const HrvContent whole = recordingContent(300);

        HrvContent most = recordingContent(0);
        // Exactly MAX_BEATS beat words. The row name gives that limit as 200000, and at the limit
        // no warning is expected.
        most.words.assign(rr::recording::MAX_BEATS, rr::tools::beat_word(100, 0));
        // Two beats past the limit: the box reports 200002 beats, and both the read and the CSV
        // keep the first 200000.
        HrvContent tooMany = most;
        tooMany.words.push_back(rr::tools::beat_word(500, 0));
        tooMany.words.push_back(rr::tools::beat_word(500, 0));

        HrvContent noEnd = recordingContent(300);
        noEnd.heading_size = 700;  // the patient block (91..689) lies before the beats
        noEnd.patient_info_offset = 91;
        // No end mark, so the read runs to the end of the file and reports it.
        noEnd.end_mark = false;

        QByteArray patientCut = bytes(whole);
        // The cut falls 100 bytes into the patient block, and the expected finding names the
        // block's offset through %1.
        const int patientAt = rr::tools::default_patient_offset(whole);
        patientCut.truncate(patientAt + 100);

        HrvContent pastEnd = recordingContent(300);
        // The offset points past the end of the file and no block is written, so the read finds no
        // patient information there.
        pastEnd.patient_info_offset = 1000000;
        pastEnd.patient_block = false;

        HrvContent negative = recordingContent(300);
        // A negative offset is reported as such, not read.
        negative.patient_info_offset = -5;
        negative.patient_block = false;

        HrvContent beforeFile = recordingContent(0);
        // A negative heading size would put the first beat before the start of the file, so no
        // beats are read.
        beforeFile.heading_size = -100;
        beforeFile.end_mark = false;

        HrvContent noBeat = recordingContent(0);  // a stream without a beat or an end mark
        noBeat.end_mark = false;
        noBeat.patient_block = false;  // which the stream would otherwise read as beats
        noBeat.patient_info_offset = 1000000;
        HrvContent endMarkOnly = recordingContent(0);
        HrvContent fineCalibration = recordingContent(300);
        // 0.1 ms and 100 ms per unit are accepted without a finding. 0.09, 100.5 and NaN each give
        // the "not R-R data" line and the question before the auto save, so both ends of the
        // accepted range are inside it.
        fineCalibration.ms_per_rr_unit = 0.1f;
        HrvContent coarseCalibration = recordingContent(300);
        coarseCalibration.ms_per_rr_unit = 100.0f;
        HrvContent tooFine = recordingContent(300);
        tooFine.ms_per_rr_unit = 0.09f;
        HrvContent tooCoarse = recordingContent(300);
        tooCoarse.ms_per_rr_unit = 100.5f;
        HrvContent notANumber = recordingContent(300);
        notANumber.ms_per_rr_unit = std::numeric_limits<float>::quiet_NaN();

        const QString noEndMark =
            u8("R-Rﾃﾞｰﾀの終了ﾏｰｸがなく、ﾌｧｲﾙが途中で切れているようです。"
               "CSVにはﾌｧｲﾙの終わりまでにある心拍だけが入ります。");
        const QString notRr =
            u8("R-Rﾃﾞｰﾀのﾌｧｲﾙではないようです。表示している値は意味をなさないかもしれません。");

        // A whole file gives no box and no question.
        QTest::newRow("whole file") << bytes(whole) << QStringList{} << false;
        QTest::newRow("exactly 200000 beats") << bytes(most) << QStringList{} << false;
        QTest::newRow("more than 200000 beats")
            << bytes(tooMany)
            << QStringList{u8("記録は200002拍(43:24:18)あります。"
                              "読み込んだのは最初の200000拍(43:24:10)だけで、"
                              "CSVにもそれだけが入ります。"
                              "すべての心拍はhrv2csv --all-beatsで変換できます。")}
            << false;
        // An empty file is read as a recording without beats. It gives two findings and the
        // question, because its zero calibration is outside the accepted range.
        QTest::newRow("empty file")
            << QByteArray()
            << QStringList{notRr, u8("ﾌｧｲﾙが空です。心拍のない記録として読み込みました。"
                                     "CSVに心拍の行はありません。")}
            << true;
        // Cut at 50 bytes, inside the header: the missing header fields read as 0, which puts the
        // calibration out of range, so "not R-R data" comes first, then the header, the end mark
        // and the patient block at offset 0.
        QTest::newRow("header cut")
            << bytes(whole).left(50)
            << QStringList{notRr,
                           u8("ﾍｯﾀﾞｰの途中でﾌｧｲﾙが終わっています。"
                              "欠けた項目は0として読み込みました。"),
                           noEndMark,
                           u8("患者情報(位置0)の途中でﾌｧｲﾙが終わっています。"
                              "欠けた項目は空になります。")}
            << true;
        // The patient block lies before the beats here, so only the missing end mark is reported.
        QTest::newRow("no end mark") << bytes(noEnd) << QStringList{noEndMark} << false;
        QTest::newRow("no beat and no end mark")
            << bytes(noBeat)
            << QStringList{notRr, noEndMark,
                           u8("患者情報の位置(1000000)がﾌｧｲﾙの終わり以降なので、"
                              "患者情報はありません。患者情報の項目は空になります。")}
            << true;
        QTest::newRow("an end mark and no beat") << bytes(endMarkOnly) << QStringList{} << false;
        QTest::newRow("calibration 0.1 ms") << bytes(fineCalibration) << QStringList{} << false;
        QTest::newRow("calibration 100 ms") << bytes(coarseCalibration) << QStringList{} << false;
        QTest::newRow("calibration 0.09 ms") << bytes(tooFine) << QStringList{notRr} << true;
        QTest::newRow("calibration 100.5 ms") << bytes(tooCoarse) << QStringList{notRr} << true;
        QTest::newRow("calibration NaN") << bytes(notANumber) << QStringList{notRr} << true;
        // A text file gives no exact list of findings: the test only checks that one box with the
        // "not R-R data" line appears and that the question is asked.
        QTest::newRow("a text file")
            << QByteArray("time,rr\r\n0.000,812\r\n0.812,790\r\n") << QStringList{} << true;
        // Asked is false: the header and calibration are whole, so only the patient block is
        // reported.
        QTest::newRow("patient block cut")
            << patientCut
            << QStringList{u8("患者情報(位置%1)の途中でﾌｧｲﾙが終わっています。"
                              "欠けた項目は空になります。")
                               .arg(patientAt)}
            << false;
        QTest::newRow("patient block past the end")
            << bytes(pastEnd)
            << QStringList{u8("患者情報の位置(1000000)がﾌｧｲﾙの終わり以降なので、"
                              "患者情報はありません。患者情報の項目は空になります。")}
            << false;
        QTest::newRow("negative patient offset")
            << bytes(negative)
            << QStringList{u8("患者情報の位置(-5)が負の値なので、患者情報はありません。"
                              "患者情報の項目は空になります。")}
            << false;
        QTest::newRow("beats before the file")
            << bytes(beforeFile)
            << QStringList{notRr, u8("size of heading block (-100) ではR-Rﾃﾞｰﾀの始まりが"
                                     "ﾌｧｲﾙの先頭より前になります。心拍は読み込まず、"
                                     "CSVに心拍の行はありません。")}
            << true;
    }

    // Every row goes through a real file on disk and a full Open with auto save on.
    void openTellsWhatTheReadFound() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QFETCH(bool, asked);
        TempDir dir;
        const fs::path input = dir / "rec.hrv";
        rr::testing::write_file(input, bytes.toStdString());
        WindowUnderTest w;
        // The question, when it comes, is answered yes, so every row ends with a CSV to compare.
        w.answer = true;

        w.open(qpath(input));

        // One box with every line, or none at all.
        if (!asked || !lines.isEmpty()) {
            const QStringList boxes =
                lines.isEmpty() ? QStringList{} : QStringList{warningBox(qpath(input), lines)};
            QCOMPARE(w.warningBoxes, boxes);
        } else {
            QCOMPARE(w.warningBoxes.size(), 1);
            QVERIFY(w.warningBoxes.front().contains(
                lines.value(0, u8("R-Rﾃﾞｰﾀのﾌｧｲﾙではないようです"))));
        }
        // The question comes exactly for the rows marked asked, and never otherwise.
        QCOMPARE(w.questions.size(), asked ? 1 : 0);
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        // The file was read and converted all the same.
        QCOMPARE(w.parts.Label[30]->text(), qpath(input));
        // Whatever the findings, the CSV is what the writer makes of the same bytes.
        QCOMPARE(rr::testing::read_file(dir / "rec.csv"), expectedCsv(bytes.toStdString()));
    }

    void noiseIsNotConvertedWithoutAWord() {
        // A megabyte that is no recording at all (a wrong file chosen) still reads as one, and
        // its CSV is written as for any file; the box must say that it is not what a
        // recording should be.
        std::mt19937 noise(20240611);
        std::string bytes(1 << 20, '\0');
        for (char& c : bytes) {
            // Only the low 8 bits of each 32-bit draw are used.
            c = static_cast<char>(noise() & 0xFF);
        }
        TempDir dir;
        const fs::path input = dir / "noise.hrv";
        rr::testing::write_file(input, bytes);
        WindowUnderTest w;
        w.answer = true;
        w.open(qpath(input));
        QCOMPARE(w.warningBoxes.size(), 1);
        const QStringList lines = w.warningBoxes.front().split('\n');
        QVERIFY(lines.size() > 2);
        QCOMPARE(lines[1], qpath(input));
        for (const QString& line : lines.mid(2)) {
            // Every finding is a whole sentence ending in the Japanese full stop, whichever checks
            // fired for this noise.
            QVERIFY2(line.endsWith(u8("。")), qPrintable(line));
        }
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        QCOMPARE(rr::testing::read_file(dir / "noise.csv"), expectedCsv(bytes));
    }

    void autoSaveOfAnUnlikelyFileWaitsForAYes() {
        // Opening data.txt by mistake would replace the data.csv beside it with the text's
        // bytes read as a recording: the CSV is written only after a yes.
        TempDir dir;
        const fs::path input = dir / "data.txt";
        const fs::path csv = dir / "data.csv";
        const std::string text = "time,rr\r\n0.000,812\r\n0.812,790\r\n";
        rr::testing::write_file(input, text);
        // An unrelated table with the CSV's name, to see whether the auto save replaces it.
        rr::testing::write_file(csv, "the user's own table\n");
        WindowUnderTest w;

        // w.answer is left as the fixture sets it; the unchanged data.csv below shows that this
        // first question was declined.
        w.open(qpath(input));
        QCOMPARE(w.warningBoxes.size(), 1);
        QVERIFY(w.warningBoxes.front().contains(u8("R-Rﾃﾞｰﾀのﾌｧｲﾙではないようです。")));
        QCOMPARE(w.questions.size(), 1);
        // The question names the CSV it would replace.
        QVERIFY(w.questions.front().contains(qpath(csv)));
        QCOMPARE(rr::testing::read_file(csv), std::string("the user's own table\n"));
        QVERIFY(w.errors.isEmpty());
        // Read all the same: the fields show what the bytes give.
        QCOMPARE(w.parts.Label[30]->text(), qpath(input));

        // Answering yes to the same Open replaces the table with the converted text.
        w.answer = true;
        w.open(qpath(input));
        // The second Open asks again: an earlier answer is not remembered.
        QCOMPARE(w.questions.size(), 2);
        QCOMPARE(rr::testing::read_file(csv), expectedCsv(text));
    }

    // The order is checked for both ways into Open.
    void warningBoxComesBetweenShowingAndAutoSave_data() {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("open dialog") << false;
        QTest::newRow("dropped file") << true;
    }

    void warningBoxComesBetweenShowingAndAutoSave() {
        QFETCH(bool, dropped);
        TempDir dir;
        auto content = recordingContent(2500);
        content.creator_name = "CUTOFF";
        // The patient block before the beats and no end mark, so exactly one finding, while 2500
        // beats still give a visible progress run.
        content.heading_size = 700;
        content.patient_info_offset = 91;
        content.end_mark = false;
        const fs::path input = writeHrv(dir / "cut.hrv", content);
        const fs::path csv = dir / "cut.csv";
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        showAndWait(form);
        ProgressLog bar(w.parts.ProgressBar1);
        // The box callback writes into the bar's log, so one list shows the box against the
        // progress. From inside it the test checks that the recording is already shown and that
        // the CSV is not yet written.
        form.setWarningBox([&](QWidget* parent, const QString& text) {
            QCOMPARE(parent, &form);
            // The number of findings is the line count less the heading and the path: one finding
            // gives 3 lines and logs "warnings: 1".
            bar.log << QStringLiteral("warnings: %1").arg(text.split('\n').size() - 2);
            // The recording is on the window already; its CSV is not written yet.
            QCOMPARE(w.parts.Label[30]->text(), qpath(input));
            QCOMPARE(w.parts.Label[17]->text(), QStringLiteral("CUTOFF"));
            QVERIFY(!fs::exists(csv));
        });

        if (dropped) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(qpath(input))});
            // A dropped file is opened after the drop event returns, so the test waits with
            // QTRY_VERIFY until the CSV appears.
            QVERIFY(rr::testing::dropOnto(form, mime));
            QTRY_VERIFY(fs::exists(csv));
        } else {
            w.open(qpath(input));
        }

        // The box comes first, then the whole progress run: show at 0, positions 1 and 2 while
        // visible, hide.
        QCOMPARE(bar.log,
                 (QStringList{"warnings: 1", "show max 2 at 0", "1 visible", "2 visible", "hide"}));
        QCOMPARE(rr::testing::read_file(csv), expectedCsv(rr::tools::hrv_bytes(content)));
        QVERIFY(w.errors.isEmpty());
    }

    void warningsBelongToTheReadThatFoundThem() {
        // A box tells about the file just read: never again for a cancelled or failed Open,
        // and not for the whole file read after it.
        TempDir dir;
        auto cut = recordingContent(300);
        cut.patient_info_offset = -5;
        cut.patient_block = false;
        const fs::path cutFile = writeHrv(dir / "cut.hrv", cut);
        const fs::path wholeFile = writeHrv(dir / "whole.hrv", recordingContent(300));
        WindowUnderTest w;

        // A negative patient offset gives one box.
        w.open(qpath(cutFile));
        QCOMPARE(w.warningBoxes.size(), 1);
        // A cancelled Open and a missing file add no box: the first adds nothing, the second only
        // an error.
        w.open(std::nullopt);
        QCOMPARE(w.warningBoxes.size(), 1);
        w.open(qpath(dir / "missing.hrv"));
        QCOMPARE(w.errors.size(), 1);
        QCOMPARE(w.warningBoxes.size(), 1);
        // A whole file read after them gives no box, so no finding carries over to a later read.
        w.open(qpath(wholeFile));
        QCOMPARE(w.warningBoxes.size(), 1);
        QCOMPARE(w.errors.size(), 1);
    }

    void warningsWithAutoSaveOff() {
        // Without auto save the box still comes, and nothing is written.
        TempDir dir;
        auto content = recordingContent(300);
        content.patient_info_offset = 1000000;
        content.patient_block = false;
        // The patient offset lies past the end and no block is written, so one finding.
        const fs::path input = writeHrv(dir / "far.hrv", content);
        WindowUnderTest w;
        w.parts.AutoSave->setChecked(false);
        w.open(qpath(input));
        QCOMPARE(w.warningBoxes.size(), 1);
        // The box still came, and only the recording is in the folder.
        QCOMPARE(file_names(dir.path()), std::vector<std::string>{"far.hrv"});
    }

    void realWarningBox() {
        TempDir dir;
        auto content = recordingContent(300);
        content.patient_info_offset = -5;
        content.patient_block = false;
        const std::string bytes = rr::tools::hrv_bytes(content);
        // Cut inside the header: four lines in one box, the first that the file does not look
        // like an R-R data file (its calibration is in the missing part), then the question
        // before the auto save, No by default.
        const fs::path input = dir / "cut.hrv";
        // The first 50 bytes only, cut inside the header.
        rr::testing::write_file(input, bytes.substr(0, 50));
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        // The window's real box functions replace the recording fakes, so actual modal boxes
        // appear.
        form.setWarningBox(&rr::ui::showWarningBox);
        form.setQuestionBox(&rr::ui::showQuestionBox);
        showAndWait(form);
        bool seen = false;
        bool asked = false;
        bool csvBeforeOk = true;
        // A modal box blocks inside w.open, so a timer firing every 10 ms looks at the top-level
        // widgets, checks each visible box and answers it.
        QTimer poll;
        poll.callOnTimeout([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (box == nullptr || !box->isVisible()) {
                    continue;
                }
                QCOMPARE(box->windowTitle().toUtf8(), QByteArray("Velmo君のBrindorコンバーター"));
                QCOMPARE(box->textFormat(), Qt::PlainText);
                QVERIFY(box->isModal());
                // Stays true only while the CSV exists each time a box is visible. False at the
                // end means the CSV did not exist while at least one box was showing.
                csvBeforeOk = csvBeforeOk && fs::exists(dir / "cut.csv");
                // The flag makes sure the question is answered once, even if the box is still
                // visible on the next tick.
                if (box->icon() == QMessageBox::Question && !asked) {
                    asked = true;
                    QVERIFY(box->text().endsWith(QLatin1Char('\n') + qpath(dir / "cut.csv")));
                    QVERIFY(box->defaultButton() ==
                            qobject_cast<QPushButton*>(box->button(QMessageBox::No)));
                    box->button(QMessageBox::Yes)->click();
                    continue;
                }
                if (box->icon() != QMessageBox::Warning || seen) {
                    continue;
                }
                seen = true;
                const QStringList lines = box->text().split('\n');
                // The heading, the path and four findings.
                QCOMPARE(lines.size(), 6);
                QCOMPARE(lines[0], u8("ﾌｧｲﾙを開きました。次の点に注意してください。"));
                QCOMPARE(lines[1], qpath(input));
                QVERIFY(lines[2].startsWith(u8("R-Rﾃﾞｰﾀのﾌｧｲﾙではないようです。")));
                QCOMPARE(lines[3], u8("ﾍｯﾀﾞｰの途中でﾌｧｲﾙが終わっています。"
                                      "欠けた項目は0として読み込みました。"));
                QVERIFY(lines[4].startsWith(u8("R-Rﾃﾞｰﾀの終了ﾏｰｸがなく")));
                QVERIFY(lines[5].startsWith(u8("患者情報(位置0)の途中で")));
                // The warning box has OK as its only button.
                QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
                box->button(QMessageBox::Ok)->click();
            }
        });
        // Started just before the Open whose boxes it answers.
        poll.start(10);
        // Whatever happens, no modal box is left to hang the run.
        QTimer watchdog;
        // If any check above fails and leaves a box open, this closes the modal widget after 10 s
        // so w.open can return.
        watchdog.setSingleShot(true);
        watchdog.callOnTimeout([] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            }
        });
        watchdog.start(10000);

        // Returns only once both boxes are answered.
        w.open(qpath(input));

        QVERIFY(seen);
        QVERIFY(asked);
        // Both the warning and the question appeared before the CSV existed.
        QVERIFY(!csvBeforeOk);
        // The auto save ran once the question was answered yes.
        QCOMPARE(rr::testing::read_file(dir / "cut.csv"), expectedCsv(bytes.substr(0, 50)));
        QVERIFY(w.errors.isEmpty());
    }

    // ---- Auto save and Save As failures ----

    void autoSaveNeverReplacesItsInput_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("input named .csv") << QStringLiteral("csv");
        QTest::newRow("hard link") << QStringLiteral("hardlink");
        QTest::newRow("symbolic link") << QStringLiteral("symlink");
    }

    // Each row makes the auto save target resolve to the .hrv that was read, by its own name or
    // through a link.
    void autoSaveNeverReplacesItsInput() {
        QFETCH(QString, kind);
        TempDir dir;
        const auto content = recordingContent(300);
        const std::string bytes = rr::tools::hrv_bytes(content);
        fs::path input;
        if (kind == QLatin1String("csv")) {
            // The recording itself ends in .csv, so the auto save name is the input's own name.
            input = writeHrv(dir / "export.csv", content);
        } else {
            input = writeHrv(dir / "rec.hrv", content);
            if (kind == QLatin1String("hardlink")) {
                // A second name for the same file.
                fs::create_hard_link(input, dir / "rec.csv");
            } else {
                // The link target is relative, so it resolves inside dir.
                fs::create_symlink("rec.hrv", dir / "rec.csv");
            }
        }
        // The "csv" row targets the input itself; the others target rec.csv.
        const fs::path target = kind == QLatin1String("csv") ? input : dir / "rec.csv";
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        ProgressLog bar(w.parts.ProgressBar1);
        w.open(qpath(input));

        // The auto save is refused with the path it would have written.
        QCOMPARE(w.errors, QStringList{failed(kAutoSaveFailed, qpath(target), u8(kOntoInput))});
        // Both names still hold the recording's bytes.
        QCOMPARE(rr::testing::read_file(input), bytes);
        QCOMPARE(rr::testing::read_file(target), bytes);
        // The file itself was read and is shown.
        QCOMPARE(form.recording().beats.beat_count, 300);
        QCOMPARE(w.parts.Label[30]->text(), qpath(input));
        // The refusal comes before any export starts, so the bar is never shown.
        QVERIFY(bar.log.isEmpty());
    }

    void invalidOperationLeavesExistingFile() {
        // A signalling NaN as ms per unit makes the first interval an invalid operation.
        TempDir dir;
        auto content = recordingContent(2500);
        // 0x7FA00000 as a float is a signalling NaN.
        content.ms_per_rr_unit = std::bit_cast<float>(0x7FA00000u);
        const fs::path input = writeHrv(dir / "nan.hrv", content);
        // Existing files the two failing exports would replace.
        rr::testing::write_file(dir / "nan.csv", "OLD");
        rr::testing::write_file(dir / "saved.csv", "OLDER");
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        showAndWait(form);
        ProgressLog bar(w.parts.ProgressBar1);
        // Such a calibration is no recorder's: the auto save is asked about first.
        w.answer = true;

        w.open(qpath(input));
        // The question is answered yes, so the auto save runs and fails.
        QCOMPARE(w.questions.size(), 1);
        // The design's own text, with its own stop, for the auto save and Save As alike.
        const QString invalid = QString::fromUtf8("無効な浮動小数点操作.");
        // Only one text, not the path and reason form that failed() builds.
        QCOMPARE(w.errors, QStringList{invalid});
        // The failed auto save leaves the old CSV as it was.
        QCOMPARE(rr::testing::read_file(dir / "nan.csv"), std::string("OLD"));
        // Shown with maximum 2 for 2500 beats, then hidden with no position, because the failure
        // comes at the first interval.
        QCOMPARE(bar.log, (QStringList{"show max 2 at 0", "hide"}));
        // The calibration label shows the value as "NAN".
        QCOMPARE(w.parts.Label[22]->text(), QStringLiteral("NAN"));

        w.saveAs(qpath(dir / "saved.csv"));
        // Save As fails the same way with the same text.
        QCOMPARE(w.errors, (QStringList{invalid, invalid}));
        QCOMPARE(rr::testing::read_file(dir / "saved.csv"), std::string("OLDER"));
        QVERIFY(w.parts.ProgressBar1->isHidden());
        // No temporary file left behind.
        QCOMPARE(file_names(dir.path()),
                 (std::vector<std::string>{"nan.csv", "nan.hrv", "saved.csv"}));
    }

    // Each row pairs a target with the errno expected in the reason line.
    void saveAsFailuresReportPathAndReason_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("missing folder") << QStringLiteral("missing folder") << ENOENT;
        QTest::newRow("parent is a file") << QStringLiteral("parent is a file") << ENOTDIR;
        QTest::newRow("disk full") << QStringLiteral("disk full") << ENOSPC;
    }

    void saveAsFailuresReportPathAndReason() {
        QFETCH(QString, kind);
        QFETCH(int, error);
        TempDir dir;
        fs::path target;
        if (kind == QLatin1String("missing folder")) {
            target = dir / "no such folder" / "out.csv";
        } else if (kind == QLatin1String("parent is a file")) {
            rr::testing::write_file(dir / "plain", "x");
            target = dir / "plain" / "out.csv";
        } else {
            // /dev/full is a Linux device on which every write fails with ENOSPC.
            if (!fs::exists("/dev/full")) {
                QSKIP("no /dev/full on this system");
            }
            // The target is the device itself, so nothing is created in dir.
            target = "/dev/full";
        }
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        w.saveAs(std::nullopt);  // a cancelled Save As does nothing
        QVERIFY(w.errors.isEmpty());
        // Nothing is loaded, so the export of an empty recording is what fails.
        w.saveAs(qpath(target));
        QCOMPARE(w.errors, QStringList{failed(kSaveAsFailed, qpath(target), systemReason(error))});
        // Not remembered: the next Save As does not start where nothing could be written.
        QCOMPARE(w.dialogs->savedPaths, QStringList{});
        QVERIFY(w.parts.ProgressBar1->isHidden());
        // Only "plain" is left in the "parent is a file" row; the other rows leave dir empty.
        QCOMPARE(file_names(dir.path()).size(),
                 kind == QLatin1String("parent is a file") ? 1u : 0u);
    }

    void saveAsNeverWritesTheLoadedRecording_data() {
        QTest::addColumn<QString>("shape");
        QTest::newRow("same path") << QStringLiteral("same path");
        QTest::newRow("symbolic link") << QStringLiteral("symlink");
        QTest::newRow("hard link") << QStringLiteral("hardlink");
        QTest::newRow("dot-dot spelling") << QStringLiteral("dotdot");
        QTest::newRow("through a linked folder") << QStringLiteral("folder link");
        QTest::newRow("opened by a link, saved by its name") << QStringLiteral("opened by link");
        QTest::newRow("after a failed open") << QStringLiteral("failed open");
    }

    void saveAsNeverWritesTheLoadedRecording() {
        // Save As replaces what it is given without asking, but never the recording that is
        // loaded: it may be the only copy there is.
        QFETCH(QString, shape);
        TempDir dir;
        fs::create_directory(dir / "sub");
        const auto content = recordingContent(1500);
        const std::string bytes = rr::tools::hrv_bytes(content);
        const fs::path input = writeHrv(dir / "rec.hrv", content);
        WindowUnderTest w;
        w.parts.AutoSave->setChecked(false);
        fs::path opened = input;
        // Stays the input for "same path", "failed open" and "opened by link", so those rows save
        // onto the recording's own name.
        fs::path target = input;
        if (shape == QLatin1String("symlink")) {
            fs::create_symlink("rec.hrv", dir / "link.csv");
            target = dir / "link.csv";
        } else if (shape == QLatin1String("hardlink")) {
            fs::create_hard_link(input, dir / "hard.csv");
            target = dir / "hard.csv";
        } else if (shape == QLatin1String("dotdot")) {
            // The same file spelled through sub and back up.
            target = dir / "sub" / ".." / "rec.hrv";
        } else if (shape == QLatin1String("folder link")) {
            // sub/up links to dir itself, so sub/up/rec.hrv is the recording.
            fs::create_directory_symlink(dir.path(), dir / "sub" / "up");
            target = dir / "sub" / "up" / "rec.hrv";
        } else if (shape == QLatin1String("opened by link")) {
            fs::create_symlink("rec.hrv", dir / "alias.hrv");
            // Opened through alias.hrv, then saved under rec.hrv, the name the link points to.
            opened = dir / "alias.hrv";
        }
        w.open(qpath(opened));
        QCOMPARE(w.form->recording().beats.beat_count, 1500);
        if (shape == QLatin1String("failed open")) {
            // The failed read leaves the recording loaded, and with it its protection.
            w.open(qpath(dir / "missing.hrv"));
            QCOMPARE(w.errors.size(), 1);
            // Cleared so the comparison below sees only the Save As error.
            w.errors.clear();
        }
        // Taken before the Save As, so any file it creates or removes shows up.
        const std::vector<std::string> names = file_names(dir.path());

        w.saveAs(qpath(target));

        QCOMPARE(w.errors, QStringList{failed(kSaveAsFailed, qpath(target), u8(kOntoInput))});
        QCOMPARE(rr::testing::read_file(input), bytes);
        QCOMPARE(rr::testing::read_file(target), bytes);
        QCOMPARE(file_names(dir.path()), names);  // no temporary file left behind
        // sub holds only the "up" link in its row, and nothing in the others.
        QCOMPARE(file_names(dir / "sub"), shape == QLatin1String("folder link")
                                              ? std::vector<std::string>{"up"}
                                              : std::vector<std::string>{});
        if (shape == QLatin1String("symlink")) {
            // The link is still a link and was not replaced by a file.
            QVERIFY(fs::is_symlink(target));
        }
        QVERIFY(w.parts.ProgressBar1->isHidden());
        // The recording is still loaded, and any other name takes its CSV.
        w.saveAs(qpath(dir / "sub" / "other.csv"));
        QCOMPARE(w.errors.size(), 1);
        QCOMPARE(rr::testing::read_file(dir / "sub" / "other.csv"), expectedCsv(bytes));
    }

    void saveAsReplacesAnyOtherFileWithoutAsking_data() {
        QTest::addColumn<QString>("shape");
        QTest::newRow("an older export") << QStringLiteral("older export");
        QTest::newRow("a copy of the recording") << QStringLiteral("copy");
        QTest::newRow("the recording loaded before") << QStringLiteral("earlier recording");
        QTest::newRow("a link to another file") << QStringLiteral("link to other");
    }

    void saveAsReplacesAnyOtherFileWithoutAsking() {
        QFETCH(QString, shape);
        TempDir dir;
        const auto content = recordingContent(700);
        const std::string bytes = rr::tools::hrv_bytes(content);
        const fs::path input = writeHrv(dir / "rec.hrv", content);
        WindowUnderTest w;
        w.parts.AutoSave->setChecked(false);
        fs::path target;
        fs::path written;  // where the CSV lands
        if (shape == QLatin1String("older export")) {
            // An older export of the same name is replaced.
            target = written = dir / "rec.csv";
            rr::testing::write_file(target, "an older export");
        } else if (shape == QLatin1String("copy")) {
            // Same bytes, another file: only the file that was read is protected.
            target = written = dir / "copy.hrv";
            rr::testing::write_file(target, bytes);
        } else if (shape == QLatin1String("earlier recording")) {
            // Loaded first, then replaced as the loaded recording by the Open below, so it is no
            // longer protected.
            target = written = writeHrv(dir / "earlier.hrv", recordingContent(20));
            w.open(qpath(target));
        } else {
            written = dir / "old.csv";
            rr::testing::write_file(written, "old");
            // The CSV goes through the link into old.csv, and the link stays a link.
            fs::create_symlink("old.csv", dir / "link.csv");
            target = dir / "link.csv";
        }
        w.open(qpath(input));

        w.saveAs(qpath(target));

        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
        // The file at the written path holds the CSV, and the recording read is unchanged.
        QCOMPARE(rr::testing::read_file(written), expectedCsv(bytes));
        QCOMPARE(rr::testing::read_file(input), bytes);
        if (shape == QLatin1String("link to other")) {
            QVERIFY(fs::is_symlink(target));
        }
    }

    void saveAsOntoTheRecordingInARealErrorBox() {
        TempDir dir;
        // 50 beats is enough: the refusal comes before any export.
        const std::string bytes = rr::tools::hrv_bytes(recordingContent(50));
        const fs::path input = dir / "rec.hrv";
        rr::testing::write_file(input, bytes);
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        w.parts.AutoSave->setChecked(false);
        w.open(qpath(input));
        // The real error box, set after the Open, so only the Save As reaches it.
        form.setErrorBox(&rr::ui::showErrorBox);
        showAndWait(form);
        bool seen = false;
        // Called when a modal widget appears: it checks that the widget is the critical error box,
        // checks its text and presses OK, so saveAs can return.
        rr::testing::whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            seen = true;
            QCOMPARE(box->windowTitle().toUtf8(), QByteArray("Velmo君のBrindorコンバーター"));
            QCOMPARE(box->icon(), QMessageBox::Critical);
            // The Japanese reason ends in a Japanese full stop.
            QCOMPARE(box->text(), failed(kSaveAsFailed, qpath(input), u8(kOntoInput)) + u8("。"));
            box->button(QMessageBox::Ok)->click();
        });
        w.saveAs(qpath(input));
        QVERIFY(seen);
        QCOMPARE(rr::testing::read_file(input), bytes);
        // The refusal leaves only the recording in the folder.
        QCOMPARE(file_names(dir.path()), std::vector<std::string>{"rec.hrv"});
    }

    void exportPastTheFileSizeLimitFails_data() {
        QTest::addColumn<bool>("autoSave");
        QTest::newRow("Save As") << false;
        QTest::newRow("auto save") << true;
    }

    void exportPastTheFileSizeLimitFails() {
        // Under a file-size limit (ulimit -f) the CSV cannot be written whole. As brindor1's
        // main sets the process up, the write fails with "File too large" and the window says
        // so, instead of the signal ending the program with the user's work.
        QFETCH(bool, autoSave);
        TempDir dir;
        const fs::path input = writeHrv(dir / "big.hrv", recordingContent(20000));
        const fs::path target = dir / "big.csv";
        rr::testing::write_file(target, "an older export");
        // A 64 KiB soft limit on file size for this process.
        constexpr rlim_t kLimit = 64 * 1024;  // the CSV of 20000 beats is several times that
        struct rlimit saved {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // The soft limit may not be raised above the hard one, so the test cannot run when the
        // hard limit is lower.
        if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < kLimit) {
            QSKIP("the hard file-size limit is below the test's");
        }
        // install_process_guards changes how these four signals are handled for the whole test
        // process; the old handlers are saved here and put back after the export.
        struct sigaction savedSignals[4]{};
        const int guarded[4] = {SIGXFSZ, SIGINT, SIGTERM, SIGHUP};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(::sigaction(guarded[i], nullptr, &savedSignals[i]), 0);
        }
        rr::fileio::install_process_guards();
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        w.parts.AutoSave->setChecked(autoSave);
        {
            // The limit is lifted again however the export ends.
            struct rlimit limited = saved;
            limited.rlim_cur = kLimit;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
            // The deleter puts the saved limit back when the scope ends, even if a check returns
            // early. It points at the local saved value and frees nothing.
            const auto restore =
                std::unique_ptr<const struct rlimit, void (*)(const struct rlimit*)>(
                    &saved, [](const struct rlimit* r) { ::setrlimit(RLIMIT_FSIZE, r); });
            w.open(qpath(input));
            if (!autoSave) {
                w.saveAs(qpath(target));
            }
        }
        // The four saved handlers go back before the checks, so a failure below does not leave the
        // guards in place.
        for (int i = 0; i < 4; ++i) {
            ::sigaction(guarded[i], &savedSignals[i], nullptr);
        }

        // The reason is strerror(EFBIG), under the action of whichever export ran.
        QCOMPARE(w.errors, QStringList{failed(autoSave ? kAutoSaveFailed : kSaveAsFailed,
                                              qpath(target), systemReason(EFBIG))});
        // The older export survives a write that could not finish.
        QCOMPARE(rr::testing::read_file(target), std::string("an older export"));
        // Only the two files remain: no partly written temporary.
        QCOMPARE(file_names(dir.path()), (std::vector<std::string>{"big.csv", "big.hrv"}));
        QVERIFY(w.parts.ProgressBar1->isHidden());
        // With the limit lifted the same export goes through.
        w.saveAs(qpath(target));
        QCOMPARE(w.errors.size(), 1);
        QCOMPARE(rr::testing::read_file(target),
                 expectedCsv(rr::tools::hrv_bytes(recordingContent(20000))));
    }

    void saveAsOntoFifoRefused() {
        // Writing would wait for a reader of the FIFO, and the window with it.
        TempDir dir;
        const fs::path fifo = dir / "pipe.csv";
        QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
        WindowUnderTest w;
        w.saveAs(qpath(fifo));
        // Refused without opening the FIFO.
        QCOMPARE(w.errors, QStringList{failed(kSaveAsFailed, qpath(fifo), u8(kNotRegular))});
        // Still a FIFO: not replaced by a regular file.
        QVERIFY(fs::is_fifo(fifo));
        QVERIFY(w.parts.ProgressBar1->isHidden());
    }

    // ---- Save As ----

    void saveAsBeforeAnyOpen() {
        TempDir dir;
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        // With nothing opened, the start options export an empty recording, which still has its
        // patient lines.
        w.saveAs(qpath(dir / "empty with patient.csv"));
        const std::string withPatient = rr::testing::read_file(dir / "empty with patient.csv");
        // 23 newlines: the lines the writer gives for an empty recording with these options.
        QCOMPARE(std::count(withPatient.begin(), withPatient.end(), '\n'), 23);
        // A default Recording written with default options gives the same bytes, so the window
        // exports its start state.
        const auto empty = std::make_unique<rr::recording::Recording>();
        std::ostringstream expected;
        (void)rr::csv::write_csv(expected, *empty, {});
        QCOMPARE(withPatient, expected.str());

        // With "No", an empty recording writes an empty file.
        QTest::mouseClick(w.parts.RadioButton4, Qt::LeftButton);  // "No"
        w.saveAs(qpath(dir / "empty.csv"));
        QCOMPARE(rr::testing::read_file(dir / "empty.csv"), std::string());
        QVERIFY(w.errors.isEmpty());
    }

    void optionTakesEffectAtNextExport() {
        TempDir dir;
        const auto content = recordingContent(40);
        const std::string hrv = rr::tools::hrv_bytes(content);
        const fs::path input = writeHrv(dir / "r.hrv", content);
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        // Auto save with the start options, {0, 1}.
        w.open(qpath(input));                                     // auto save with initials
        QTest::mouseClick(w.parts.RadioButton1, Qt::LeftButton);  // "FullName"
        // The file already written is not touched.
        QCOMPARE(rr::testing::read_file(dir / "r.csv"), expectedCsv(hrv, {0, 1}));
        // Written with FullName, {1, 1}.
        w.saveAs(qpath(dir / "first.csv"));
        QTest::mouseClick(w.parts.RadioButton2, Qt::LeftButton);  // "Initial"
        QTest::mouseClick(w.parts.RadioButton4, Qt::LeftButton);  // "No"
        // Queued for the Save button's dialog, which then counts as the second save run.
        w.dialogs->saveAnswers.push_back(rr::ui::SaveChoice{qpath(dir / "second.csv")});
        w.parts.SaveBtn->click();
        QCOMPARE(w.dialogs->saveRuns, 2);
        QCOMPARE(rr::testing::read_file(dir / "first.csv"), expectedCsv(hrv, {1, 1}));
        QCOMPARE(rr::testing::read_file(dir / "second.csv"), expectedCsv(hrv, {0, 0}));
        // The two option sets give different bytes, so the comparisons above could tell them
        // apart.
        QVERIFY(expectedCsv(hrv, {1, 1}) != expectedCsv(hrv, {0, 1}));
        QVERIFY(w.errors.isEmpty());
    }

    void saveAsWritesTheFormatOfTheChosenFilter_data() {
        QTest::addColumn<int>("formatNumber");
        // One row per format listed in kFormats, named by its key.
        for (const rr::convert::FormatRow& row : rr::convert::kFormats) {
            // The temporary string lives until the end of this statement, which covers the newRow
            // call that copies the name.
            QTest::newRow(std::string(row.key).c_str()) << static_cast<int>(row.format);
        }
    }

    void saveAsWritesTheFormatOfTheChosenFilter() {
        QFETCH(int, formatNumber);
        const auto format = static_cast<rr::convert::Format>(formatNumber);
        TempDir dir;
        const std::string first = rr::tools::hrv_bytes(recordingContent(2500));
        auto secondContent = recordingContent(30);
        secondContent.creator_name = "SECOND";
        const std::string second = rr::tools::hrv_bytes(secondContent);
        rr::testing::write_file(dir / "first.hrv", first);
        rr::testing::write_file(dir / "second.hrv", second);
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        w.open(qpath(dir / "first.hrv"));
        QTest::mouseClick(w.parts.RadioButton1, Qt::LeftButton);  // "FullName"
        QTest::mouseClick(w.parts.RadioButton4, Qt::LeftButton);  // "No"

        // "out" has no extension: the chosen format decides the content, not the name.
        w.saveAs(qpath(dir / "out"), format);  // the name is taken as given
        QCOMPARE(rr::testing::read_file(dir / "out"), expectedOutput(first, format, {1, 0}));
        // Byte for byte what the pipeline gives every front end for that file and request.
        {
            auto rec = std::make_unique<rr::recording::Recording>();
            // Read from the same file into a fresh Recording, then written with the same format
            // and options as the window used.
            QVERIFY(rr::convert::read(dir / "first.hrv", *rec).result);
            rr::convert::WriteRequest request;
            request.format = format;
            request.options = {1, 0};
            std::string pipeline;
            QVERIFY(rr::convert::write_to_memory(*rec, request, pipeline));
            QCOMPARE(rr::testing::read_file(dir / "out"), pipeline);
        }

        // The auto save of the next Open is CSV whatever Save As wrote last.
        w.open(qpath(dir / "second.hrv"));
        // The next Open still auto saves CSV with the current options, {1, 0}, whatever format
        // Save As used last.
        QCOMPARE(rr::testing::read_file(dir / "second.csv"), expectedCsv(second, {1, 0}));
        QVERIFY(w.errors.isEmpty());
    }

    void saveAsShowsProgress() {
        TempDir dir;
        const fs::path input = writeHrv(dir / "r.hrv", recordingContent(2500));
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        showAndWait(form);
        w.parts.AutoSave->setChecked(false);
        // Loaded with auto save off, so the first export logged is the Save As.
        w.open(qpath(input));
        ProgressLog bar(w.parts.ProgressBar1);
        w.saveAs(qpath(dir / "out.csv"));
        QCOMPARE(bar.log, (QStringList{"show max 2 at 0", "1 visible", "2 visible", "hide"}));
        // A second export starts from 0 again.
        bar.log.clear();
        w.saveAs(qpath(dir / "again.csv"));
        // Before the second export the bar is reset to 0 while still hidden, logged as "0 hidden",
        // and then shown at 0.
        QCOMPARE(bar.log,
                 (QStringList{"0 hidden", "show max 2 at 0", "1 visible", "2 visible", "hide"}));
    }

    void longPathsWork() {
        TempDir dir;
        fs::path folder = dir.path();
        for (int i = 0; i < 8; ++i) {
            // Eight folders of 50 letters each, 'a' to 'h'.
            folder /= std::string(50, static_cast<char>('a' + i));
        }
        fs::create_directories(folder);
        const auto content = recordingContent(10);
        const fs::path input = writeHrv(folder / "a recording with a long name too.hrv", content);
        // With the separators the path is over 400 bytes.
        QVERIFY(input.native().size() > 400);
        WindowUnderTest w;
        w.open(qpath(input));
        QVERIFY(w.errors.isEmpty());
        // Label 30 shows the long path whole.
        QCOMPARE(w.parts.Label[30]->text(), qpath(input));
        QCOMPARE(rr::testing::read_file(folder / "a recording with a long name too.csv"),
                 expectedCsv(rr::tools::hrv_bytes(content)));
    }

    void eachOpenedRecordingIsToldToTheSaveDialog() {
        // So that the next Save As starts beside it: after every Open that read a file, by
        // the dialog or by a drop, and after no other.
        TempDir dir;
        const fs::path first = writeHrv(dir / "first.hrv", recordingContent(5));
        const fs::path second = writeHrv(dir / "second.hrv", recordingContent(5));
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        showAndWait(form);
        w.open(qpath(first));
        // The fake dialog records each path it is told about.
        QCOMPARE(w.dialogs->opened, QStringList{qpath(first)});
        // A cancelled Open, a failed Open and a Save As add nothing to the opened list.
        w.open(std::nullopt);
        w.open(qpath(dir / "missing.hrv"));
        w.saveAs(qpath(dir / "out.csv"));
        QCOMPARE(w.dialogs->opened, QStringList{qpath(first)});
        // The written name is what the next Save As starts from.
        QCOMPARE(w.dialogs->savedPaths, QStringList{qpath(dir / "out.csv")});
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(qpath(second))});
        QVERIFY(rr::testing::dropOnto(form, mime));
        // The drop is handled later, so QTRY_COMPARE waits for the second entry.
        QTRY_COMPARE(w.dialogs->opened, (QStringList{qpath(first), qpath(second)}));
    }

    // ---- Drag and drop ----

    void dragAcceptsOneLocalRegularFile_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("one file") << QStringLiteral("one file") << true;
        QTest::newRow("two files") << QStringLiteral("two files") << false;
        QTest::newRow("folder") << QStringLiteral("folder") << false;
        QTest::newRow("FIFO") << QStringLiteral("fifo") << false;
        QTest::newRow("missing file") << QStringLiteral("missing") << false;
        QTest::newRow("remote URL") << QStringLiteral("remote") << false;
        QTest::newRow("file on another host") << QStringLiteral("other host") << false;
        QTest::newRow("file on localhost") << QStringLiteral("localhost") << true;
        QTest::newRow("text, no URL") << QStringLiteral("text") << false;
    }

    // Sends enter and move events as a drag would, checks whether the window accepts them, and
    // checks the static droppedFile helper on the same data.
    void dragAcceptsOneLocalRegularFile() {
        QFETCH(QString, what);
        QFETCH(bool, accepted);
        TempDir dir;
        const fs::path file = writeHrv(dir / "a.hrv", recordingContent(5));
        const fs::path other = writeHrv(dir / "b.hrv", recordingContent(5));
        const QUrl fileUrl = QUrl::fromLocalFile(qpath(file));
        QMimeData mime;
        if (what == QLatin1String("one file")) {
            mime.setUrls({fileUrl});
        } else if (what == QLatin1String("two files")) {
            mime.setUrls({fileUrl, QUrl::fromLocalFile(qpath(other))});
        } else if (what == QLatin1String("folder")) {
            mime.setUrls({QUrl::fromLocalFile(qpath(dir.path()))});
        } else if (what == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo((dir / "pipe").c_str(), 0600), 0);
            mime.setUrls({QUrl::fromLocalFile(qpath(dir / "pipe"))});
        } else if (what == QLatin1String("missing")) {
            mime.setUrls({QUrl::fromLocalFile(qpath(dir / "gone.hrv"))});
        } else if (what == QLatin1String("remote")) {
            // A URL that is not a local file is refused.
            mime.setUrls({QUrl(QStringLiteral("https://example.org/a.hrv"))});
        } else if (what == QLatin1String("other host")) {
            QUrl url = fileUrl;
            // A file URL naming another host is refused.
            url.setHost(QStringLiteral("elsewhere"));
            mime.setUrls({url});
        } else if (what == QLatin1String("localhost")) {
            // file://localhost/... names a file on this machine as file:///... does.
            QUrl url = fileUrl;
            url.setHost(QStringLiteral("localhost"));
            mime.setUrls({url});
        } else {
            // Plain text holding a path is not a URL and is refused.
            mime.setText(qpath(file));
        }
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        showAndWait(form);
        const QPoint at = form.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &move);
        // The move event is decided the same way as the enter event.
        QCOMPARE(move.isAccepted(), accepted);
        // The drag leaves again, as one that is not dropped does. Qt keeps the window that took
        // the drag as its target until then, and would hand the next test's drag events to
        // this window after it is gone.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&form, &leave);
        QCOMPARE(TSDIAppForm::droppedFile(&mime),
                 accepted ? std::optional(qpath(file)) : std::nullopt);
    }

    void droppedFileOpensAsOpenDoes() {
        TempDir dir;
        const auto content = recordingContent(1500);
        const fs::path input = writeHrv(dir / "dropped.hrv", content);
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        showAndWait(form);
        ProgressLog bar(w.parts.ProgressBar1);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(qpath(input))});
        // The drop has to be accepted.
        QVERIFY(rr::testing::dropOnto(form, mime));
        QTRY_COMPARE(w.parts.Label[30]->text(), qpath(input));
        QCOMPARE(form.recording().beats.beat_count, 1500);
        QCOMPARE(rr::testing::read_file(dir / "dropped.csv"),
                 expectedCsv(rr::tools::hrv_bytes(content)));
        // 1500 / 1000 is 1, so the bar is shown with maximum 1, passes position 1 and hides.
        QCOMPARE(bar.log, (QStringList{"show max 1 at 0", "1 visible", "hide"}));
        // A drop never shows the Open dialog.
        QCOMPARE(w.dialogs->openRuns, 0);
        QVERIFY(w.errors.isEmpty());
    }
};

// QTEST_MAIN makes the application object and runs every test slot. The .moc include follows
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
