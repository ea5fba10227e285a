#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolButton>
#include <algorithm>

#include "ui/caption_label.h"
#include "ui/file_dialogs.h"
#include "ui/icons.h"
#include "ui/tachogram_window.h"
#include "ui/ui_strings.h"

using rr::ui::CaptionLabel;
using rr::ui::DesignScale;
namespace text = rr::ui::text;

namespace {

// The window's outer size at design (frame and caption included) and its client area, the
// part below the menu bar.
constexpr int kOuterWidth = 956;
constexpr int kOuterHeight = 645;
constexpr int kClientWidth = 948;
constexpr int kClientHeight = 596;

// Heights of the two aligned bars at design.
constexpr int kSpeedPanelHeight = 41;
constexpr int kStatusBarHeight = 26;

// The field grid: four columns, rows 32 apart from top 56.
constexpr int kHeaderNameLeft = 24;
constexpr int kHeaderValueLeft = 288;
constexpr int kPatientNameLeft = 504;
constexpr int kPatientValueLeft = 632;
constexpr int kFirstRowTop = 56;
constexpr int kRowPitch = 32;

constexpr int kLabelFontPixels = 20;
constexpr int kStatusFontPixels = 17;
constexpr char kLabelFace[] = "Times New Roman";
constexpr char kStatusFace[] = "ＭＳ Ｐゴシック";

constexpr char kHintProperty[] = "Hint";
constexpr char kTagProperty[] = "Tag";

QString str(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A hint splits at its first "|": tooltip part before, status-bar part after; without "|"
// the whole text is both.
QString tooltipPart(const QString& hint) {
    const auto bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

QString statusPart(const QString& hint) {
    const auto bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

// The design's faces are Windows fonts; name the metric-compatible ones that stand in for
// them here, so the window does not depend on what fontconfig happens to choose.
void installFontSubstitutions() {
    QFont::insertSubstitution(str(kLabelFace), QStringLiteral("Liberation Serif"));
    QFont::insertSubstitution(str(kStatusFace), QStringLiteral("IPAPGothic"));
}

QFont pixelFont(const char* face, int pixels) {
    QFont font(str(face));
    font.setPixelSize(std::max(pixels, 1));
    return font;
}

// The scale for the primary display. The design measured its window font at 120 pixels per
// inch with a text height of 22. That font ("System") is Windows' own; the label face at 20
// pixels has exactly that text height at the design resolution, so it takes its place: its
// size follows pixels per inch over 120, and the height of "0" it then has, over 22, is the
// factor for every component. Qt's own high-DPI scaling is off (main), so this is the only
// scaling there is.
DesignScale measureScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int ppi = screen ? qRound(screen->logicalDotsPerInchY()) : rr::ui::kDesignPixelsPerInch;
    if (ppi == rr::ui::kDesignPixelsPerInch) {
        return {};
    }
    const QFont font =
        pixelFont(kLabelFace, rr::ui::mul_div(kLabelFontPixels, ppi, rr::ui::kDesignPixelsPerInch));
    return {QFontMetrics(font).height(), rr::ui::kDesignTextHeight};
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

TSDIAppForm::TSDIAppForm(std::unique_ptr<rr::ui::FileDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(std::move(dialogs)),
      recording_(std::make_unique<rr::recording::Recording>()),
      errorBox_(&rr::ui::showErrorBox),
      warningBox_(&rr::ui::showWarningBox),
      systemLocale_(&QLocale::system) {
    setObjectName(QStringLiteral("SDIAppForm"));
    installFontSubstitutions();
    scale_ = measureScale();
    setWindowTitle(str(text::kAppTitle));
    // The application carries the window's icon as well, so that a window without a parent
    // (the About box) shows the program's icon and not the toolkit's.
    QApplication::setWindowIcon(rr::ui::programIcon());
    setWindowIcon(rr::ui::programIcon());
    readDecimalSeparator();

    createMenus();
    client_ = new QWidget;
    client_->setObjectName(QStringLiteral("ClientArea"));
    createSpeedBar(client_);
    createFieldGrid(client_);
    client_->installEventFilter(this);

    // Scroll bars appear when the window is made smaller than its contents.
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setWidget(client_);
    setCentralWidget(scrollArea_);
    createStatusBar();

    // The checked radio button of each pair is its group's one tab stop.
    setTabOrder(SpeedPanel, RadioButton1);
    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, RadioButton3);
    setTabOrder(RadioButton3, RadioButton4);
    setTabOrder(RadioButton4, AutoSave);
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

QFont TSDIAppForm::designFont(const char* family, int pixels) const {
    return pixelFont(family, scale_(pixels));
}

void TSDIAppForm::place(QWidget* w, int left, int top, int width, int height) const {
    w->setGeometry(scale_(left), scale_(top), scale_.extent(left, width),
                   scale_.extent(top, height));
}

CaptionLabel* TSDIAppForm::makeLabel(int number, QWidget* parent, int left, int top,
                                     const char* caption) {
    auto* label = new CaptionLabel(parent);
    label->setObjectName(QStringLiteral("Label%1").arg(number));
    label->setFont(designFont(kLabelFace, kLabelFontPixels));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    label->move(scale_(left), scale_(top));
    label->setCaption(str(caption));
    Label[static_cast<std::size_t>(number)] = label;
    return label;
}

QRadioButton* TSDIAppForm::makeRadioButton(const char* name, QWidget* parent, int left, int top,
                                           int width, const char* caption, int tag) {
    auto* button = new QRadioButton(str(caption), parent);
    button->setObjectName(QLatin1String(name));
    button->setFont(designFont(kLabelFace, kLabelFontPixels));
    button->setProperty(kTagProperty, tag);
    place(button, left, top, width, 17);
    return button;
}

void TSDIAppForm::createSpeedBar(QWidget* client) {
    SpeedPanel = new QFrame(client);
    SpeedPanel->setObjectName(QStringLiteral("SpeedPanel"));
    SpeedPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    SpeedPanel->setLineWidth(1);
    SpeedPanel->setFocusPolicy(Qt::TabFocus);
    SpeedPanel->setGeometry(0, 0, kClientWidth, scale_.extent(0, kSpeedPanelHeight));

    auto speedButton = [&](const char* name, int left, const QPixmap& picture, const char* hint) {
        auto* button = new QToolButton(SpeedPanel);
        button->setObjectName(QLatin1String(name));
        button->setIcon(QIcon(picture));
        button->setIconSize(QSize(20, 20));
        button->setFocusPolicy(Qt::NoFocus);
        button->setProperty(kHintProperty, str(hint));
        button->setToolTip(tooltipPart(str(hint)));
        place(button, left, 3, 34, 34);
        return button;
    };
    OpenBtn = speedButton("OpenBtn", 14, rr::ui::openFolderPicture(), text::kOpenBtnHint);
    SaveBtn = speedButton("SaveBtn", 47, rr::ui::diskettePicture(), text::kSaveBtnHint);

    makeLabel(31, SpeedPanel, 136, 12, text::kBeatClassification);
    RadioButton1 = makeRadioButton("RadioButton1", SpeedPanel, 304, 16, 105, text::kFullName, 1);
    RadioButton2 = makeRadioButton("RadioButton2", SpeedPanel, 416, 16, 73, text::kInitial, 0);

    // Panel1 lies on SpeedPanel without a bevel, so that only its contents show; its radio
    // buttons are a group of their own.
    Panel1 = new QFrame(SpeedPanel);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    place(Panel1, 496, 6, 449, 33);
    makeLabel(64, Panel1, 112, 6, text::kSavePatientData);
    RadioButton3 = makeRadioButton("RadioButton3", Panel1, 232, 10, 65, text::kYes, 1);
    RadioButton4 = makeRadioButton("RadioButton4", Panel1, 304, 10, 73, text::kNo, 0);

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

void TSDIAppForm::createFieldGrid(QWidget* client) {
    for (int row = 0; row < 14; ++row) {
        const int top = kFirstRowTop + row * kRowPitch;
        makeLabel(1 + row, client, kHeaderNameLeft, top,
                  text::kHeaderNames[static_cast<std::size_t>(row)]);
        makeLabel(15 + row, client, kHeaderValueLeft, top, text::kNoValue);
    }
    const int filenameTop = kFirstRowTop + 14 * kRowPitch;
    makeLabel(29, client, kHeaderNameLeft, filenameTop, text::kFilename);
    makeLabel(30, client, 112, filenameTop, text::kNoFile);
    for (int row = 0; row < 16; ++row) {
        const int top = kFirstRowTop + row * kRowPitch;
        makeLabel(32 + row, client, kPatientNameLeft, top,
                  text::kPatientNames[static_cast<std::size_t>(row)]);
        makeLabel(48 + row, client, kPatientValueLeft, top, text::kNoValue);
    }

    AutoSave = new QCheckBox(str(text::kAutoSave), client);
    AutoSave->setObjectName(QStringLiteral("AutoSave"));
    AutoSave->setFont(designFont(kLabelFace, kLabelFontPixels));
    AutoSave->setChecked(true);
    place(AutoSave, 24, 536, 113, 17);

    ProgressBar1 = new QProgressBar(client);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);
    place(ProgressBar1, 136, 536, 353, 20);
    ProgressBar1->hide();
}

void TSDIAppForm::createMenus() {
    MainMenu = menuBar();
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    auto item = [&](QMenu* menu, const char* name, const char* caption, const char* hint) {
        QAction* action = menu->addAction(str(caption));
        action->setObjectName(QLatin1String(name));
        // Kept as the design's hint, never as a Qt status tip: the status bar shows only
        // what ShowHint puts there.
        action->setProperty(kHintProperty, str(hint));
        return action;
    };
    FileMenu = MainMenu->addMenu(str(text::kFileMenu));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    OpenItem = item(FileMenu, "OpenItem", text::kOpenItem, text::kOpenItemHint);
    SaveItem = item(FileMenu, "SaveItem", text::kSaveItem, text::kSaveItemHint);
    N1 = FileMenu->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    ExitItem = item(FileMenu, "ExitItem", text::kExitItem, text::kExitItemHint);
    // Alt+X (stored by the design as 32856: the Alt flag 0x8000 plus the key code of X).
    ExitItem->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    ViewMenu = MainMenu->addMenu(str(text::kViewMenu));
    ViewMenu->setObjectName(QStringLiteral("ViewMenu"));
    TachogramItem = item(ViewMenu, "TachogramItem", text::kTachogramItem, text::kTachogramItemHint);
    TachogramItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    TachogramItem->setEnabled(false);
    Help1 = MainMenu->addMenu(str(text::kHelpMenu));
    Help1->setObjectName(QStringLiteral("Help1"));
    About1 = item(Help1, "About1", text::kAbout1, "");
}

void TSDIAppForm::createStatusBar() {
    StatusBar = statusBar();
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFont(designFont(kStatusFace, kStatusFontPixels));
    StatusBar->setFixedHeight(scale_.extent(kClientHeight - kStatusBarHeight, kStatusBarHeight));
    StatusBar->setSizeGripEnabled(true);
}

void TSDIAppForm::connectHandlers() {
    connect(OpenItem, &QAction::triggered, this,
            [this] { run(&TSDIAppForm::OpenItemClick, OpenItem); });
    connect(OpenBtn, &QToolButton::clicked, this,
            [this] { run(&TSDIAppForm::OpenItemClick, OpenBtn); });
    connect(SaveItem, &QAction::triggered, this,
            [this] { run(&TSDIAppForm::SaveItemClick, SaveItem); });
    connect(SaveBtn, &QToolButton::clicked, this,
            [this] { run(&TSDIAppForm::SaveItemClick, SaveBtn); });
    connect(ExitItem, &QAction::triggered, this,
            [this] { run(&TSDIAppForm::ExitItemClick, ExitItem); });
    connect(About1, &QAction::triggered, this, [this] { run(&TSDIAppForm::About1Click, About1); });
    connect(TachogramItem, &QAction::triggered, this,
            [this] { run(&TSDIAppForm::TachogramItemClick, TachogramItem); });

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

    // The highlight moving in an open menu sets the application's hint; closing it empties it.
    for (QMenu* menu : {FileMenu, ViewMenu, Help1}) {
        connect(menu, &QMenu::hovered, this, [this] { scheduleMenuHintRefresh(); });
        connect(menu, &QMenu::aboutToHide, this, [this] { setApplicationHint({}); });
    }
    connect(MainMenu, &QMenuBar::hovered, this, [this] { scheduleMenuHintRefresh(); });
}

void TSDIAppForm::run(Handler handler, QObject* sender) {
    guarded([&] { (this->*handler)(sender); });
}

void TSDIAppForm::reportException(const char* what) {
    // An exception's text comes from the library in the user's locale.
    showError(what ? QString::fromLocal8Bit(what) : str(text::kUnknownError));
}

void TSDIAppForm::showError(const QString& message) {
    errorBox_(this, message);
}

// ---- Handlers ----

void TSDIAppForm::ShowHint(QObject*) {
    if (applicationHint_.isEmpty()) {
        StatusBar->clearMessage();
    } else {
        StatusBar->showMessage(applicationHint_);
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
    options_.label_style = sender->property(kTagProperty).toInt();
}

void TSDIAppForm::RadioButtonSBClick(QObject* sender) {
    options_.include_patient = sender->property(kTagProperty).toInt();
}

// ---- Hints ----

void TSDIAppForm::setApplicationHint(const QString& hint) {
    if (hint == applicationHint_) {
        return;
    }
    applicationHint_ = hint;
    emit hintChanged();
}

void TSDIAppForm::scheduleMenuHintRefresh() {
    // A menu moving its highlight passes through "no item" on the way; looking once it has
    // settled keeps the hint from flickering through empty and raising needless hint events.
    if (menuHintRefreshPending_) {
        return;
    }
    menuHintRefreshPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            menuHintRefreshPending_ = false;
            refreshMenuHint();
        },
        Qt::QueuedConnection);
}

void TSDIAppForm::refreshMenuHint() {
    QString hint;
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        menu && menu->isVisible()) {
        if (const QAction* action = menu->activeAction()) {
            hint = statusPart(action->property(kHintProperty).toString());
        }
    }
    setApplicationHint(hint);
}

// ---- Events ----

bool TSDIAppForm::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        // Qt's own status tips would write into the status bar behind ShowHint's back. Menus
        // send one whenever their highlight moves, also onto nothing: take it as that signal.
        scheduleMenuHintRefresh();
        return true;
    }
    return QMainWindow::event(event);
}

bool TSDIAppForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize) {
        // The speed bar is aligned to the top: it spans the whole width of the client area.
        SpeedPanel->resize(client_->width(), SpeedPanel->height());
    }
    return QMainWindow::eventFilter(watched, event);
}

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
    // The scroll range covers every component that is not hidden; the speed bar follows the
    // width of the window, so its contents count instead of itself.
    int right = 0;
    int bottom = SpeedPanel->height();
    for (const QWidget* w : SpeedPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        right = std::max(right, w->geometry().right() + 1);
    }
    for (const QWidget* w : client_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == SpeedPanel || w->isHidden()) {
            continue;
        }
        right = std::max(right, w->geometry().right() + 1);
        bottom = std::max(bottom, w->geometry().bottom() + 1);
    }
    client_->setMinimumSize(right, bottom);
}
