#include "ui/file_dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "convert/formats.h"
#include "ui/ui_strings.h"

// The window's file dialogs, driven as a user would: the real Qt dialog comes up, a name is
// typed into it and Enter pressed, or it is cancelled.

namespace {

const QStringList kOpenShown{QStringLiteral("R-R data file (*.hrv)"),
                             QStringLiteral("すべてのﾌｧｲﾙ (*.*)")};
// The design's two entries first and as written, then one entry for each further output
// format.
const QStringList kSaveShown{QStringLiteral("csvﾌｧｲﾙ (*.csv)"),
                             QStringLiteral("すべてのﾌｧｲﾙ (*.*)"),
                             QStringLiteral("R-R間隔ﾃｷｽﾄ (*.rr.txt)"),
                             QStringLiteral("時刻付きR-R間隔ﾃｷｽﾄ (*.time-rr.txt)")};

QString str(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

/// Answers the next file dialog that comes up with `answer`, from inside its modal loop.
/// Anything still open after a while is closed, so that a dialog that does not react (or
/// asks a question nobody answers) fails the test instead of hanging it.
class DialogAnswer : public QObject {
public:
    explicit DialogAnswer(std::function<void(QFileDialog*)> answer) : answer_(std::move(answer)) {
        connect(&poll_, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr && dialog->isVisible() && !answered_) {
                answered_ = true;
                poll_.stop();
                answer_(dialog);
                // A failed check leaves the dialog open: close it rather than wait.
                if (QTest::currentTestFailed() && dialog->isVisible()) {
                    dialog->reject();
                }
            }
        });
        poll_.start(10);
        connect(&watchdog_, &QTimer::timeout, this, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                timedOut_ = true;
                modal->close();
            }
        });
        watchdog_.start(10000);
    }
    bool answered() const { return answered_; }
    bool timedOut() const { return timedOut_; }

private:
    std::function<void(QFileDialog*)> answer_;
    QTimer poll_;
    QTimer watchdog_;
    bool answered_ = false;
    bool timedOut_ = false;
};

QLineEdit* nameEdit(QFileDialog* d) {
    return d->findChild<QLineEdit*>("fileNameEdit");
}
QComboBox* filterCombo(QFileDialog* d) {
    return d->findChild<QComboBox*>("fileTypeCombo");
}

QStringList comboTexts(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) {
        texts << combo->itemText(i);
    }
    return texts;
}

// The names of the files the dialog lists (folders left out), once its listing has settled
// on `expected`; what it lists otherwise, after a wait.
QStringList listedFiles(QFileDialog* d, const QStringList& expected) {
    const auto* view = d->findChild<QListView*>("listView");
    const auto listed = [view] {
        QStringList names;
        const QAbstractItemModel* model = view->model();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row) {
            const QModelIndex index = model->index(row, 0, root);
            if (!QFileInfo(index.data(QFileSystemModel::FilePathRole).toString()).isDir()) {
                names << index.data().toString();
            }
        }
        names.sort();
        return names;
    };
    (void)QTest::qWaitFor([&] { return listed() == expected; }, 5000);
    return listed();
}

void type(QFileDialog* d, const QString& name) {
    QLineEdit* edit = nameEdit(d);
    edit->clear();
    QTest::keyClicks(edit, name);
    QTest::keyClick(edit, Qt::Key_Return);
}

void makeFile(const QString& path) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("x");
}

}  // namespace

class FileDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Qt's file dialog keeps its own history in the user's settings: keep the tests' runs
        // out of the real ones.
        QStandardPaths::setTestModeEnabled(true);
    }

    void namesFiltersForQt_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("open") << QStringLiteral(
                                     "R-R data file (*.hrv)|*.hrv|すべてのﾌｧｲﾙ (*.*)|*.*")
                              << QStringList{QStringLiteral("R-R data file (*.hrv) (*.hrv)"),
                                             QStringLiteral("すべてのﾌｧｲﾙ (*.*) (*)")};
        QTest::newRow("save") << QStringLiteral("csvﾌｧｲﾙ (*.csv)|*.csv|すべてのﾌｧｲﾙ (*.*)|*.*")
                              << QStringList{QStringLiteral("csvﾌｧｲﾙ (*.csv) (*.csv)"),
                                             QStringLiteral("すべてのﾌｧｲﾙ (*.*) (*)")};
        QTest::newRow("several patterns") << QStringLiteral("Text|*.txt;*.log;*.*")
                                          << QStringList{QStringLiteral("Text (*.txt *.log *)")};
        QTest::newRow("description without a pattern")
            << QStringLiteral("Text|*.txt|Orphan") << QStringList{QStringLiteral("Text (*.txt)")};
    }

    void namesFiltersForQt() {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        QCOMPARE(rr::ui::qtNameFilters(filter), expected);
    }

    void openDialog() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        makeFile(dir.filePath("a.hrv"));
        makeFile(dir.filePath("b.txt"));
        makeFile(dir.filePath("plain"));  // a name without a dot
        QVERIFY(QDir(dir.path()).mkdir("sub.hrv"));
        rr::ui::QtFileDialogs dialogs;

        // First run: the design's filters, shown as written; a name that does not exist,
        // typed without an extension, comes back with ".hrv".
        std::optional<QString> chosen;
        {
            DialogAnswer answer([&](QFileDialog* d) {
                QCOMPARE(d->acceptMode(), QFileDialog::AcceptOpen);
                QCOMPARE(d->fileMode(), QFileDialog::AnyFile);
                QCOMPARE(d->defaultSuffix(), QStringLiteral("hrv"));
                QCOMPARE(comboTexts(filterCombo(d)), kOpenShown);
                QCOMPARE(filterCombo(d)->currentIndex(), 0);
                d->setDirectory(dir.path());
                QCOMPARE(listedFiles(d, {"a.hrv"}), QStringList{"a.hrv"});
                type(d, dir.filePath("record"));
            });
            chosen = dialogs.openPath(nullptr);
            QVERIFY(answer.answered() && !answer.timedOut());
        }
        QCOMPARE(chosen, std::optional(dir.filePath("record.hrv")));

        // Second run starts from that path and filter. Choosing "all files" lists every file,
        // the one without a dot too; then the dialog is cancelled.
        {
            DialogAnswer answer([&](QFileDialog* d) {
                QCOMPARE(QDir(d->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
                QCOMPARE(nameEdit(d)->text(), QStringLiteral("record.hrv"));
                QCOMPARE(filterCombo(d)->currentIndex(), 0);
                QTest::keyClick(filterCombo(d), Qt::Key_Down);
                QCOMPARE(filterCombo(d)->currentText(), kOpenShown[1]);
                const QStringList all{"a.hrv", "b.txt", "plain"};
                QCOMPARE(listedFiles(d, all), all);
                QTest::keyClick(d, Qt::Key_Escape);
            });
            chosen = dialogs.openPath(nullptr);
            QVERIFY(answer.answered() && !answer.timedOut());
        }
        QCOMPARE(chosen, std::nullopt);

        // The cancelled run changed nothing. Now a name with an extension of its own is kept
        // as typed, under the "all files" filter.
        {
            DialogAnswer answer([&](QFileDialog* d) {
                QCOMPARE(nameEdit(d)->text(), QStringLiteral("record.hrv"));
                QCOMPARE(filterCombo(d)->currentIndex(), 0);
                QTest::keyClick(filterCombo(d), Qt::Key_Down);
                type(d, QStringLiteral("notes.txt"));
            });
            chosen = dialogs.openPath(nullptr);
            QVERIFY(answer.answered() && !answer.timedOut());
        }
        QCOMPARE(chosen, std::optional(dir.filePath("notes.txt")));

        {
            DialogAnswer answer([&](QFileDialog* d) {
                QCOMPARE(nameEdit(d)->text(), QStringLiteral("notes.txt"));
                QCOMPARE(filterCombo(d)->currentText(), kOpenShown[1]);
                QTest::keyClick(d, Qt::Key_Escape);
            });
            QCOMPARE(dialogs.openPath(nullptr), std::nullopt);
            QVERIFY(answer.answered() && !answer.timedOut());
        }
    }

    void enterOnAFolderEntersIt_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("save");
        for (const bool save : {false, true}) {
            const char* dialog = save ? "save, " : "open, ";
            QTest::addRow("%sJapanese", dialog) << str("記録データ") << save;
            QTest::addRow("%sASCII", dialog) << QStringLiteral("records") << save;
        }
    }

    void enterOnAFolderEntersIt() {
        // Chosen from the completion, then Enter: the dialog goes into the folder instead of
        // returning "FOLDER.hrv" there.
        QFETCH(QString, folder);
        QFETCH(bool, save);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(folder));
        QVERIFY(QDir(dir.path()).mkdir(folder + QStringLiteral("2")));
        rr::ui::QtFileDialogs dialogs;
        bool entered = false;
        DialogAnswer answer([&](QFileDialog* d) {
            d->setDirectory(dir.path());
            // The completion offers what the dialog has listed of the folder so far.
            const auto* view = d->findChild<QListView*>("listView");
            QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 2);
            QLineEdit* name = nameEdit(d);
            name->setFocus();
            // The first character as an input method commits it, as a Japanese one comes.
            QInputMethodEvent typed;
            typed.setCommitString(folder.left(1));
            QApplication::sendEvent(name, &typed);
            QAbstractItemView* popup = name->completer()->popup();
            QTRY_VERIFY(popup->isVisible());
            QTest::keyClick(popup, Qt::Key_Down);
            QCOMPARE(name->text(), folder);
            QTest::keyClick(popup, Qt::Key_Return);
            QVERIFY(d->isVisible());
            QCOMPARE(QDir(d->directory()).canonicalPath(),
                     QDir(dir.filePath(folder)).canonicalPath());
            QCOMPARE(name->text(), QString());
            entered = true;
            QTest::keyClick(d, Qt::Key_Escape);
        });
        if (save) {
            QCOMPARE(dialogs.savePath(nullptr), std::nullopt);
        } else {
            QCOMPARE(dialogs.openPath(nullptr), std::nullopt);
        }
        QVERIFY(answer.answered() && !answer.timedOut());
        QVERIFY(entered);
    }

    void everyFormatHasAJapaneseNameAndAFilter() {
        const std::vector<rr::ui::SaveFilterEntry> entries = rr::ui::saveFilterEntries();
        for (const rr::convert::FormatRow& row : rr::convert::kFormats) {
            const QByteArray key(row.key.data(), static_cast<qsizetype>(row.key.size()));
            const char* name = rr::ui::text::formatName(row.format);
            QVERIFY2(name != nullptr && *name != '\0', key.constData());
            QVERIFY2(QString::fromUtf8(name) != str(row.key), key.constData());
            const QString pattern = QLatin1Char('*') + str(row.suffix);
            int found = 0;
            for (const rr::ui::SaveFilterEntry& e : entries) {
                if (e.format == row.format && e.patterns == pattern) {
                    ++found;
                    QCOMPARE(e.description,
                             QString::fromUtf8(name) + QStringLiteral(" (") + pattern + ')');
                    QCOMPARE(QLatin1Char('.') + e.defaultSuffix, str(row.suffix));
                }
            }
            QVERIFY2(found == 1, key.constData());
        }
        // The design's two entries keep their places and words: CSV first, all files second,
        // and all files writes CSV as it always did.
        QCOMPARE(entries.size(), rr::convert::kFormats.size() + 1);
        QStringList descriptions;
        for (const rr::ui::SaveFilterEntry& e : entries) {
            descriptions << e.description;
        }
        QCOMPARE(descriptions, kSaveShown);
        QCOMPARE(entries[0].description, kSaveShown[0]);
        QCOMPARE(entries[0].format, rr::convert::Format::Csv);
        QCOMPARE(entries[1].description, kSaveShown[1]);
        QCOMPARE(entries[1].patterns, QStringLiteral("*.*"));
        QCOMPARE(entries[1].format, rr::convert::Format::Csv);
        QCOMPARE(entries[1].defaultSuffix, QStringLiteral("csv"));
    }

    void saveDialogChoosesTheFormatByItsFilter_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("formatNumber");
        QTest::addColumn<QString>("suffix");
        for (const rr::convert::FormatRow& row : rr::convert::kFormats) {
            QTest::newRow(std::string(row.key).c_str())
                << QString::fromUtf8(rr::ui::text::formatName(row.format)) + QStringLiteral(" (*") +
                       str(row.suffix) + ')'
                << static_cast<int>(row.format) << str(row.suffix);
        }
        QTest::newRow("all files") << kSaveShown[1] << static_cast<int>(rr::convert::Format::Csv)
                                   << QStringLiteral(".csv");
    }

    void saveDialogChoosesTheFormatByItsFilter() {
        QFETCH(QString, filter);
        QFETCH(int, formatNumber);
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        rr::ui::QtFileDialogs dialogs;

        // The filter is chosen as a user does, with the keyboard, before the name is typed
        // without an extension: the name gets the suffix of the filter's format.
        std::optional<rr::ui::SaveChoice> chosen;
        {
            DialogAnswer answer([&](QFileDialog* d) {
                d->setDirectory(dir.path());
                QComboBox* combo = filterCombo(d);
                const int index = static_cast<int>(comboTexts(combo).indexOf(filter));
                QVERIFY2(index >= 0, qPrintable(filter));
                for (int i = 0; i < index; ++i) {
                    QTest::keyClick(combo, Qt::Key_Down);
                }
                QCOMPARE(combo->currentText(), filter);
                type(d, QStringLiteral("out"));
            });
            chosen = dialogs.savePath(nullptr);
            QVERIFY(answer.answered() && !answer.timedOut());
        }
        QVERIFY(chosen);
        QCOMPARE(chosen->path, dir.filePath(QStringLiteral("out") + suffix));
        QCOMPARE(static_cast<int>(chosen->format), formatNumber);

        // The next run starts from that filter, and a name typed with an extension of its
        // own keeps it while the filter still picks the format.
        {
            DialogAnswer answer([&](QFileDialog* d) {
                QCOMPARE(filterCombo(d)->currentText(), filter);
                QCOMPARE(d->defaultSuffix(), suffix.mid(1));
                type(d, QStringLiteral("named.dat"));
            });
            chosen = dialogs.savePath(nullptr);
            QVERIFY(answer.answered() && !answer.timedOut());
        }
        QVERIFY(chosen);
        QCOMPARE(chosen->path, dir.filePath(QStringLiteral("named.dat")));
        QCOMPARE(static_cast<int>(chosen->format), formatNumber);
    }

    void saveDialog() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        makeFile(dir.filePath("out.csv"));
        rr::ui::QtFileDialogs dialogs;

        // An existing file is taken without a question (a question would leave the dialog
        // open until the watchdog closes it).
        std::optional<rr::ui::SaveChoice> chosen;
        {
            DialogAnswer answer([&](QFileDialog* d) {
                QCOMPARE(d->acceptMode(), QFileDialog::AcceptSave);
                QCOMPARE(d->defaultSuffix(), QStringLiteral("csv"));
                QCOMPARE(comboTexts(filterCombo(d)), kSaveShown);
                QCOMPARE(filterCombo(d)->currentIndex(), 0);
                d->setDirectory(dir.path());
                type(d, QStringLiteral("out"));
            });
            chosen = dialogs.savePath(nullptr);
            QVERIFY(answer.answered() && !answer.timedOut());
        }
        QCOMPARE(chosen, std::optional(rr::ui::SaveChoice{dir.filePath("out.csv"),
                                                          rr::convert::Format::Csv}));
        dialogs.saved(chosen->path);

        // The save dialog remembers its own path; the open dialog has not been used.
        {
            DialogAnswer answer([&](QFileDialog* d) {
                QCOMPARE(nameEdit(d)->text(), QStringLiteral("out.csv"));
                QCOMPARE(QDir(d->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
                QTest::keyClick(d, Qt::Key_Escape);
            });
            QCOMPARE(dialogs.savePath(nullptr), std::nullopt);
            QVERIFY(answer.answered() && !answer.timedOut());
        }
        {
            DialogAnswer answer([&](QFileDialog* d) {
                QCOMPARE(d->acceptMode(), QFileDialog::AcceptOpen);
                QCOMPARE(nameEdit(d)->text(), QString());
                QTest::keyClick(d, Qt::Key_Escape);
            });
            QCOMPARE(dialogs.openPath(nullptr), std::nullopt);
            QVERIFY(answer.answered() && !answer.timedOut());
        }
    }

    void saveStartsBesideTheRecordingJustOpened() {
        QTemporaryDir elsewhere;
        QTemporaryDir recordings;
        QVERIFY(elsewhere.isValid() && recordings.isValid());
        QVERIFY(QDir(recordings.path()).mkdir(QStringLiteral("night")));
        const QString day = recordings.filePath(QStringLiteral("rec01-day.hrv"));
        const QString night = recordings.filePath(QStringLiteral("night/rec02.night.hrv"));
        makeFile(day);
        makeFile(night);
        const auto sameFolder = [](QFileDialog* d, const QString& folder) {
            return QDir(d->directory()).canonicalPath() == QDir(folder).canonicalPath();
        };
        rr::ui::QtFileDialogs dialogs;
        std::optional<rr::ui::SaveChoice> chosen;

        // A Save As somewhere else first, which the dialog remembers.
        {
            DialogAnswer answer([&](QFileDialog* d) {
                d->setDirectory(elsewhere.path());
                type(d, QStringLiteral("first"));
            });
            chosen = dialogs.savePath(nullptr);
            QVERIFY(answer.answered() && !answer.timedOut());
        }
        QCOMPARE(chosen->path, elsewhere.filePath(QStringLiteral("first.csv")));
        dialogs.saved(chosen->path);

        // After an Open: the recording's folder and its auto-save name. Cancelling keeps that
        // for the next run.
        dialogs.recordingOpened(day);
        for (int run = 0; run < 2; ++run) {
            DialogAnswer answer([&](QFileDialog* d) {
                QVERIFY(sameFolder(d, recordings.path()));
                QCOMPARE(nameEdit(d)->text(), QStringLiteral("rec01-day.csv"));
                QCOMPARE(filterCombo(d)->currentText(), kSaveShown[0]);
                if (run == 0) {
                    QTest::keyClick(d, Qt::Key_Escape);
                    return;
                }
                // Choosing the R-R series renames the offered name with its suffix.
                QTest::keyClick(filterCombo(d), Qt::Key_Down);
                QTest::keyClick(filterCombo(d), Qt::Key_Down);
                QCOMPARE(filterCombo(d)->currentText(), kSaveShown[2]);
                QCOMPARE(nameEdit(d)->text(), QStringLiteral("rec01-day.rr.txt"));
                QTest::keyClick(nameEdit(d), Qt::Key_Return);
            });
            chosen = dialogs.savePath(nullptr);
            QVERIFY(answer.answered() && !answer.timedOut());
        }
        QVERIFY(chosen);
        QCOMPARE(chosen->path, recordings.filePath(QStringLiteral("rec01-day.rr.txt")));
        QCOMPARE(chosen->format, rr::convert::Format::Rr);
        dialogs.saved(chosen->path);

        // Later runs keep the dialog's memory.
        {
            DialogAnswer answer([&](QFileDialog* d) {
                QVERIFY(sameFolder(d, recordings.path()));
                QCOMPARE(nameEdit(d)->text(), QStringLiteral("rec01-day.rr.txt"));
                QCOMPARE(filterCombo(d)->currentText(), kSaveShown[2]);
                d->setDirectory(elsewhere.path());
                type(d, QStringLiteral("later"));
            });
            chosen = dialogs.savePath(nullptr);
            QVERIFY(answer.answered() && !answer.timedOut());
        }
        QCOMPARE(chosen->path, elsewhere.filePath(QStringLiteral("later.rr.txt")));
        dialogs.saved(chosen->path);

        // The next Open: its folder, its name in the format of the filter in force; "all
        // files" writes CSV, and the name follows.
        dialogs.recordingOpened(night);
        {
            DialogAnswer answer([&](QFileDialog* d) {
                QVERIFY(sameFolder(d, recordings.filePath(QStringLiteral("night"))));
                QCOMPARE(nameEdit(d)->text(), QStringLiteral("rec02.night.rr.txt"));
                QTest::keyClick(filterCombo(d), Qt::Key_Up);
                QCOMPARE(filterCombo(d)->currentText(), kSaveShown[1]);
                QCOMPARE(nameEdit(d)->text(), QStringLiteral("rec02.night.csv"));
                QTest::keyClick(filterCombo(d), Qt::Key_Down);
                QTest::keyClick(filterCombo(d), Qt::Key_Down);
                QCOMPARE(filterCombo(d)->currentText(), kSaveShown[3]);
                QCOMPARE(nameEdit(d)->text(), QStringLiteral("rec02.night.time-rr.txt"));
                QTest::keyClick(d, Qt::Key_Escape);
            });
            QCOMPARE(dialogs.savePath(nullptr), std::nullopt);
            QVERIFY(answer.answered() && !answer.timedOut());
        }
    }

    void saveStartsWhereAFileWasWrittenNotWhereAWriteFailed() {
        // A Save As into a folder that cannot be written (/proc) fails; starting the next
        // dialog there would only repeat the failure, and as root Qt's dialog blocks reading
        // /proc/kmsg while it lists the folder.
        QTemporaryDir written;
        QTemporaryDir failed;
        QTemporaryDir recordings;
        QVERIFY(written.isValid() && failed.isValid() && recordings.isValid());
        const QString rec = recordings.filePath(QStringLiteral("rec.hrv"));
        makeFile(rec);
        rr::ui::QtFileDialogs dialogs;
        const auto saveIn = [&](const QString& folder, const QString& name) -> QString {
            DialogAnswer answer([&](QFileDialog* d) {
                d->setDirectory(folder);
                type(d, name);
            });
            const std::optional<rr::ui::SaveChoice> chosen = dialogs.savePath(nullptr);
            if (!answer.answered() || answer.timedOut() || !chosen) {
                QTest::qFail("the save dialog returned no name", __FILE__, __LINE__);
                return {};
            }
            return chosen->path;
        };
        const auto startsIn = [&](const QString& folder, const QString& name) {
            DialogAnswer answer([&](QFileDialog* d) {
                QCOMPARE(QDir(d->directory()).canonicalPath(), QDir(folder).canonicalPath());
                QCOMPARE(nameEdit(d)->text(), name);
                QTest::keyClick(d, Qt::Key_Escape);
            });
            QCOMPARE(dialogs.savePath(nullptr), std::nullopt);
            QVERIFY(answer.answered() && !answer.timedOut());
        };

        dialogs.saved(saveIn(written.path(), QStringLiteral("good")));
        saveIn(failed.path(), QStringLiteral("bad"));  // its write fails: no saved()
        startsIn(written.path(), QStringLiteral("good.csv"));

        // Beside a recording just opened, until a name has been written.
        dialogs.recordingOpened(rec);
        saveIn(failed.path(), QStringLiteral("bad"));
        startsIn(recordings.path(), QStringLiteral("rec.csv"));
    }
};

QTEST_MAIN(FileDialogsTest)
#include "file_dialogs_test.moc"
