#include "ui/hint_router.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace rr::ui {

HintRouter::HintRouter(QWidget* window) : QObject(window) {
    window->installEventFilter(this);
}

void HintRouter::watch(QMenu* menu) {
    connect(menu, &QMenu::hovered, this, [this] { scheduleRefresh(); });
    connect(menu, &QMenu::aboutToHide, this, [this] { setHint({}); });
}

void HintRouter::watch(QMenuBar* bar) {
    connect(bar, &QMenuBar::hovered, this, [this] { scheduleRefresh(); });
}

QString HintRouter::tooltipPart(const QString& hint) {
    const auto bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

QString HintRouter::statusPart(const QString& hint) {
    const auto bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

bool HintRouter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        // Qt's own status tips would write into the status bar behind the window's back.
        // Menus send one whenever their highlight moves, also onto nothing: take it as that
        // signal.
        scheduleRefresh();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void HintRouter::setHint(const QString& hint) {
    if (hint == hint_) {
        return;
    }
    hint_ = hint;
    emit hintChanged();
}

void HintRouter::scheduleRefresh() {
    // A menu moving its highlight passes through "no item" on the way; looking once it has
    // settled keeps the hint from flickering through empty and raising needless hint events.
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshPending_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void HintRouter::refresh() {
    QString hint;
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        menu && menu->isVisible()) {
        if (const QAction* action = menu->activeAction()) {
            hint = statusPart(action->property(kProperty).toString());
        }
    }
    setHint(hint);
}

}  // namespace rr::ui
