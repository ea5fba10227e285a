/*
 * A one-line plain-text label that paints its own text, elided in the middle to the contents
 * width; setFacts and resizes refresh the tooltip, which carries the full text only while elision
 * has shortened it.
 */
#include "ui/status_text.h"

#include <QPainter>

#include "ui/messages.h"

namespace rr::ui {

StatusText::StatusText(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);  // the facts hold paths
    // Ignored horizontally, with a zero-width minimum hint, so the text never makes the bar wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void StatusText::setFacts(const QString& text) {
    setText(text);
    updateToolTip();
    update();
}

QString StatusText::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize StatusText::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void StatusText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     shownText());
}

void StatusText::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateToolTip();
}

void StatusText::updateToolTip() {
    setToolTip(shownText() == text() ? QString() : plainToolTip(text()));
}

}  // namespace rr::ui
