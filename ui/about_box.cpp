#include "ui/about_box.h"

#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <utility>

#include "ui/design_layout.h"
#include "ui/icons.h"

namespace {

const QString kCaption = QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報");
const QString kProductName = QStringLiteral("BRINDOR1");
const QString kVersion = QStringLiteral("Version 1.01");
// Both lines fit one line of the panel's font within the panel, as the design's texts did.
const QString kCredits = QStringLiteral("(C) 2026 brindor team");
const QString kComments = QStringLiteral("Reports: issue tracker");

// The layout is drawn in pixels for a screen of 120 pixels per inch, where the box's font is
// 15 pixels high and the panel's 23.
constexpr int kBoxFontPixels = 15;
constexpr int kPanelFontPixels = 23;
constexpr QSize kClientSize{373, 273};

struct Place {
    const char* name;
    QRect rect;
};
constexpr Place kPanel1{"Panel1", {10, 10, 351, 201}};
constexpr Place kProgramIcon{"ProgramIcon", {58, 26, 81, 71}};  // on Panel1
constexpr Place kProductNamePlace{"ProductName", {166, 20, 96, 23}};
constexpr Place kVersionPlace{"Version", {166, 58, 123, 23}};
constexpr Place kCreditsPlace{"Credits", {58, 116, 240, 23}};
constexpr Place kCommentsPlace{"Comments", {58, 154, 238, 23}};
constexpr Place kOKButton{"OKButton", {150, 223, 81, 41}};

QFont boxFont(int pixels) {
    return rr::ui::pixelFont(QString::fromUtf8(rr::ui::kGothicFace), pixels);
}

QLabel* addLabel(QWidget* parent, const Place& place, const QString& text,
                 const rr::ui::DesignLayout& layout) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(place.name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->move(layout.point(place.rect.left(), place.rect.top()));
    return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : TAboutBox(parent, rr::ui::primaryPixelsPerInch()) {}

TAboutBox::TAboutBox(QWidget* parent, int pixelsPerInch) : QDialog(parent) {
    rr::ui::installFontStandIns();

    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(kCaption);
    // A fixed dialog frame: caption with the close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    // The box's font follows the screen's pixels per inch; the layout then follows the height
    // of that font against the height the same font has at the design resolution (15 for the
    // design's Gothic; our stand-in may measure a pixel more, so it is measured, not assumed).
    setFont(boxFont(rr::ui::mul_div(kBoxFontPixels, pixelsPerInch, rr::ui::kDesignPixelsPerInch)));
    const rr::ui::DesignLayout layout = rr::ui::DesignLayout::forDisplay(
        pixelsPerInch, QString::fromUtf8(rr::ui::kGothicFace), kBoxFontPixels,
        QFontMetrics(boxFont(kBoxFontPixels)).height());

    setFixedSize(layout(kClientSize.width()), layout(kClientSize.height()));

    auto* panel = new QFrame(this);
    panel->setObjectName(QLatin1String(kPanel1.name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setFont(layout.font(QString::fromUtf8(rr::ui::kGothicFace), kPanelFontPixels));
    layout.place(panel, kPanel1.rect);

    // The icon keeps its own 32 x 32 pixels in the top left corner of its area at every
    // resolution: it is neither stretched nor centred.
    auto* icon = new QLabel(panel);
    icon->setObjectName(QLatin1String(kProgramIcon.name));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    icon->setPixmap(rr::ui::programIconPixmap());
    layout.place(icon, kProgramIcon.rect);

    // The labels size themselves to their text from their fixed left edge.
    for (const auto& [place, text] :
         {std::pair{kProductNamePlace, kProductName}, std::pair{kVersionPlace, kVersion},
          std::pair{kCreditsPlace, kCredits}}) {
        addLabel(panel, place, text, layout)->adjustSize();
    }
    // The contact line keeps its width and breaks into further lines downward.
    QLabel* comments = addLabel(panel, kCommentsPlace, kComments, layout);
    comments->setWordWrap(true);
    const int commentsWidth =
        layout.extent(kCommentsPlace.rect.left(), kCommentsPlace.rect.width());
    comments->resize(commentsWidth, comments->heightForWidth(commentsWidth));

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QLatin1String(kOKButton.name));
    okButton_->setDefault(true);
    layout.place(okButton_, kOKButton.rect);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
}

QPoint TAboutBox::centredPosition(const QRect& screen, const QSize& outerSize) {
    // Halves rounded down (toward minus infinity), then raised onto the screen.
    const auto half = [](int free) { return free >= 0 ? free / 2 : (free - 1) / 2; };
    return {screen.left() + qMax(0, half(screen.width() - outerSize.width())),
            screen.top() + qMax(0, half(screen.height() - outerSize.height()))};
}

void TAboutBox::showEvent(QShowEvent* event) {
    // Centred the first time only; afterwards the box comes back where the user left it. The
    // native window exists by now, so its frame is known where the platform knows it before
    // the window is mapped (a window manager may add its frame only later).
    if (!placed_) {
        QSize outer = size();
        if (const QWindow* window = windowHandle()) {
            outer = outer.grownBy(window->frameMargins());
        }
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            move(centredPosition(screen->geometry(), outer));
        }
        placed_ = true;
    }
    QDialog::showEvent(event);
    okButton_->setFocus(Qt::OtherFocusReason);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // The box has no cancel button, so Escape does nothing; only OK and the close box end it.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
