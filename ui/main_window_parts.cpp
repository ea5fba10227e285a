// The main window's components, built as the design lays them out.

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolButton>

#include "ui/caption_label.h"
#include "ui/hint_router.h"
#include "ui/icons.h"
#include "ui/main_window.h"
#include "ui/status_text.h"
#include "ui/ui_strings.h"

using rr::ui::CaptionLabel;
using rr::ui::HintRouter;
namespace text = rr::ui::text;

namespace {

// The heights of the two bars aligned to the client area's edges, at design.
constexpr int kSpeedPanelHeight = 41;
constexpr int kStatusBarHeight = 26;

// The field grid: four columns, rows 32 apart from top 56.
constexpr int kHeaderNameLeft = 24;
constexpr int kHeaderValueLeft = 288;
constexpr int kPatientNameLeft = 504;
constexpr int kPatientValueLeft = 632;
constexpr int kFilenameValueLeft = 112;
// What a shortened path keeps free before the patient column, so that the two read apart.
constexpr int kFilenameGap = 8;
constexpr int kFirstRowTop = 56;
constexpr int kRowPitch = 32;

constexpr int kLabelFontPixels = 20;
constexpr int kStatusFontPixels = 17;
constexpr int kRadioButtonHeight = 17;

constexpr char kTagProperty[] = "Tag";

QString str(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QString serif() {
    return str(rr::ui::kSerifFace);
}

// The checked button of a group is its one tab stop; the arrow keys move within the group.
// (Qt on its own stops at the first button of a group, checked or not.)
void makeCheckedButtonTabStop(QButtonGroup* group) {
    for (QAbstractButton* button : group->buttons()) {
        auto follow = [button](bool checked) {
            button->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        };
        follow(button->isChecked());
        QObject::connect(button, &QAbstractButton::toggled, button, follow);
    }
}

}  // namespace

CaptionLabel* TSDIAppForm::makeLabel(int number, QWidget* parent, QPoint at, const char* caption) {
    auto* label = new CaptionLabel(parent);
    label->setObjectName(QStringLiteral("Label%1").arg(number));
    label->setFont(layout_.font(serif(), kLabelFontPixels));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    label->move(at);
    label->setCaption(str(caption));
    Label[static_cast<std::size_t>(number)] = label;
    return label;
}

QRadioButton* TSDIAppForm::makeRadioButton(const char* name, QWidget* parent, const QRect& design,
                                           const char* caption, int tag) {
    auto* button = new QRadioButton(str(caption), parent);
    button->setObjectName(QLatin1String(name));
    button->setFont(layout_.font(serif(), kLabelFontPixels));
    button->setProperty(kTagProperty, tag);
    layout_.place(button, design);
    return button;
}

void TSDIAppForm::createSpeedBar(QWidget* client) {
    SpeedPanel = new QFrame(client);
    SpeedPanel->setObjectName(QStringLiteral("SpeedPanel"));
    SpeedPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    SpeedPanel->setLineWidth(1);
    SpeedPanel->setFocusPolicy(Qt::TabFocus);
    // Aligned to the top: the whole width of the client area, however wide.
    SpeedPanel->setGeometry(0, 0, kClientWidth, layout_.extent(0, kSpeedPanelHeight));
    SpeedPanel->setFixedHeight(layout_.extent(0, kSpeedPanelHeight));
    SpeedPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    auto speedButton = [&](const char* name, int left, const QPixmap& picture, const char* hint) {
        auto* button = new QToolButton(SpeedPanel);
        button->setObjectName(QLatin1String(name));
        button->setIcon(QIcon(picture));
        button->setIconSize(QSize(20, 20));
        button->setFocusPolicy(Qt::NoFocus);
        button->setProperty(HintRouter::kProperty, str(hint));
        button->setToolTip(HintRouter::tooltipPart(str(hint)));
        layout_.place(button, {left, 3, 34, 34});
        return button;
    };
    OpenBtn = speedButton("OpenBtn", 14, rr::ui::openFolderPicture(), text::kOpenBtnHint);
    SaveBtn = speedButton("SaveBtn", 47, rr::ui::diskettePicture(), text::kSaveBtnHint);

    makeLabel(31, SpeedPanel, layout_.point(136, 12), text::kBeatClassification);
    RadioButton1 = makeRadioButton("RadioButton1", SpeedPanel, {304, 16, 105, kRadioButtonHeight},
                                   text::kFullName, 1);
    RadioButton2 = makeRadioButton("RadioButton2", SpeedPanel, {416, 16, 73, kRadioButtonHeight},
                                   text::kInitial, 0);

    // Panel1 lies on SpeedPanel without a bevel, so that only its contents show; its radio
    // buttons are a group of their own.
    Panel1 = new QFrame(SpeedPanel);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    layout_.place(Panel1, {496, 6, 449, 33});
    makeLabel(64, Panel1, layout_.point(112, 6), text::kSavePatientData);
    RadioButton3 =
        makeRadioButton("RadioButton3", Panel1, {232, 10, 65, kRadioButtonHeight}, text::kYes, 1);
    RadioButton4 =
        makeRadioButton("RadioButton4", Panel1, {304, 10, 73, kRadioButtonHeight}, text::kNo, 0);

    // Qt's automatic exclusivity searches every descendant of a parent, so the pair on Panel1
    // would interfere with the pair on SpeedPanel: one explicit group per pair instead.
    classificationGroup_ = new QButtonGroup(this);
    classificationGroup_->addButton(RadioButton1);
    classificationGroup_->addButton(RadioButton2);
    patientGroup_ = new QButtonGroup(this);
    patientGroup_->addButton(RadioButton3);
    patientGroup_->addButton(RadioButton4);
    RadioButton2->setChecked(true);
    RadioButton3->setChecked(true);
    makeCheckedButtonTabStop(classificationGroup_);
    makeCheckedButtonTabStop(patientGroup_);
}

void TSDIAppForm::createFieldGrid(QWidget* grid) {
    // The design places the grid in the client area; the grid begins below the speed bar.
    const QPoint origin(0, layout_.extent(0, kSpeedPanelHeight));
    const auto label = [&](int number, int left, int top, const char* caption) {
        makeLabel(number, grid, layout_.point(left, top) - origin, caption);
    };
    const auto place = [&](QWidget* w, const QRect& design) {
        w->setGeometry(layout_.rect(design).translated(-origin));
    };
    for (int row = 0; row < 14; ++row) {
        const int top = kFirstRowTop + row * kRowPitch;
        label(1 + row, kHeaderNameLeft, top, text::kHeaderNames[static_cast<std::size_t>(row)]);
        label(15 + row, kHeaderValueLeft, top, text::kNoValue);
    }
    const int filenameTop = kFirstRowTop + 14 * kRowPitch;
    label(29, kHeaderNameLeft, filenameTop, text::kFilename);
    label(30, kFilenameValueLeft, filenameTop, text::kNoFile);
    // A long path is shortened in the middle so that it ends before the patient column. A
    // file's name is shown as it is: "&" is one of its characters, not an access key.
    Label[30]->setElideWidth(layout_(kPatientNameLeft - kFilenameGap) -
                             layout_(kFilenameValueLeft));
    Label[30]->setLiteral(true);
    for (int row = 0; row < 16; ++row) {
        const int top = kFirstRowTop + row * kRowPitch;
        label(32 + row, kPatientNameLeft, top, text::kPatientNames[static_cast<std::size_t>(row)]);
        label(48 + row, kPatientValueLeft, top, text::kNoValue);
    }

    AutoSave = new QCheckBox(str(text::kAutoSave), grid);
    AutoSave->setObjectName(QStringLiteral("AutoSave"));
    AutoSave->setFont(layout_.font(serif(), kLabelFontPixels));
    AutoSave->setChecked(true);
    place(AutoSave, {24, 536, 113, 17});

    ProgressBar1 = new QProgressBar(grid);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);
    place(ProgressBar1, {136, 536, 353, 20});
    ProgressBar1->hide();
}

QAction* TSDIAppForm::addCommand(QMenu* menu, const Command& command) {
    QAction* action = menu->addAction(str(command.caption));
    action->setObjectName(QLatin1String(command.objectName));
    // Kept as the design's hint, never as a Qt status tip: the status bar shows only what
    // ShowHint puts there.
    action->setProperty(HintRouter::kProperty, str(command.hint));
    QList<QKeySequence> keys;
    for (const QKeyCombination key : command.shortcuts) {
        if (key.key() != Qt::Key_unknown) {
            keys << QKeySequence(key);
        }
    }
    action->setShortcuts(keys);
    return action;
}

void TSDIAppForm::createMenus() {
    MainMenu = menuBar();
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    FileMenu = MainMenu->addMenu(str(text::kFileMenu));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    ViewMenu = MainMenu->addMenu(str(text::kViewMenu));
    ViewMenu->setObjectName(QStringLiteral("ViewMenu"));
    Help1 = MainMenu->addMenu(str(text::kHelpMenu));
    Help1->setObjectName(QStringLiteral("Help1"));
    const std::array<QMenu*, 3> menus{FileMenu, ViewMenu, Help1};
    for (const Command& command : commands()) {
        QMenu* menu = menus[static_cast<std::size_t>(command.menu)];
        if (command.separatorBefore != nullptr) {
            menu->addSeparator()->setObjectName(QLatin1String(command.separatorBefore));
        }
        commandActions_.push_back(addCommand(menu, command));
    }
    enableCommands();

    hints_ = new HintRouter(this);
    hints_->watch(MainMenu);
    hints_->watch(FileMenu);
    hints_->watch(ViewMenu);
    hints_->watch(Help1);
    connect(hints_, &HintRouter::hintChanged, this, &TSDIAppForm::hintChanged);
}

void TSDIAppForm::createStatusBar() {
    StatusBar = statusBar();
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFont(layout_.font(str(rr::ui::kGothicFace), kStatusFontPixels));
    StatusBar->setFixedHeight(layout_.extent(kClientHeight - kStatusBarHeight, kStatusBarHeight));
    StatusBar->setSizeGripEnabled(true);
    // The facts of the loaded recording and of its last export; a menu hint, shown as the
    // bar's message, covers them while it shows.
    statusText_ = new rr::ui::StatusText;
    statusText_->setObjectName(QStringLiteral("StatusText"));
    StatusBar->addWidget(statusText_, 1);
}
