// Draws the program's artwork into PNG files, which the program carries as resources (src/app/artwork/):
// vek_artwork FOLDER, on the offscreen platform or on any screen. The files are drawn once, here, rather
// than at every start of the program, which would spend a font look-up and the drawing on them.
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstdio>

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

bool save(const QPixmap& pixmap, const QString& folder, const QString& name)
{
    const QString path = folder + u'/' + name;
    if (pixmap.save(path, "PNG", 9))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vek_artwork FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The main window's picture, and the application icon in the usual icon sizes.
    bool ok = save(drawVeK(235, 130, true), folder, QStringLiteral("vek_picture.png"));
    for (const int size : {16, 32, 48, 64})
        ok = save(drawVeK(size, size, false), folder, QStringLiteral("vek_icon_%1.png").arg(size)) && ok;
    return ok ? 0 : 1;
}
