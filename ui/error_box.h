#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace rr::ui {

/// Shows an error to the user and returns once it is acknowledged. The window routes every
/// failure through one of these; tests put in one that records the text instead of running a
/// modal box.
using ErrorBox = std::function<void(QWidget* parent, const QString& text)>;

/// The real box: the application title as caption, the stop icon, the text ending in a full
/// stop of its language, and an OK button; modal over `parent`.
void showErrorBox(QWidget* parent, const QString& text);

/// The text that showErrorBox() shows for `text`: a Japanese full stop after Japanese, "."
/// after anything else, nothing more when it already ends in one.
QString errorBoxText(const QString& text);

/// Tells the user, in one box, what a read found that is not what the file should have
/// held, and returns once it is acknowledged. Replaceable like ErrorBox.
using WarningBox = std::function<void(QWidget* parent, const QString& text)>;

/// The real box: the application title as caption, the warning icon, the text as it is, and
/// an OK button; modal over `parent`.
void showWarningBox(QWidget* parent, const QString& text);

/// Asks the user a yes-or-no question; true for yes. Replaceable like ErrorBox.
using QuestionBox = std::function<bool(QWidget* parent, const QString& text)>;

/// The real box: the application title as caption, the question icon, the text as it is,
/// and Yes and No buttons with No the default, so that Enter keeps the files as they are;
/// modal over `parent`.
bool showQuestionBox(QWidget* parent, const QString& text);

}  // namespace rr::ui
