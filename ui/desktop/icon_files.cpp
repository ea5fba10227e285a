// Writes the program icon for the desktop's icon theme, as `cmake --install` puts it under
// share/icons/hicolor, or as the Windows build's icon file:
//
//   brindor1_icon_files DIR
//   brindor1_icon_files --ico FILE
//
// The first makes DIR/16x16/apps/brindor1.png (and 32x32, 48x48, 128x128) and
// DIR/scalable/apps/brindor1.svg; the second the icon file (ui/windows/brindor1.ico).

#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdio>

#include "ui/icons.h"

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) < 0 || !out.flush()) {
        std::fprintf(stderr, "brindor1_icon_files: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && qstrcmp(argv[1], "--ico") == 0) {
        return writeFile(QFile::decodeName(argv[2]), rr::ui::programIconIco()) ? 0 : 1;
    }
    if (argc != 2) {
        std::fputs("usage: brindor1_icon_files DIR | --ico FILE\n", stderr);
        return 2;
    }
    const QDir root(QFile::decodeName(argv[1]));
    for (const int side : {16, 32, 48, 128}) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(side);
        const QString file = root.filePath(folder + QStringLiteral("/brindor1.png"));
        if (!root.mkpath(folder) || !rr::ui::programIconImage(side).save(file, "PNG")) {
            std::fprintf(stderr, "brindor1_icon_files: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    const QString svg = root.filePath(QStringLiteral("scalable/apps/brindor1.svg"));
    if (!root.mkpath(QStringLiteral("scalable/apps"))) {
        std::fprintf(stderr, "brindor1_icon_files: cannot make %s\n", qPrintable(svg));
        return 1;
    }
    return writeFile(svg, rr::ui::programIconSvg()) ? 0 : 1;
}
