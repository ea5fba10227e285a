#include "ui/caption_label.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QtMath>
#include <algorithm>

namespace rr::ui {

namespace {

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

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

void CaptionLabel::setLiteral(bool literal) {
    literal_ = literal;
    resize(sizeHint());
    update();
}

int CaptionLabel::textFlags() const {
    return literal_ ? kTextFlags : kTextFlags | Qt::TextShowMnemonic;
}

void CaptionLabel::setElideWidth(int width) {
    elideWidth_ = width;
    resize(sizeHint());
}

QString CaptionLabel::shownCaption() const {
    if (elideWidth_ < 0) {
        return text();
    }
    return QFontMetrics(font()).elidedText(text(), Qt::ElideMiddle, elideWidth_,
                                           literal_ ? 0 : Qt::TextShowMnemonic);
}

QSize CaptionLabel::sizeHint() const {
    // Rounded up, so that the last glyph is never cut.
    const QFontMetricsF fm(font());
    const int width = qCeil(fm.size(textFlags(), shownCaption()).width());
    return {elideWidth_ < 0 ? width : std::min(width, elideWidth_), QFontMetrics(font()).height()};
}

void CaptionLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Drawn with the painter rather than the style, which hides underlines until Alt is held.
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    painter.drawText(contentsRect(), textFlags(), shownCaption());
}

void CaptionLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        resize(sizeHint());
    }
}

}  // namespace rr::ui
