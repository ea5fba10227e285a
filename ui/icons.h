#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace rr::ui {

/// The program icon: a yellow square with a blue trace of one heart beat, 32 x 32.
QIcon programIcon();
/// The 32 x 32 picture of the program icon, as the About box draws it.
QPixmap programIconPixmap();
/// The program icon drawn `side` pixels square for the desktop's icon theme (at 32 exactly
/// the window's icon).
QImage programIconImage(int side);
/// The program icon as a scalable SVG document, drawn on the same grid.
QByteArray programIconSvg();
/// The sides of the pictures in the program's Windows icon file.
inline constexpr int kIconFileSides[] = {16, 24, 32, 48, 64, 256};
/// The program icon as a Windows icon file (.ico), one picture of each side in
/// kIconFileSides. The Windows build, which cannot run a program of its own while it builds,
/// takes it from ui/windows/brindor1.ico, which this writes.
QByteArray programIconIco();
/// The speed buttons' 20 x 20 pictures: an opened yellow folder, a blue diskette.
QPixmap openFolderPicture();
QPixmap diskettePicture();

}  // namespace rr::ui
