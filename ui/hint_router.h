#pragma once

#include <QObject>
#include <QString>

class QMenu;
class QMenuBar;
class QWidget;

namespace rr::ui {

/// The application's current hint, as the design routes it: each component and menu item
/// may carry a hint (the "Hint" property) that splits at its first "|" into a tooltip part
/// and a status-bar part; a hint without "|" serves whole as both. The current hint is the
/// status-bar part of the highlighted item of an open menu, and empty otherwise: when the
/// menu closes, on a menu title, on an item without a hint. hintChanged() is raised when the
/// text changes, and only then.
class HintRouter : public QObject {
    Q_OBJECT
public:
    /// The name of the property that holds a component's or menu item's hint.
    static constexpr char kProperty[] = "Hint";

    /// Routes the hints of the menus of `window`; Qt's own status tips never reach its
    /// status bar.
    explicit HintRouter(QWidget* window);

    /// Follows the highlight of `menu` and its closing.
    void watch(QMenu* menu);
    /// Follows the highlight moving over the titles of `bar`.
    void watch(QMenuBar* bar);

    const QString& hint() const { return hint_; }

    static QString tooltipPart(const QString& hint);
    static QString statusPart(const QString& hint);

signals:
    void hintChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHint(const QString& hint);
    void scheduleRefresh();
    void refresh();

    QString hint_;
    bool refreshPending_ = false;
};

}  // namespace rr::ui
