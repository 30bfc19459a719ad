#include "PictureData.h"

#include "Exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <Stream.h>

namespace platform {

std::unique_ptr<QMimeData> PictureMimeData(std::span<const std::uint8_t> Gif,
                                           const QImage& Picture) {
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("image/gif"), QByteArray(reinterpret_cast<const char*>(Gif.data()),
                                                          static_cast<qsizetype>(Gif.size())));
    // A picture without pixels has no PNG form.
    if (!Picture.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!Picture.save(&buffer, "PNG")) {
            throw Exception("Out of system resources");
        }
        data->setData(QStringLiteral("image/png"), png);
        // Qt's Wayland plugin writes every image/* form afresh from an image when there is one,
        // and as BMP where it has no writer, GIF among them; there the PNG serves instead.
        if (!QGuiApplication::platformName().startsWith(u"wayland")) {
            data->setImageData(Picture);
        }
    }
    return data;
}

QUrl TDragFolder::Put(std::span<const std::uint8_t> Gif) {
    if (!Dir_) {
        const QString pattern = QDir::temp().filePath(QStringLiteral("scrivolux-XXXXXX"));
        auto dir = std::make_unique<QTemporaryDir>(pattern);
        if (!dir->isValid()) {
            throw Exception(
                "Cannot create file " +
                QFile::encodeName(pattern + u'/' + QLatin1StringView(FileName)).toStdString());
        }
        Dir_ = std::move(dir);
    }
    const QString path = Dir_->filePath(QLatin1StringView(FileName));
    gif::FileStream file(QFile::encodeName(path).toStdString());
    file.Write(Gif);
    file.Commit();
    return QUrl::fromLocalFile(path);
}

QString TDragFolder::Path() const {
    return Dir_ ? Dir_->path() : QString();
}

std::unique_ptr<QMimeData> DragMimeData(std::span<const std::uint8_t> Gif, const QImage& Picture,
                                        TDragFolder& Folder) {
    const QUrl file = Folder.Put(Gif);
    auto data = PictureMimeData(Gif, Picture);
    data->setUrls({file});
    return data;
}

} // namespace platform
