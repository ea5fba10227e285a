#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QFrame;

// The About box keeps the component names of its design (TAboutBox, OKButton, ...).
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
};
