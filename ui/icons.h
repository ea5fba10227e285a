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
/// The speed buttons' 20 x 20 pictures: an opened yellow folder, a blue diskette.
QPixmap openFolderPicture();
QPixmap diskettePicture();

}  // namespace rr::ui
