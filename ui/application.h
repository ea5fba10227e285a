#pragma once

#include <QLocale>

class QApplication;

namespace rr::ui {

/// Loads Qt's own translation (qtbase) for `locale` from Qt's translations folder and
/// installs it, so that the file dialogs and message box buttons speak the user's language.
/// The window's own texts are the design's in every locale. False when Qt has no
/// translation for that language (English needs none).
bool installQtTranslation(QApplication& app, const QLocale& locale);

/// The face of the application's default font: proportional, and with Japanese in it. The
/// menus are Japanese in every locale, and without it their Japanese falls back to a
/// fixed-width face. The design's own fonts (labels, options, status bar, About box) are set
/// on their components and stay as they are. On Windows, the system's own Japanese face
/// of its dialogs; where it is not installed, Qt's fallback finds another Japanese face.
#ifdef _WIN32
inline constexpr char kJapaneseFace[] = "Meiryo UI";
#else
inline constexpr char kJapaneseFace[] = "IPAPGothic";
#endif

/// Sets up `app` for the user's desktop: Qt's translation for the system's locale, and a
/// default font whose Japanese is kJapaneseFace.
void setUpApplication(QApplication& app);

}  // namespace rr::ui
