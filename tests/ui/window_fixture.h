#pragma once

// What the main window's tests share: file dialogs answered from a queue, error and warning
// boxes recorded instead of shown, .hrv fixtures on disk, and a way to answer a real modal box.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QtTest>
#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "tests/support/temp_dir.h"
#include "tools/hrv_builder.h"
#include "ui/caption_label.h"
#include "ui/file_dialogs.h"
#include "ui/main_window.h"

namespace rr::testing {

/// The window's dialogs, answered from queues: a path (for Save As with the format of the
/// filter chosen), or std::nullopt for cancel. A dialog run with nothing queued throws, which
/// the window's guard turns into an error box that the test then sees.
class FakeDialogs : public rr::ui::FileDialogs {
public:
    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<rr::ui::SaveChoice>> saveAnswers;
    std::function<void()> beforeOpen;  // runs first in openPath (a test makes it throw)
    int openRuns = 0;
    int saveRuns = 0;
    QStringList opened;      // what the window reported as opened, in order
    QStringList savedPaths;  // what the window reported as written by Save As, in order

    std::optional<QString> openPath(QWidget*) override {
        ++openRuns;
        if (beforeOpen) {
            beforeOpen();
        }
        return next(openAnswers, "open");
    }
    std::optional<rr::ui::SaveChoice> savePath(QWidget*) override {
        ++saveRuns;
        return next(saveAnswers, "save");
    }
    void recordingOpened(const QString& path) override { opened << path; }
    void saved(const QString& path) override { savedPaths << path; }

private:
    template <class T>
    static std::optional<T> next(std::deque<std::optional<T>>& answers, const char* which) {
        if (answers.empty()) {
            throw std::logic_error(std::string("no answer queued for the ") + which + " dialog");
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

/// The main window's components, found by the design names they carry as objectNames.
struct FormParts {
    QMenuBar* MainMenu = nullptr;
    QMenu* FileMenu = nullptr;
    QAction* N1 = nullptr;
    QMenu* ViewMenu = nullptr;
    QMenu* Help1 = nullptr;
    std::map<std::string, QAction*> items;  // every menu command, by its design name
    QFrame* SpeedPanel = nullptr;
    QToolButton* OpenBtn = nullptr;
    QToolButton* SaveBtn = nullptr;
    QStatusBar* StatusBar = nullptr;
    std::array<rr::ui::CaptionLabel*, 65> Label{};  // Label[1] .. Label[64]
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QCheckBox* AutoSave = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QFrame* Panel1 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QRadioButton* RadioButton4 = nullptr;

    explicit FormParts(QWidget& form) {
        MainMenu = find<QMenuBar>(form, "MainMenu");
        FileMenu = find<QMenu>(form, "FileMenu");
        N1 = find<QAction>(form, "N1");
        ViewMenu = find<QMenu>(form, "ViewMenu");
        Help1 = find<QMenu>(form, "Help1");
        for (const TSDIAppForm::Command& command : TSDIAppForm::commands()) {
            items[command.objectName] = find<QAction>(form, command.objectName);
        }
        SpeedPanel = find<QFrame>(form, "SpeedPanel");
        OpenBtn = find<QToolButton>(form, "OpenBtn");
        SaveBtn = find<QToolButton>(form, "SaveBtn");
        StatusBar = find<QStatusBar>(form, "StatusBar");
        for (int n = 1; n <= 64; ++n) {
            Label[static_cast<std::size_t>(n)] = find<rr::ui::CaptionLabel>(
                form, QStringLiteral("Label%1").arg(n).toLatin1().constData());
        }
        RadioButton1 = find<QRadioButton>(form, "RadioButton1");
        RadioButton2 = find<QRadioButton>(form, "RadioButton2");
        AutoSave = find<QCheckBox>(form, "AutoSave");
        ProgressBar1 = find<QProgressBar>(form, "ProgressBar1");
        Panel1 = find<QFrame>(form, "Panel1");
        RadioButton3 = find<QRadioButton>(form, "RadioButton3");
        RadioButton4 = find<QRadioButton>(form, "RadioButton4");
    }

    /// The menu command of that design name; one the window lacks stops the test.
    QAction* item(const std::string& name) const {
        const auto found = items.find(name);
        if (found == items.end()) {
            throw std::logic_error("the window has no menu command named " + name);
        }
        return found->second;
    }

    /// The one component of that name and kind; a missing or doubled one stops the test.
    template <class T>
    static T* find(QWidget& form, const char* name) {
        const QList<T*> found = form.findChildren<T*>(QLatin1String(name));
        if (found.size() != 1) {
            throw std::logic_error(std::string("the window has ") + std::to_string(found.size()) +
                                   " components named " + name);
        }
        return found.front();
    }
};

/// A main window with fake dialogs whose error boxes are recorded in `errors` (each the text
/// before any full stop the box adds), whose warning boxes in `warningBoxes` and whose
/// questions in `questions`.
struct WindowUnderTest {
    FakeDialogs* dialogs = nullptr;
    std::unique_ptr<TSDIAppForm> form;
    FormParts parts;
    QStringList errors;
    QStringList warningBoxes;
    QStringList questions;  // the yes-or-no questions asked, answered with `answer`
    bool answer = false;

    WindowUnderTest() : form(makeForm(dialogs)), parts(*form) {
        form->setErrorBox([this](QWidget*, const QString& text) { errors << text; });
        form->setWarningBox([this](QWidget*, const QString& text) { warningBoxes << text; });
        form->setQuestionBox([this](QWidget*, const QString& text) {
            questions << text;
            return answer;
        });
    }

    /// Chooses Open from the menu with the open dialog answering `path`.
    void open(const std::optional<QString>& path) {
        dialogs->openAnswers.push_back(path);
        parts.item("OpenItem")->trigger();
    }
    /// Chooses Save As from the menu with the save dialog answering `path` under the filter
    /// of `format`.
    void saveAs(const std::optional<QString>& path,
                rr::convert::Format format = rr::convert::Format::Csv) {
        if (path) {
            dialogs->saveAnswers.push_back(rr::ui::SaveChoice{*path, format});
        } else {
            dialogs->saveAnswers.push_back(std::nullopt);
        }
        parts.item("SaveItem")->trigger();
    }

private:
    static std::unique_ptr<TSDIAppForm> makeForm(FakeDialogs*& dialogs) {
        auto fake = std::make_unique<FakeDialogs>();
        dialogs = fake.get();
        return std::make_unique<TSDIAppForm>(std::move(fake));
    }
};

/// Shows the window and waits until the display has exposed it.
inline void showAndWait(TSDIAppForm& form) {
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

inline QString qpath(const std::filesystem::path& p) {
    return QFile::decodeName(QByteArray::fromStdString(p.native()));
}

/// A recording of `beats` beats cycling through every interval and class, with a patient
/// record whose texts name their field.
inline rr::tools::HrvContent recordingContent(int beats) {
    rr::tools::HrvContent content;
    content.words.reserve(static_cast<std::size_t>(beats));
    for (int i = 0; i < beats; ++i) {
        content.words.push_back(rr::tools::beat_word(60 + i % 400, i % 8));
    }
    const char* names[] = {"report",  "doc",      "p_name",   "street", "city",   "phone",
                           "id",      "dob",      "age",      "sex",    "height", "weight",
                           "rprtdt",  "testdt",   "indk",     "meds",   "st_tim", "mode",
                           "version", "hospital", "h_street", "h_city", "h_phone"};
    for (std::size_t i = 0; i < content.patient.size(); ++i) {
        content.patient[i] = std::string(names[i]).substr(0, 4) + "-" + std::to_string(i);
    }
    return content;
}

inline std::filesystem::path writeHrv(const std::filesystem::path& p,
                                      const rr::tools::HrvContent& content) {
    write_file(p, rr::tools::hrv_bytes(content));
    return p;
}

/// Drags `mime` onto the middle of `window` and drops it there, as a drag from a file manager
/// does: enter, move, drop. Qt hands a drop only to the widget that took the drag's enter,
/// so a drop sent on its own depends on whatever drag an earlier test left behind. Returns
/// whether the drop was accepted.
inline bool dropOnto(QWidget& window, const QMimeData& mime) {
    const QPoint at = window.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    return drop.isAccepted();
}

/// Calls `act` with the modal widget once one is up (a message box, the About box), from
/// inside its modal loop. If none comes up within `timeoutMs`, or `act` leaves it open, the
/// test fails and the widget is closed, so that the modal loop cannot hang the run.
inline void whenModal(std::function<void(QWidget*)> act, int timeoutMs = 5000) {
    struct Poll : std::enable_shared_from_this<Poll> {
        std::function<void(QWidget*)> act;
        QDeadlineTimer deadline;
        void operator()() {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                act(modal);
                if (QApplication::activeModalWidget() == modal && modal->isVisible()) {
                    QTest::qFail("the modal widget was left open", __FILE__, __LINE__);
                    modal->close();
                }
                return;
            }
            if (deadline.hasExpired()) {
                QTest::qFail("no modal widget came up", __FILE__, __LINE__);
                return;
            }
            QTimer::singleShot(10, [self = shared_from_this()] { (*self)(); });
        }
    };
    auto poll = std::make_shared<Poll>();
    poll->act = std::move(act);
    poll->deadline = QDeadlineTimer(timeoutMs);
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

}  // namespace rr::testing
