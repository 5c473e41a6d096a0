#include "app/Artwork.h"

#include <QString>

// The artwork is drawn once, by vek_artwork (app/VeK_artwork.cpp), into the program's resources.

QPixmap vekPicture()
{
    return QPixmap(QStringLiteral(":/artwork/vek_picture.png"));
}

QIcon vekIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64})
        icon.addFile(QStringLiteral(":/artwork/vek_icon_%1.png").arg(size), QSize(size, size));
    return icon;
}
