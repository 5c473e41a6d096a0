#pragma once
#include <QIcon>
#include <QPixmap>

// The main window's 235 x 130 picture: the short name "VeK" in large black letters on a light tan ground.
QPixmap vekPicture();
// The application icon, the same design in the usual icon sizes.
QIcon vekIcon();
