// brindor1: the window that converts R-R data files into CSV.
//
//   brindor1 [FILE.hrv]
//
// With a file, the window opens it at start as Open does (a file manager starts it so).

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fileio/arguments.h"
#include "fileio/process.h"
#include "ui/about_box.h"
#include "ui/application.h"
#include "ui/file_dialogs.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
    // A write past the file-size limit fails that export with a message instead of ending
    // the program; an interrupt removes any temporary file of an export in progress.
    rr::fileio::install_process_guards();
    // The window scales itself once for the display's pixels per inch (TSDIAppForm); Qt's own
    // high-DPI scaling on top of that would scale twice.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    // Every run starts from the same defaults and leaves nothing behind. Qt's file dialog
    // would otherwise keep its last folder and view in the user's QtProject settings from one
    // run to the next; it gets a settings folder of its own that goes with the run.
    const QTemporaryDir settingsDir;
    if (settingsDir.isValid()) {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, settingsDir.path());
        }
    }
    rr::ui::setUpApplication(app);
    // The application title captions the main window and every error box (TSDIAppForm). It is
    // not made Qt's application display name, which X11 would append to the About box's caption.

    TSDIAppForm form(std::make_unique<rr::ui::QtFileDialogs>());
    TAboutBox aboutBox;  // hidden until About1Click
    form.setAboutBox(&aboutBox);
    form.show();
    // The file named on the command line is opened once the window is on the screen, so
    // that its boxes have the window to stand over. (QApplication has taken its own options
    // out of argv.) Its bytes are the path as they are: Qt's decoding of them would lose a
    // name that is no valid text, which no file manager refuses to pass.
    std::vector<std::filesystem::path> arguments;
    for (const std::string& argument : rr::fileio::command_line_arguments(argc, argv)) {
        arguments.push_back(rr::fileio::path_from_utf8(argument));
    }
    QTimer::singleShot(0, &form, [&form, arguments] { form.openArguments(arguments); });
    // Closing the main window (Exit, Alt+X, the close box) ends the loop with status 0.
    return app.exec();
}
