#pragma once

#include <QLabel>

namespace rr::ui {

/// A label of the main window: one line of plain text in which "&" marks an access key, as
/// the design's labels draw it. "A&B" shows "AB" with the "B" underlined and "A&&B" shows
/// "A&B". No shortcut is taken: the marked character only gets its underline. The label
/// takes the width of its shown text and the height of its font, growing to the right from
/// its left edge, unless it is given a width it may not pass. text() is the caption as set,
/// markers included. A label made literal shows its caption as it is, "&" too (a file name).
class CaptionLabel : public QLabel {
    Q_OBJECT
public:
    explicit CaptionLabel(QWidget* parent = nullptr);

    /// Sets the caption and resizes the label to it.
    void setCaption(const QString& caption);
    /// Whether "&" is a character of the caption rather than the marker of an access key.
    void setLiteral(bool literal);
    /// At most `width` pixels wide from here on: a longer caption is shortened in the middle
    /// with "…". A negative width lifts the limit.
    void setElideWidth(int width);
    /// The caption as drawn: markers included, shortened where the limit asks for it.
    QString shownCaption() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int textFlags() const;

    int elideWidth_ = -1;
    bool literal_ = false;
};

}  // namespace rr::ui
