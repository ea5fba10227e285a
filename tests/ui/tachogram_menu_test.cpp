// The main window's 表示 menu and its one item, ﾀｺｸﾞﾗﾑ: where it is, when it can be chosen,
// its shortcut and hint, and the tachogram window it opens following each Open and closing
// with the main window.

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QtTest>
#include <filesystem>

#include "tests/ui/window_fixture.h"
#include "ui/tachogram_view.h"
#include "ui/tachogram_window.h"

using rr::testing::qpath;
using rr::testing::WindowUnderTest;
using rr::testing::writeHrv;

class TachogramMenuTest : public QObject {
    Q_OBJECT

private slots:
    void viewMenuBetweenFileAndHelp() {
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        const QList<QAction*> bar = form.MainMenu->actions();
        QCOMPARE(bar.size(), 3);
        QCOMPARE(bar[0]->menu(), form.FileMenu);
        QCOMPARE(bar[1]->menu(), form.ViewMenu);
        QCOMPARE(bar[2]->menu(), form.Help1);
        QCOMPARE(form.ViewMenu->title(), QStringLiteral("表示(&V)"));
        QCOMPARE(form.ViewMenu->actions(), QList<QAction*>{form.TachogramItem});
        QCOMPARE(form.TachogramItem->text(), QStringLiteral("ﾀｺｸﾞﾗﾑ(&T)..."));
        QCOMPARE(form.TachogramItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
        QCOMPARE(form.TachogramItem->property("Hint").toString(), QStringLiteral("R-R間隔の推移を表示"));
        QVERIFY(form.TachogramItem->statusTip().isEmpty());
    }

    void enabledWhileTheLoadedFileHoldsABeat() {
        rr::testing::TempDir dir;
        const auto withBeats = writeHrv(dir / "beats.hrv", rr::testing::recordingContent(12));
        const auto noBeats = writeHrv(dir / "none.hrv", rr::testing::recordingContent(0));
        WindowUnderTest w;
        QVERIFY(!w.form->TachogramItem->isEnabled());
        w.open(qpath(noBeats));
        QVERIFY(!w.form->TachogramItem->isEnabled());
        w.open(qpath(withBeats));
        QVERIFY(w.form->TachogramItem->isEnabled());
        // A read that fails leaves the loaded recording, and the item, as they were.
        w.open(qpath(dir / "missing.hrv"));
        QCOMPARE(w.errors.size(), 1);
        QVERIFY(w.form->TachogramItem->isEnabled());
        w.open(std::nullopt);  // cancelled
        QVERIFY(w.form->TachogramItem->isEnabled());
        w.open(qpath(noBeats));
        QVERIFY(!w.form->TachogramItem->isEnabled());
    }

    void windowFollowsEachOpenAndClosesWithTheMainWindow() {
        rr::testing::TempDir dir;
        const auto first = writeHrv(dir / "first.hrv", rr::testing::recordingContent(300));
        const auto second = writeHrv(dir / "second.hrv", rr::testing::recordingContent(7));
        const auto empty = writeHrv(dir / "empty.hrv", rr::testing::recordingContent(0));
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        w.open(qpath(first));
        QCOMPARE(form.tachogramWindow(), nullptr);
        form.TachogramItem->trigger();
        rr::ui::TachogramWindow* tachogram = form.tachogramWindow();
        QVERIFY(tachogram);
        QVERIFY(tachogram->isVisible());
        QVERIFY(tachogram->isWindow());
        QCOMPARE(tachogram->windowModality(), Qt::NonModal);
        QCOMPARE(tachogram->windowTitle(), QStringLiteral("ﾀｺｸﾞﾗﾑ - first.hrv"));
        QCOMPARE(tachogram->view()->series().size(), std::size_t{300});
        // The main window stays usable beside it.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        tachogram->view()->setViewRange({{10000.0, 20000.0}, {500.0, 700.0}});
        w.open(qpath(second));
        QCOMPARE(form.tachogramWindow(), tachogram);
        QCOMPARE(tachogram->windowTitle(), QStringLiteral("ﾀｺｸﾞﾗﾑ - second.hrv"));
        QCOMPARE(tachogram->view()->series().size(), std::size_t{7});
        QCOMPARE(tachogram->view()->viewRange(), tachogram->view()->series().home(false));

        // Even a recording without beats is followed: its plot is empty.
        w.open(qpath(empty));
        QCOMPARE(tachogram->windowTitle(), QStringLiteral("ﾀｺｸﾞﾗﾑ - empty.hrv"));
        QCOMPARE(tachogram->view()->series().size(), std::size_t{0});

        // Chosen again, the same window comes back.
        w.open(qpath(first));
        tachogram->close();
        form.TachogramItem->trigger();
        QCOMPARE(form.tachogramWindow(), tachogram);
        QVERIFY(tachogram->isVisible());

        form.close();
        QVERIFY(!tachogram->isVisible());
    }

    void ctrlTOpensItAndItsHighlightShowsTheHint() {
        rr::testing::TempDir dir;
        const auto file = writeHrv(dir / "rec.hrv", rr::testing::recordingContent(20));
        WindowUnderTest w;
        TSDIAppForm& form = *w.form;
        form.show();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }));
        w.open(qpath(file));

        QTest::keyClick(form.windowHandle(), Qt::Key_V, Qt::AltModifier);
        QTRY_VERIFY(form.ViewMenu->isVisible());
        form.ViewMenu->setActiveAction(form.TachogramItem);
        QTRY_COMPARE(form.StatusBar->currentMessage(), QStringLiteral("R-R間隔の推移を表示"));
        QTest::keyClick(form.ViewMenu, Qt::Key_Escape);
        QTRY_VERIFY(!form.ViewMenu->isVisible());
        QTRY_COMPARE(form.StatusBar->currentMessage(), QString());

        QTest::keyClick(form.windowHandle(), Qt::Key_T, Qt::ControlModifier);
        QTRY_VERIFY(form.tachogramWindow() && form.tachogramWindow()->isVisible());
        QCOMPARE(form.tachogramWindow()->windowTitle(), QStringLiteral("ﾀｺｸﾞﾗﾑ - rec.hrv"));
        form.tachogramWindow()->close();
    }
};

QTEST_MAIN(TachogramMenuTest)
#include "tachogram_menu_test.moc"
