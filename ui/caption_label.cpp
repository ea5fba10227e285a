#include "ui/caption_label.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QtMath>

namespace rr::ui {

namespace {

constexpr int kTextFlags =
    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;

}  // namespace

CaptionLabel::CaptionLabel(QWidget* parent) : QLabel(parent) {
    // Rich text would let a file's bytes style the window ("<b>..."): never.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void CaptionLabel::setCaption(const QString& caption) {
    setText(caption);
    resize(sizeHint());
}

QSize CaptionLabel::sizeHint() const {
    // Rounded up, so that the last glyph is never cut.
    const QFontMetricsF fm(font());
    return {qCeil(fm.size(kTextFlags, text()).width()), QFontMetrics(font()).height()};
}

void CaptionLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Drawn with the painter rather than the style, which hides underlines until Alt is held.
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    painter.drawText(contentsRect(), kTextFlags, text());
}

void CaptionLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        resize(sizeHint());
    }
}

}  // namespace rr::ui
