#include "CrossHairCursor.h"

#include <QBitmap>
#include <QImage>

namespace platform {

QCursor CrossHairCursor() {
    constexpr int Size = 32, HotX = 16, HotY = 15;
    bool ink[Size][Size] = {};
    for (int i = 0; i < Size; ++i) {
        ink[i][HotX] = true;
        ink[HotY][i] = true;
    }
    for (int i = -3; i <= 3; ++i) {
        ink[HotY - 3][HotX + i] = ink[HotY + 3][HotX + i] = true;
        ink[HotY + i][HotX - 3] = ink[HotY + i][HotX + 3] = true;
    }
    // X11 cursors cannot invert the screen, so the cross is black with a white edge, which
    // shows on every background.
    QImage bits(Size, Size, QImage::Format_Mono), mask(Size, Size, QImage::Format_Mono);
    for (QImage* img : {&bits, &mask}) {
        img->setColorCount(2);
        img->setColor(0, qRgb(255, 255, 255));
        img->setColor(1, qRgb(0, 0, 0));
        img->fill(0);
    }
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            if (ink[y][x]) {
                bits.setPixel(x, y, 1);
                mask.setPixel(x, y, 1);
                continue;
            }
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < Size && ny < Size && ink[ny][nx]) {
                        mask.setPixel(x, y, 1);
                    }
                }
            }
        }
    }
    return QCursor(QBitmap::fromImage(bits), QBitmap::fromImage(mask), HotX, HotY);
}

} // namespace platform
