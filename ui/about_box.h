#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>

class QLabel;
class QPushButton;
class QFrame;

// The About box keeps the component names of its design (TAboutBox, OKButton, ...).
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    /// The box laid out for the primary screen's pixels per inch.
    explicit TAboutBox(QWidget* parent = nullptr);
    /// The box laid out for a screen of `pixelsPerInch`; the layout is drawn for 120.
    TAboutBox(QWidget* parent, int pixelsPerInch);

    /// Where the box's outer frame goes the first time it is shown: the centre of `screen`,
    /// each half rounded down, and never above or left of the screen's top left corner.
    static QPoint centredPosition(const QRect& screen, const QSize& outerSize);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* okButton_ = nullptr;
    bool placed_ = false;
};
