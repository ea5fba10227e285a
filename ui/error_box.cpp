/*
 * These are the real boxes behind ErrorBox, WarningBox and QuestionBox. Each runs a modal
 * QMessageBox captioned with the application title and returns once the user closes it.
 */
#include "ui/error_box.h"

#include <QMessageBox>

#include "ui/messages.h"
#include "ui/ui_strings.h"

namespace rr::ui {

QString errorBoxText(const QString& text) {
    return withFullStop(text);
}

void showErrorBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(text::kAppTitle), errorBoxText(text),
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);  // a path may hold "<"
    box.exec();
}

void showWarningBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(text::kAppTitle), text, QMessageBox::Ok,
                    parent);
    // This text is also plain, because a path in it may hold "<".
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool showQuestionBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(text::kAppTitle), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    // If the box is closed without choosing Yes, the answer is no.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace rr::ui
