#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/caption_label.h"
#include "ui/file_dialogs.h"
#include "ui/hint_router.h"
#include "ui/hrv_window.h"
#include "ui/icons.h"
#include "ui/tachogram_window.h"
#include "ui/ui_strings.h"

namespace text = rr::ui::text;

namespace {

// The window's outer size at design, frame and caption included.
constexpr int kOuterWidth = 956;
constexpr int kOuterHeight = 645;

// The label face's size at design, by which the window's scale is measured.
constexpr int kLabelFontPixels = 20;

}  // namespace

TSDIAppForm::TSDIAppForm(std::unique_ptr<rr::ui::FileDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(std::move(dialogs)),
      recording_(std::make_unique<rr::recording::Recording>()),
      errorBox_(&rr::ui::showErrorBox),
      warningBox_(&rr::ui::showWarningBox),
      questionBox_(&rr::ui::showQuestionBox),
      systemLocale_(&QLocale::system) {
    setObjectName(QStringLiteral("SDIAppForm"));
    rr::ui::installFontStandIns();
    // The design's window font ("System", Windows' own) has a text height of 22 at 120 pixels
    // per inch; the label face at 20 pixels has exactly that height there, so it takes the
    // window font's place in measuring the scale. Qt's own high-DPI scaling is off (main), so
    // this is the only scaling there is.
    layout_ = rr::ui::DesignLayout::forDisplay(rr::ui::primaryPixelsPerInch(),
                                               QString::fromUtf8(rr::ui::kSerifFace),
                                               kLabelFontPixels, rr::ui::kDesignTextHeight);
    setWindowTitle(QString::fromUtf8(text::kAppTitle));
    // The application carries the window's icon as well, so that a window without a parent
    // (the About box) shows the program's icon and not the toolkit's.
    QApplication::setWindowIcon(rr::ui::programIcon());
    setWindowIcon(rr::ui::programIcon());
    readDecimalSeparator();

    createMenus();
    createClientArea();
    createStatusBar();
    orderTabStops();
    SpeedPanel->setFocus();

    // The area below the menu bar is the design's client area.
    resize(kClientWidth, MainMenu->sizeHint().height() + kClientHeight);
    updateScrollRange();
    setAcceptDrops(true);

    // Only now, with every radio button in its design state, so that building raises no click.
    connectHandlers();
    run(&TSDIAppForm::FormCreate, this);
}

TSDIAppForm::~TSDIAppForm() = default;

std::span<const TSDIAppForm::Command> TSDIAppForm::commands() {
    using enum Menu;
    // The desktop's usual keys as well as the design's access keys. Exit keeps the design's
    // Alt+X first (stored by the design as 32856, the Alt flag 0x8000 plus the key code of
    // X), and Ctrl+Q works as well.
    static const Command table[] = {
        {File,
         "OpenItem",
         "開く(&O)...",
         "ﾌｧｲﾙを開く",
         {Qt::CTRL | Qt::Key_O},
         &TSDIAppForm::OpenItemClick},
        {File,
         "SaveItem",
         "名前を付けて保存(&S)...",
         "現在のﾌｧｲﾙを保存",
         {Qt::CTRL | Qt::Key_S, Qt::CTRL | Qt::SHIFT | Qt::Key_S},
         &TSDIAppForm::SaveItemClick},
        {File,
         "ExitItem",
         "終了(&X)",
         "ｱﾌﾟﾘｹｰｼｮﾝの終了",
         {Qt::ALT | Qt::Key_X, Qt::CTRL | Qt::Key_Q},
         &TSDIAppForm::ExitItemClick,
         "N1"},
        // Nothing to plot until a file with a beat is open.
        {View,
         "TachogramItem",
         "ﾀｺｸﾞﾗﾑ(&T)...",
         "R-R間隔の推移を表示",
         {Qt::CTRL | Qt::Key_T},
         &TSDIAppForm::TachogramItemClick,
         nullptr,
         true},
        {View,
         "HrvItem",
         "HRV解析(&H)...",
         "心拍変動の解析結果を表示",
         {Qt::CTRL | Qt::Key_H},
         &TSDIAppForm::HrvItemClick,
         nullptr,
         true},
        {Help, "About1", "ﾊﾞｰｼﾞｮﾝ情報(&A)...", "", {Qt::Key_F1}, &TSDIAppForm::About1Click},
    };
    return table;
}

void TSDIAppForm::createClientArea() {
    // The speed bar along its top, and below it the field grid, which alone scrolls when the
    // window is made smaller than its contents.
    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("ClientArea"));
    createSpeedBar(client);
    fieldGrid_ = new QWidget;
    fieldGrid_->setObjectName(QStringLiteral("FieldGrid"));
    createFieldGrid(fieldGrid_);
    scrollArea_ = new QScrollArea;
    scrollArea_->setObjectName(QStringLiteral("FieldScroller"));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setWidget(fieldGrid_);
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(SpeedPanel);
    column->addWidget(scrollArea_, 1);
    setCentralWidget(client);
}

void TSDIAppForm::orderTabStops() {
    // The checked radio button of each pair is its group's one tab stop.
    setTabOrder(SpeedPanel, RadioButton1);
    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, RadioButton3);
    setTabOrder(RadioButton3, RadioButton4);
    setTabOrder(RadioButton4, AutoSave);
}

void TSDIAppForm::connectHandlers() {
    const std::span<const Command> table = commands();
    for (std::size_t i = 0; i < table.size(); ++i) {
        QAction* action = commandActions_[i];
        connect(action, &QAction::triggered, this,
                [this, action, handler = table[i].handler] { run(handler, action); });
    }
    // The speed buttons run the handlers of the menu commands they stand for.
    connect(OpenBtn, &QToolButton::clicked, this,
            [this] { run(&TSDIAppForm::OpenItemClick, OpenBtn); });
    connect(SaveBtn, &QToolButton::clicked, this,
            [this] { run(&TSDIAppForm::SaveItemClick, SaveBtn); });

    // A radio button's handler runs when it becomes checked (by mouse, keyboard or program),
    // never when the checked one is clicked again.
    auto onChecked = [this](QRadioButton* button, Handler handler) {
        connect(button, &QAbstractButton::toggled, this, [this, button, handler](bool checked) {
            if (checked) {
                run(handler, button);
            }
        });
    };
    onChecked(RadioButton1, &TSDIAppForm::RadioButtonClick);
    onChecked(RadioButton2, &TSDIAppForm::RadioButtonClick);
    onChecked(RadioButton3, &TSDIAppForm::RadioButtonSBClick);
    onChecked(RadioButton4, &TSDIAppForm::RadioButtonSBClick);
}

void TSDIAppForm::enableCommands() {
    const bool hasBeats = rr::recording::beats_in_table(recording_->beats) > 0;
    const std::span<const Command> table = commands();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].needsBeats) {
            commandActions_[i]->setEnabled(hasBeats);
        }
    }
}

void TSDIAppForm::run(Handler handler, QObject* sender) {
    guarded([&] { (this->*handler)(sender); });
}

void TSDIAppForm::reportException(const char* what) {
    // An exception's text comes from the library in the user's locale.
    showError(what ? QString::fromLocal8Bit(what) : QString::fromUtf8(text::kUnknownError));
}

void TSDIAppForm::showError(const QString& message) {
    errorBox_(this, message);
}

// ---- Handlers ----

const QString& TSDIAppForm::applicationHint() const {
    return hints_->hint();
}

void TSDIAppForm::ShowHint(QObject*) {
    const QString& hint = hints_->hint();
    if (hint.isEmpty()) {
        StatusBar->clearMessage();
    } else {
        StatusBar->showMessage(hint);
    }
}

void TSDIAppForm::ExitItemClick(QObject*) {
    // No question and no close handler: the event loop ends once this handler has returned.
    close();
}

void TSDIAppForm::About1Click(QObject*) {
    if (aboutBox_) {
        aboutBox_->exec();
    }
}

void TSDIAppForm::FormCreate(QObject*) {
    connect(this, &TSDIAppForm::hintChanged, this, [this] { run(&TSDIAppForm::ShowHint, this); });

    // Centred on the whole primary screen by the design's outer size. C++ division truncates
    // toward zero, and nothing clamps: on a small screen the window reaches past the top left.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - kOuterWidth) / 2,
             area.y() + (area.height() - kOuterHeight) / 2);
    }
}

void TSDIAppForm::RadioButtonClick(QObject* sender) {
    options_.label_style = sender->property("Tag").toInt();
}

void TSDIAppForm::RadioButtonSBClick(QObject* sender) {
    options_.include_patient = sender->property("Tag").toInt();
}

// ---- Events ----

void TSDIAppForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange) {
        readDecimalSeparator();
    }
    QMainWindow::changeEvent(event);
}

void TSDIAppForm::readDecimalSeparator() {
    // One character, or "." when the locale names something else.
    const auto point = systemLocale_().decimalPoint().toUcs4();
    decimalSeparator_ = point.size() == 1 ? static_cast<char32_t>(point.front()) : U'.';
}

void TSDIAppForm::updateScrollRange() {
    // The scroll range covers every component of the grid that is not hidden.
    int right = 0;
    int bottom = 0;
    for (const QWidget* w : fieldGrid_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isHidden()) {
            right = std::max(right, w->geometry().right() + 1);
            bottom = std::max(bottom, w->geometry().bottom() + 1);
        }
    }
    fieldGrid_->setMinimumSize(right, bottom);
}
