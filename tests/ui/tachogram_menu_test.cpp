// The main window's 表示 menu and its one item, ﾀｺｸﾞﾗﾑ: where it is, when it can be chosen,
// its shortcut and hint, and the tachogram window it opens following each Open and closing
// with the main window.

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QtTest>
#include <filesystem>
#include <stdexcept>

#include "tests/ui/window_fixture.h"
#include "ui/tachogram_view.h"
#include "ui/tachogram_window.h"

using rr::testing::FormParts;
using rr::testing::qpath;
using rr::testing::WindowUnderTest;
using rr::testing::writeHrv;

namespace {

// The tachogram window as the user meets it: a top-level window of its own (it has no
// parent), found by its name; none before ﾀｺｸﾞﾗﾑ was first chosen. A second one would be a
// window left over or opened twice, and fails the test.
rr::ui::TachogramWindow* tachogramWindow() {
    rr::ui::TachogramWindow* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<rr::ui::TachogramWindow*>(widget);
        if (window && window->objectName() == QLatin1String("TachogramWindow")) {
            if (found) {
                throw std::logic_error("more than one tachogram window");
            }
            found = window;
        }
    }
    return found;
}

}  // namespace

class TachogramMenuTest : public QObject {
    Q_OBJECT

private slots:
    void viewMenuBetweenFileAndHelp() {
        WindowUnderTest w;
        const FormParts& p = w.parts;
        const QList<QAction*> bar = p.MainMenu->actions();
        QCOMPARE(bar.size(), 3);
        QCOMPARE(bar[0]->menu(), p.FileMenu);
        QCOMPARE(bar[1]->menu(), p.ViewMenu);
        QCOMPARE(bar[2]->menu(), p.Help1);
        QCOMPARE(p.ViewMenu->title(), QStringLiteral("表示(&V)"));
        QCOMPARE(p.ViewMenu->actions(),
                 (QList<QAction*>{p.item("TachogramItem"), p.item("HrvItem")}));
        QCOMPARE(p.item("TachogramItem")->text(), QStringLiteral("ﾀｺｸﾞﾗﾑ(&T)..."));
        QCOMPARE(p.item("TachogramItem")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
        QCOMPARE(p.item("TachogramItem")->property("Hint").toString(),
                 QStringLiteral("R-R間隔の推移を表示"));
        QVERIFY(p.item("TachogramItem")->statusTip().isEmpty());
    }

    void enabledWhileTheLoadedFileHoldsABeat() {
        rr::testing::TempDir dir;
        const auto withBeats = writeHrv(dir / "beats.hrv", rr::testing::recordingContent(12));
        const auto noBeats = writeHrv(dir / "none.hrv", rr::testing::recordingContent(0));
        WindowUnderTest w;
        QVERIFY(!w.parts.item("TachogramItem")->isEnabled());
        w.open(qpath(noBeats));
        QVERIFY(!w.parts.item("TachogramItem")->isEnabled());
        w.open(qpath(withBeats));
        QVERIFY(w.parts.item("TachogramItem")->isEnabled());
        // A read that fails leaves the loaded recording, and the item, as they were.
        w.open(qpath(dir / "missing.hrv"));
        QCOMPARE(w.errors.size(), 1);
        QVERIFY(w.parts.item("TachogramItem")->isEnabled());
        w.open(std::nullopt);  // cancelled
        QVERIFY(w.parts.item("TachogramItem")->isEnabled());
        w.open(qpath(noBeats));
        QVERIFY(!w.parts.item("TachogramItem")->isEnabled());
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
        QCOMPARE(tachogramWindow(), nullptr);
        w.parts.item("TachogramItem")->trigger();
        rr::ui::TachogramWindow* tachogram = tachogramWindow();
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
        QCOMPARE(tachogramWindow(), tachogram);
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
        w.parts.item("TachogramItem")->trigger();
        QCOMPARE(tachogramWindow(), tachogram);
        QVERIFY(tachogram->isVisible());

        form.close();
        QVERIFY(!tachogram->isVisible());
        // And it goes with the main window, leaving no window of its own behind.
        w.form.reset();
        QCOMPARE(tachogramWindow(), nullptr);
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
        QTRY_VERIFY(w.parts.ViewMenu->isVisible());
        w.parts.ViewMenu->setActiveAction(w.parts.item("TachogramItem"));
        QTRY_COMPARE(w.parts.StatusBar->currentMessage(), QStringLiteral("R-R間隔の推移を表示"));
        QTest::keyClick(w.parts.ViewMenu, Qt::Key_Escape);
        QTRY_VERIFY(!w.parts.ViewMenu->isVisible());
        QTRY_COMPARE(w.parts.StatusBar->currentMessage(), QString());

        QTest::keyClick(form.windowHandle(), Qt::Key_T, Qt::ControlModifier);
        QTRY_VERIFY(tachogramWindow() && tachogramWindow()->isVisible());
        QCOMPARE(tachogramWindow()->windowTitle(), QStringLiteral("ﾀｺｸﾞﾗﾑ - rec.hrv"));
        tachogramWindow()->close();
    }
};

QTEST_MAIN(TachogramMenuTest)
#include "tachogram_menu_test.moc"
