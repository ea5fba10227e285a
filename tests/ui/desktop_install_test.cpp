// `cmake --install` for the desktop, into a fresh prefix: the program, its menu entry (which
// desktop-file-validate accepts), its icon at every size of the theme, and the R-R data file
// type that makes a file manager open recordings with it.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Builds the string from its bytes as UTF-8, so the Japanese name is compared exactly as written.
QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// The keys of the [Desktop Entry] group, as written.
QMap<QString, QString> desktopEntry(const QString& path) {
    // An unreadable file gives an empty map, so each key the test compares comes back empty and
    // its check fails.
    QFile file(path);
    QMap<QString, QString> keys;
    if (!file.open(QIODevice::ReadOnly)) {
        return keys;
    }
    bool inGroup = false;
    // Lines are not trimmed, so "Name = x" would store the key "Name " with a space.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1Char('['))) {
            // Any later group header ends the collection, so keys of action groups are never mixed
            // in.
            inGroup = line == QLatin1String("[Desktop Entry]");
        } else if (inGroup && line.contains(QLatin1Char('='))) {
            // Splits at the first '=', so a value may itself contain '='; for example,
            // "Exec=brindor1 %f" gives the key "Exec" and the value "brindor1 %f". A repeated key
            // keeps its last value.
            const auto eq = line.indexOf(QLatin1Char('='));
            keys.insert(line.left(eq), line.mid(eq + 1));
        }
    }
    return keys;
}

struct Run {
    // A status of -1 stands for no usable exit code: a timeout, a failure to start or a crash.
    int status = -1;
    QString output;
};

Run run(const QString& program, const QStringList& arguments) {
    QProcess p;
    // Merging stderr into stdout gives one text to print when a check fails.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    // This waits up to 60 s. A program that never started also returns false here, and its error
    // text is reported.
    if (!p.waitForFinished(60000)) {
        return {-1, p.errorString()};
    }
    // A crashed process reports -1 even if it left an exit code.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAll())};
}

}  // namespace

class DesktopInstallTest : public QObject {
    Q_OBJECT
private slots:
    // The test framework runs this once before the other slots, so every check reads the same
    // install in prefix_.
    void initTestCase() {
        QVERIFY(prefix_.isValid());
        const Run install = run(
            QStringLiteral(RR_CMAKE),
            {QStringLiteral("--install"), QStringLiteral(RR_BUILD_DIR), QStringLiteral("--prefix"),
             prefix_.path(), QStringLiteral("--component"), QStringLiteral("desktop")});
        // On failure, the merged output of `cmake --install` is shown.
        QVERIFY2(install.status == 0, qPrintable(install.output));
    }

    void programIsInstalled() {
        const QFileInfo program(prefix_.filePath(QStringLiteral("bin/brindor1")));
        QVERIFY(program.isFile() && program.isExecutable());
    }

    void desktopEntry() {
        const QString path =
            prefix_.filePath(QStringLiteral("share/applications/brindor1.desktop"));
        const QMap<QString, QString> keys = ::desktopEntry(path);
        QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(keys.value(QStringLiteral("Exec")), QStringLiteral("brindor1 %f"));
        QCOMPARE(keys.value(QStringLiteral("Icon")), QStringLiteral("brindor1"));
        QCOMPARE(keys.value(QStringLiteral("Name[ja]")), u8("Velmo君のBrindorコンバーター"));
        QVERIFY(!keys.value(QStringLiteral("Name")).isEmpty());
        QVERIFY(keys.value(QStringLiteral("MimeType"))
                    .split(QLatin1Char(';'))
                    .contains(QStringLiteral("application/x-brindor-rr-data")));

        const QString validate =
            QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        QVERIFY2(!validate.isEmpty(), "desktop-file-validate is missing (scripts/install-deps)");
        const Run check = run(validate, {path});
        // Any output counts as a failure, even with exit code 0, so warnings from the validator
        // fail the test too.
        QVERIFY2(check.status == 0 && check.output.trimmed().isEmpty(), qPrintable(check.output));
    }

    void iconAtEverySize() {
        for (const int side : {16, 32, 48, 128}) {
            const QString path = prefix_.filePath(
                QStringLiteral("share/icons/hicolor/%1x%1/apps/brindor1.png").arg(side));
            const QImage icon(path);
            QVERIFY2(!icon.isNull(), qPrintable(path));
            QCOMPARE(icon.size(), QSize(side, side));
            // The yellow square with its blue trace, not an empty picture.
            QCOMPARE(QColor(icon.pixel(side / 4, side / 8)), QColor(255, 255, 0));
            int blue = 0;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    const QColor c(icon.pixel(x, y));
                    // Counts clearly blue pixels: blue above 200, with red and green both below
                    // 60.
                    blue += c.blue() > 200 && c.red() < 60 && c.green() < 60;
                }
            }
            // There must be at least one blue pixel per pixel of width, for example 48 at 48×48,
            // which is about one line's worth.
            QVERIFY2(blue >= side, qPrintable(path));
        }
        QFile svg(
            prefix_.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/brindor1.svg")));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&svg);
        QStringList elements;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement) {
                elements << xml.name().toString();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // The order and the number of elements must match exactly, so any extra element, such as a
        // group or a path, fails.
        QCOMPARE(elements, (QStringList{"svg", "rect", "polyline"}));
    }

    void fileTypeByNameOnly() {
        QFile file(prefix_.filePath(QStringLiteral("share/mime/packages/brindor1-rr-data.xml")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString type;
        QStringList globs;
        QStringList elements;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) {
                continue;
            }
            elements << xml.name().toString();
            if (xml.name() == QLatin1String("mime-type")) {
                // If several mime-type elements appear, the last one wins.
                type = xml.attributes().value(QLatin1String("type")).toString();
            } else if (xml.name() == QLatin1String("glob")) {
                globs << xml.attributes().value(QLatin1String("pattern")).toString();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(type, QStringLiteral("application/x-brindor-rr-data"));
        // There must be exactly one glob, and no other suffix.
        QCOMPARE(globs, QStringList{QStringLiteral("*.hrv")});
        // With no magic element, only the file name decides the type, never its content.
        QVERIFY(!elements.contains(QStringLiteral("magic")));
        // The shared-mime-info tools read it: installing into a live prefix built the cache.
        if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
            QFile globs2(prefix_.filePath(QStringLiteral("share/mime/globs2")));
            QVERIFY(globs2.open(QIODevice::ReadOnly));
            // A globs2 line puts a weight before the type, so the entry is matched as a substring.
            QVERIFY(globs2.readAll().contains("application/x-brindor-rr-data:*.hrv"));
        }
    }

private:
    // Each run gets a fresh empty directory, which is deleted together with the test object.
    QTemporaryDir prefix_;
};

QTEST_MAIN(DesktopInstallTest)
#include "desktop_install_test.moc"
