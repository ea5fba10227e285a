#pragma once

#include <QKeyCombination>
#include <QLocale>
#include <QMainWindow>
#include <array>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "convert/convert.h"
#include "recording/recording.h"
#include "ui/design_layout.h"
#include "ui/error_box.h"
#include "ui/messages.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QDialog;
class QFrame;
class QMenu;
class QMenuBar;
class QMimeData;
class QProgressBar;
class QRadioButton;
class QScrollArea;
class QStatusBar;
class QToolButton;

namespace rr::ui {
class CaptionLabel;
class FileDialogs;
class HintRouter;
class StatusText;
class TachogramWindow;
class HrvWindow;
}  // namespace rr::ui

/// The main window: the speed bar with the two commands and the two export options, the
/// field grid, "auto save", the progress bar, the status bar for menu hints, and the menus.
///
/// The class, its components and its handlers keep the names of the window's design
/// (TSDIAppForm, SpeedPanel, OpenBtn, Label1 ... Label64, RadioButton1 ..., ProgressBar1,
/// OpenItemClick, FormCreate, ...), against the camelCase of the rest of ui/. The components
/// are the window's own; each carries its design name as its objectName, by which tests and
/// tools find it. The labels are one array indexed by their number: Label[15] is Label15.
/// Each handler takes the sender of its event and runs inside one guard that shows any error
/// in a box and lets the program go on.
///
/// A menu command is one row of commands(): the menus, the connections of its handler and
/// the tests' look-up all read that table, so a new command is its row and its handler.
class TSDIAppForm : public QMainWindow {
    Q_OBJECT

public:
    using Handler = void (TSDIAppForm::*)(QObject*);

    /// The menus of the menu bar, left to right.
    enum class Menu { File, View, Help };

    /// One menu command. The design's names and texts are fixed: the half-width katakana
    /// (ﾌｧｲﾙ, ﾀｺｸﾞﾗﾑ, ﾊﾞｰｼﾞｮﾝ) are distinct characters from their full-width forms.
    struct Command {
        Menu menu;
        const char* objectName;  // the design's name, by which tests and tools find it
        const char* caption;     // "&" marks the access key; "..." ends one that opens a window
        /// The design's hint: the text before the first "|" is the tooltip, the text after it
        /// the status bar's; a hint without "|" serves whole as both.
        const char* hint;
        /// The design's access key and the desktop's usual ones: the menu shows the first;
        /// Qt::Key_unknown where there is none.
        std::array<QKeyCombination, 2> shortcuts;
        Handler handler;
        const char* separatorBefore = nullptr;  // the design's name of a separator above it
        bool needsBeats = false;                // enabled only while the loaded file holds a beat
    };
    /// The window's menu commands, in the order of their menus.
    static std::span<const Command> commands();

    explicit TSDIAppForm(std::unique_ptr<rr::ui::FileDialogs> dialogs, QWidget* parent = nullptr);
    ~TSDIAppForm() override;

    /// The one loaded file; commands and the field display work on it.
    rr::recording::Recording& recording() { return *recording_; }
    const rr::recording::Recording& recording() const { return *recording_; }
    /// What the radio buttons have set; every export reads it.
    const rr::convert::ExportOptions& exportOptions() const { return options_; }

    /// The decimal separator that numbers on the window use: the system's, read at start and
    /// again when the system announces a change of its regional settings.
    char32_t decimalSeparator() const { return decimalSeparator_; }
    /// The application's current hint text (the status-bar part of the highlighted menu
    /// item's hint, or empty).
    const QString& applicationHint() const;
    /// The factor by which the design's pixels were scaled for this display.
    const rr::ui::DesignScale& designScale() const { return layout_.scale(); }

    /// Where error boxes go; showErrorBox unless replaced.
    void setErrorBox(rr::ui::ErrorBox box) { errorBox_ = std::move(box); }
    /// Where the warnings of a read go after Open; showWarningBox unless replaced.
    void setWarningBox(rr::ui::WarningBox box) { warningBox_ = std::move(box); }
    /// Where the question before the auto save of an unlikely file goes; showQuestionBox
    /// unless replaced.
    void setQuestionBox(rr::ui::QuestionBox box) { questionBox_ = std::move(box); }
    /// The About box that About1Click runs modally.
    void setAboutBox(QDialog* box) { aboutBox_ = box; }
    /// Where the system's locale is read from; QLocale::system unless replaced.
    void setSystemLocale(std::function<QLocale()> source) { systemLocale_ = std::move(source); }

    /// Opens the file that the command line names, as Open does with the file its dialog
    /// returns: a path (from the working folder) or a file: URL, its bytes as they are, also
    /// those of a name that is no valid text. Nothing for no argument; an error box for more
    /// than one, and nothing opened.
    void openArguments(const std::vector<std::filesystem::path>& arguments);

    /// The one local regular file that a drag carries, if it carries exactly that.
    static std::optional<QString> droppedFile(const QMimeData* data);

signals:
    /// The application's hint text has changed (FormCreate routes it to ShowHint).
    void hintChanged();

protected:
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The client area at design, the part below the menu bar.
    static constexpr int kClientWidth = 948;
    static constexpr int kClientHeight = 596;

    // The design's event handlers, in its order.
    void ShowHint(QObject* sender);
    void ExitItemClick(QObject* sender);
    void OpenItemClick(QObject* sender);
    void SaveItemClick(QObject* sender);
    void About1Click(QObject* sender);
    void TachogramItemClick(QObject* sender);
    void HrvItemClick(QObject* sender);
    void FormCreate(QObject* sender);
    void RadioButtonClick(QObject* sender);
    void RadioButtonSBClick(QObject* sender);

    // Building (main_window_parts.cpp).
    void createClientArea();
    void orderTabStops();
    void createSpeedBar(QWidget* client);
    void createFieldGrid(QWidget* grid);
    void createMenus();
    void createStatusBar();
    void connectHandlers();
    void enableCommands();
    QAction* addCommand(QMenu* menu, const Command& command);
    rr::ui::CaptionLabel* makeLabel(int number, QWidget* parent, QPoint at, const char* caption);
    QRadioButton* makeRadioButton(const char* name, QWidget* parent, const QRect& design,
                                  const char* caption, int tag);
    void readDecimalSeparator();
    void updateScrollRange();

    // The guard around every handler.
    template <class F>
    void guarded(F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            reportException(e.what());
        } catch (...) {
            reportException(nullptr);
        }
    }
    void reportException(const char* what);
    void run(Handler handler, QObject* sender);

    // Commands (commands.cpp).
    void openChosenFile(const std::filesystem::path& path);
    bool loadFile(const std::filesystem::path& file);
    void showWarnings(const QString& path);
    bool mayAutoSave(const std::filesystem::path& inputPath);
    void autoSave(const std::filesystem::path& inputPath);
    bool exportTo(const std::filesystem::path& target, rr::ui::Action action,
                  rr::convert::Format format);
    void showError(const QString& text);
    void showFacts();

    // The field display (field_view.cpp).
    friend void show_recording(TSDIAppForm& form);
    void showRecording();

    // The components, in the order of the design. OpenDialog and SaveDialog are the
    // FileDialogs given to the constructor.
    QMenuBar* MainMenu = nullptr;
    QMenu* FileMenu = nullptr;
    QMenu* ViewMenu = nullptr;
    QMenu* Help1 = nullptr;
    std::vector<QAction*> commandActions_;  // one for each row of commands(), in its order
    QFrame* SpeedPanel = nullptr;
    QToolButton* OpenBtn = nullptr;
    QToolButton* SaveBtn = nullptr;
    QStatusBar* StatusBar = nullptr;
    std::array<rr::ui::CaptionLabel*, 65> Label{};  // Label[1] .. Label[64]; [0] unused
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QCheckBox* AutoSave = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QFrame* Panel1 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QRadioButton* RadioButton4 = nullptr;

    std::unique_ptr<rr::ui::FileDialogs> dialogs_;
    std::unique_ptr<rr::recording::Recording> recording_;
    rr::convert::ExportOptions options_;
    // The file the Recording was read from, once one was: the exports never write it.
    std::optional<rr::convert::FileIdentity> loadedFile_;
    // Its permission bits, and the folder it was opened from: an export is no more
    // readable than the recording, and one beside it goes into that very folder.
    std::uint32_t loadedMode_ = 0666;
    rr::convert::Folder loadedFolder_;
    QString loadedPath_;
    // The tachogram, once ﾀｺｸﾞﾗﾑ has opened it; it follows every Open after that.
    std::unique_ptr<rr::ui::TachogramWindow> tachogram_;
    // The HRV analysis, once HRV解析 has opened it; it follows every Open after that.
    std::unique_ptr<rr::ui::HrvWindow> hrv_;
    std::vector<rr::convert::Warning> lastWarnings_;  // what the last read found
    rr::ui::ErrorBox errorBox_;
    rr::ui::WarningBox warningBox_;
    rr::ui::QuestionBox questionBox_;
    QDialog* aboutBox_ = nullptr;
    std::function<QLocale()> systemLocale_;
    char32_t decimalSeparator_ = U'.';
    rr::ui::DesignLayout layout_;
    rr::ui::HintRouter* hints_ = nullptr;
    // What the status bar says while no menu hint covers it: the loaded recording, and what
    // its last export wrote.
    rr::ui::StatusText* statusText_ = nullptr;
    QString recordingFacts_;
    QString exportFacts_;
    QScrollArea* scrollArea_ = nullptr;
    QWidget* fieldGrid_ = nullptr;  // the part of the client area below the speed bar
    QButtonGroup* classificationGroup_ = nullptr;
    QButtonGroup* patientGroup_ = nullptr;
};

/// Puts the loaded Recording on the window: the fourteen header values and sixteen patient
/// values into their labels (numbers by the display rules with the window's decimal
/// separator, texts decoded as code page 932), then repaints the window at once.
void show_recording(TSDIAppForm& form);
