#include "ui/icons.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <iterator>

// The pictures are drawn here rather than loaded, so the program carries no image files. They
// keep to a handful of solid colours without antialiasing, as small 16-colour pictures do, so
// that they stay crisp at their own size.

namespace rr::ui {

namespace {

const QColor kYellow(255, 255, 0);
const QColor kDarkYellow(192, 160, 0);
const QColor kBlue(0, 0, 255);
const QColor kNavy(0, 0, 128);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kSilver(192, 192, 192);

QImage blank(int side, const QColor& fill) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

// The program icon on its 32 x 32 grid: one beat of an ECG trace on its base line: P wave,
// Q dip, tall R spike, S dip below the base line, T wave, then the base line again.
constexpr int kIconGrid = 32;
constexpr QPoint kBeat[] = {{2, 20},  {6, 20},  {8, 17},  {10, 20}, {12, 20}, {13, 22}, {16, 4},
                            {18, 27}, {19, 20}, {21, 20}, {24, 15}, {27, 20}, {29, 20}};

QImage drawProgramIcon(int side) {
    QImage image = blank(side, kYellow);
    QPainter p(&image);
    // At its own size the icon keeps to whole pixels, as a 16-colour picture does; drawn
    // larger or smaller for the desktop it is smoothed instead.
    const bool ownSize = side == kIconGrid;
    p.setRenderHint(QPainter::Antialiasing, !ownSize);
    if (ownSize) {
        p.setPen(kBlack);
        p.drawRect(0, 0, kIconGrid - 1, kIconGrid - 1);
    } else {
        p.scale(side / double(kIconGrid), side / double(kIconGrid));
        p.setPen(QPen(kBlack, 1));
        p.drawRect(QRectF(0.5, 0.5, kIconGrid - 1, kIconGrid - 1));
    }
    p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    p.drawPolyline(kBeat, static_cast<int>(std::size(kBeat)));
    return image;
}

QImage drawOpenFolder() {
    QImage image = blank(20, Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(kBlack);

    // The back of the folder with its tab, darker, standing behind the opened front flap.
    p.setBrush(kDarkYellow);
    p.drawPolygon(QPolygon{{{1, 4}, {6, 4}, {8, 6}, {15, 6}, {15, 16}, {1, 16}}});
    // A sheet of paper showing in the opened folder.
    p.setBrush(kWhite);
    p.drawRect(4, 7, 9, 5);
    // The front flap, tipped forward.
    p.setBrush(kYellow);
    p.drawPolygon(QPolygon{{{1, 16}, {5, 9}, {19, 9}, {15, 16}}});
    return image;
}

QImage drawDiskette() {
    QImage image = blank(20, Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);

    // Blue body with a cut corner at the top right.
    p.setPen(kNavy);
    p.setBrush(kBlue);
    p.drawPolygon(QPolygon{{{1, 1}, {16, 1}, {18, 3}, {18, 18}, {1, 18}}});
    // Metal shutter at the top with its window.
    p.setPen(kBlack);
    p.setBrush(kSilver);
    p.drawRect(5, 1, 9, 5);
    p.fillRect(11, 2, 2, 3, kNavy);
    // White label at the bottom.
    p.setBrush(kWhite);
    p.drawRect(4, 10, 11, 8);
    return image;
}

}  // namespace

QPixmap programIconPixmap() {
    return QPixmap::fromImage(drawProgramIcon(kIconGrid));
}

QImage programIconImage(int side) {
    return drawProgramIcon(side);
}

QByteArray programIconSvg() {
    QByteArray points;
    for (const QPoint& at : kBeat) {
        points += QByteArray::number(at.x()) + ',' + QByteArray::number(at.y()) + ' ';
    }
    points.chop(1);
    const QByteArray grid = QByteArray::number(kIconGrid);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           grid + "\" height=\"" + grid + "\" viewBox=\"0 0 " + grid + ' ' + grid +
           "\">\n"
           "  <rect x=\"0.5\" y=\"0.5\" width=\"31\" height=\"31\" fill=\"" +
           kYellow.name().toLatin1() + "\" stroke=\"" + kBlack.name().toLatin1() +
           "\" stroke-width=\"1\"/>\n"
           "  <polyline points=\"" +
           points + "\" fill=\"none\" stroke=\"" + kBlue.name().toLatin1() +
           "\" stroke-width=\"2\" stroke-linecap=\"butt\" stroke-linejoin=\"bevel\"/>\n"
           "</svg>\n";
}

QByteArray programIconIco() {
    // An icon file: a directory of its pictures, then each picture as a PNG, which Windows
    // reads in icon files since Vista. Numbers are little-endian.
    const auto put16 = [](QByteArray& b, int v) {
        b += char(v & 0xff);
        b += char((v >> 8) & 0xff);
    };
    const auto put32 = [&put16](QByteArray& b, qsizetype v) {
        put16(b, int(v & 0xffff));
        put16(b, int((v >> 16) & 0xffff));
    };
    QList<QByteArray> pictures;
    for (const int side : kIconFileSides) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage picture = drawProgramIcon(side);
        // 96 pixels per inch, Windows' own, written whatever display the drawing runs on.
        picture.setDotsPerMeterX(3780);
        picture.setDotsPerMeterY(3780);
        picture.save(&buffer, "PNG");
        pictures << png;
    }
    QByteArray ico;
    put16(ico, 0);  // reserved
    put16(ico, 1);  // an icon, not a cursor
    put16(ico, int(pictures.size()));
    qsizetype offset = 6 + 16 * pictures.size();
    for (std::size_t i = 0; i < std::size(kIconFileSides); ++i) {
        const int side = kIconFileSides[i];
        const QByteArray& png = pictures[qsizetype(i)];
        ico += char(side >= 256 ? 0 : side);  // 0 stands for 256
        ico += char(side >= 256 ? 0 : side);
        ico += char(0);  // no palette
        ico += char(0);
        put16(ico, 1);   // colour planes
        put16(ico, 32);  // bits per pixel
        put32(ico, png.size());
        put32(ico, offset);
        offset += png.size();
    }
    for (const QByteArray& png : pictures) {
        ico += png;
    }
    return ico;
}

QIcon programIcon() {
    QIcon icon;
    icon.addPixmap(programIconPixmap());
    return icon;
}

QPixmap openFolderPicture() {
    return QPixmap::fromImage(drawOpenFolder());
}

QPixmap diskettePicture() {
    return QPixmap::fromImage(drawDiskette());
}

}  // namespace rr::ui
