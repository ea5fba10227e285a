#include "ui/design_layout.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace rr::ui {

void installFontStandIns() {
    // A stand-in is used only where its face is missing: Windows has the serif, and a
    // Japanese Windows the Gothic; Linux, and Wine on it, have neither.
    QFont::insertSubstitution(QString::fromUtf8(kSerifFace), QStringLiteral("Liberation Serif"));
    QFont::insertSubstitutions(QString::fromUtf8(kGothicFace),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("Meiryo UI"),
                                QStringLiteral("MS UI Gothic")});
}

QFont pixelFont(const QString& face, int pixels) {
    QFont font(face);
    // A size of 0 or less becomes 1, so a very small scaled size still gives a usable font.
    font.setPixelSize(std::max(pixels, 1));
    return font;
}

int primaryPixelsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : kDesignPixelsPerInch;
}

DesignLayout DesignLayout::forDisplay(int pixelsPerInch, const QString& face, int designPixels,
                                      int designTextHeight) {
    // At the design resolution the default identity scale is kept, and no font is measured.
    if (pixelsPerInch == kDesignPixelsPerInch) {
        return {};
    }
    // For example, at 144 pixels per inch and 16 design pixels, mul_div(16, 144, 120) gives a
    // 19-pixel font.
    const QFont font = pixelFont(face, mul_div(designPixels, pixelsPerInch, kDesignPixelsPerInch));
    return DesignLayout({QFontMetrics(font).height(), designTextHeight});
}

QRect DesignLayout::rect(const QRect& design) const {
    // Width and height come from scaled edges. At scale 27/22, left 10 and width 10 give 12 and 25
    // - 12 = 13.
    return {scale_(design.left()), scale_(design.top()), extent(design.left(), design.width()),
            extent(design.top(), design.height())};
}

void DesignLayout::place(QWidget* w, const QRect& design) const {
    w->setGeometry(rect(design));
}

QFont DesignLayout::font(const QString& face, int designPixels) const {
    return pixelFont(face, scale_(designPixels));
}

}  // namespace rr::ui
