#include "ui/icons.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QtTest>
#include <iterator>
#include <set>
#include <vector>

// The pictures are drawn by code: these tests catch a picture that comes out empty, at the
// wrong size, without its transparent background, or smeared into many shades.

namespace {

struct Census {
    std::set<QRgb> colours;  // of the opaque pixels
    int opaque = 0;
    int transparent = 0;
    int partlyTransparent = 0;
};

Census census(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    Census c;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (qAlpha(px) == 255) {
                ++c.opaque;
                c.colours.insert(px);
            } else if (qAlpha(px) == 0) {
                ++c.transparent;
            } else {
                ++c.partlyTransparent;
            }
        }
    }
    return c;
}

int countPixels(const QImage& picture, QRgb target) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixel(x, y) == target;
        }
    }
    return n;
}

}  // namespace

class IconsTest : public QObject {
    Q_OBJECT
private slots:
    void programIconIsAYellowSquareWithABlueTrace() {
        const QImage image = rr::ui::programIconPixmap().toImage();
        QCOMPARE(image.size(), QSize(32, 32));
        const Census c = census(image);
        QCOMPARE(c.opaque, 32 * 32);  // a square: no see-through corners
        QVERIFY2(c.colours.size() <= 16, "more colours than a 16-colour icon holds");
        // Mostly yellow, with a trace of blue that spans most of the width and height.
        QVERIFY(countPixels(image, qRgb(255, 255, 0)) > 32 * 32 / 2);
        int left = 32, right = -1, top = 32, bottom = -1;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                if (image.pixel(x, y) == qRgb(0, 0, 255)) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                    top = qMin(top, y);
                    bottom = qMax(bottom, y);
                }
            }
        }
        QVERIFY2(right - left >= 20, "the beat's trace should cross the icon");
        QVERIFY2(bottom - top >= 15, "the beat's R spike should rise well above the base line");
    }

    void programIconServesTheWindowAtItsOwnSize() {
        const QIcon icon = rr::ui::programIcon();
        QVERIFY(!icon.isNull());
        QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
        QCOMPARE(icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32),
                 rr::ui::programIconPixmap().toImage().convertToFormat(QImage::Format_ARGB32));
    }

    void speedButtonPictures_data() {
        QTest::addColumn<QPixmap>("picture");
        QTest::addColumn<QRgb>("mainColour");
        QTest::newRow("open folder, yellow") << rr::ui::openFolderPicture() << qRgb(255, 255, 0);
        QTest::newRow("diskette, blue") << rr::ui::diskettePicture() << qRgb(0, 0, 255);
    }

    void speedButtonPictures() {
        QFETCH(QPixmap, picture);
        QFETCH(QRgb, mainColour);
        const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(20, 20));
        const Census c = census(image);
        // The button face shows through around the picture, and nothing is half see-through.
        QCOMPARE(c.partlyTransparent, 0);
        for (const QPoint corner : {QPoint(0, 19), QPoint(19, 19), QPoint(19, 0)}) {
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
        }
        QVERIFY2(c.opaque >= 20 * 20 / 3, "the picture should fill a good part of the button");
        QVERIFY(c.transparent > 0);
        QVERIFY2(c.colours.size() <= 16, "more colours than a 16-colour picture holds");
        QVERIFY(c.colours.size() >= 3);  // an outline and a fill at least, with some detail
        QVERIFY(countPixels(image, mainColour) >= 40);
    }

    // The Windows build takes its icon file from the sources, where it must be the icon as
    // the code draws it now: after a change to the drawing, the windows_icon target writes
    // it again. Each picture is read back from the file's own directory.
    void windowsIconFileHoldsTheProgramIconAtEachSide() {
        QFile file(QStringLiteral(RR_WINDOWS_ICON));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray ico = file.readAll();
        const auto u16 = [&ico](qsizetype at) {
            return int(uchar(ico[at])) | int(uchar(ico[at + 1])) << 8;
        };
        const auto u32 = [&u16](qsizetype at) {
            return qsizetype(u16(at)) | qsizetype(u16(at + 2)) << 16;
        };
        QVERIFY(ico.size() >= 6);
        QCOMPARE(u16(0), 0);
        QCOMPARE(u16(2), 1);  // an icon
        const auto sides =
            std::vector<int>(std::begin(rr::ui::kIconFileSides), std::end(rr::ui::kIconFileSides));
        QCOMPARE(u16(4), int(sides.size()));
        for (std::size_t i = 0; i < sides.size(); ++i) {
            const qsizetype entry = 6 + 16 * qsizetype(i);
            const int side = sides[i];
            QCOMPARE(int(uchar(ico[entry])), side == 256 ? 0 : side);
            const qsizetype size = u32(entry + 8);
            const qsizetype offset = u32(entry + 12);
            QVERIFY(offset + size <= ico.size());
            const QImage picture = QImage::fromData(ico.mid(offset, size), "PNG");
            QCOMPARE(picture.size(), QSize(side, side));
            QVERIFY2(picture.convertToFormat(QImage::Format_ARGB32) ==
                         rr::ui::programIconImage(side).convertToFormat(QImage::Format_ARGB32),
                     qPrintable(QStringLiteral("the %1-pixel picture differs from the drawing: "
                                               "build the windows_icon target")
                                    .arg(side)));
        }
        // The file as the code writes it, byte for byte.
        QCOMPARE(ico, rr::ui::programIconIco());
    }

    void thePicturesDifferFromEachOther() {
        const QImage folder = rr::ui::openFolderPicture().toImage();
        const QImage diskette = rr::ui::diskettePicture().toImage();
        QVERIFY(folder.convertToFormat(QImage::Format_ARGB32) !=
                diskette.convertToFormat(QImage::Format_ARGB32));
    }
};

QTEST_MAIN(IconsTest)
#include "icons_test.moc"
