#include "ui/icons.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QtTest>
#include <set>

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

    void thePicturesDifferFromEachOther() {
        const QImage folder = rr::ui::openFolderPicture().toImage();
        const QImage diskette = rr::ui::diskettePicture().toImage();
        QVERIFY(folder.convertToFormat(QImage::Format_ARGB32) !=
                diskette.convertToFormat(QImage::Format_ARGB32));
    }
};

QTEST_MAIN(IconsTest)
#include "icons_test.moc"
