#include "app/Artwork.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

const QColor lightTan(0xEE, 0xDF, 0xC4);

// "VeK" in bold black letters, as large as fits, centred on a light tan ground of the given size.
QPixmap drawVeK(int width, int height, bool border)
{
    QPixmap pixmap(width, height);
    pixmap.fill(lightTan);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (border) {
        painter.setPen(QPen(QColor(0x9C, 0x80, 0x5A), 2));
        painter.drawRect(QRectF(1, 1, width - 2, height - 2));
    }
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(height * 7 / 10);
    const int textWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("VeK"));
    if (textWidth > width * 9 / 10)
        font.setPixelSize(std::max(1, font.pixelSize() * width * 9 / 10 / textWidth));
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, width, height), Qt::AlignCenter, QStringLiteral("VeK"));
    return pixmap;
}

} // namespace

QPixmap vekPicture()
{
    return drawVeK(235, 130, true);
}

QIcon vekIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64})
        icon.addPixmap(drawVeK(size, size, false));
    return icon;
}
