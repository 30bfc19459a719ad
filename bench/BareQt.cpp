// The least a Qt program does to write what `scrivolux Hello World` writes: a QApplication on
// the offscreen platform, "Hello World " painted into a 24-bit QImage with the first-run font,
// written with the project's GIF writer. bench/cli_vs_bare.sh times the program against it.
//   bare_qt_gif FILE

#include "Bitmap.h"
#include "GIFFilter.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

int main(int argc, char** argv) {
    char platform[] = "-platform", offscreen[] = "offscreen";
    char* qtArgv[] = {argv[0], platform, offscreen, nullptr};
    int qtArgc = 3;
    QApplication app(qtArgc, qtArgv);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    QImage image(96, 18, QImage::Format_BGR888);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(0, 11, QStringLiteral("Hello World "));
    }
    gif::WriteGifFile(argc > 1 ? argv[1] : "bare.gif",
                      {image.width(), image.height(), image.constBits(), image.bytesPerLine()},
                      false, 1, false, 0xFFFFFF, 0, 0);
    return 0;
}
