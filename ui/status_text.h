#pragma once

#include <QLabel>

namespace rr::ui {

/// The status bar's facts (what was opened, what was written): one line of plain text that
/// fits whatever width the bar leaves it, shortened in the middle with "…" when it does not,
/// the whole text then in its tooltip. It never widens the window. A menu hint covers it
/// while it shows, and it comes back afterwards.
class StatusText : public QLabel {
    Q_OBJECT
public:
    explicit StatusText(QWidget* parent = nullptr);

    void setFacts(const QString& text);
    /// The text as drawn at the present width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();
};

}  // namespace rr::ui
