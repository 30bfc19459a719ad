#include "PictureData.h"

#include "Exceptions.h"
#include "Replacement.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

namespace {

// The folders of live drags. A lost display connection ends the process from inside Qt, with
// exit() on X11 and _exit() on Wayland, and no destructor runs; so these are also removed at
// exit and when Qt reports the Wayland connection lost, just before it ends the process.
std::vector<std::string>& LiveFolders() {
    static std::vector<std::string> folders;
    return folders;
}

void RemoveLiveFolders() {
    for (const std::string& folder : LiveFolders()) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    LiveFolders().clear();
}

QtMessageHandler OuterHandler = nullptr;

void WatchForLostDisplay(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
    if (Type == QtWarningMsg && Text.startsWith(QLatin1StringView("The Wayland connection "))) {
        RemoveLiveFolders();
    }
    if (OuterHandler) {
        OuterHandler(Type, Context, Text);
    }
}

void Track(const QString& Folder) {
    static const bool hooked = [] {
        static_cast<void>(LiveFolders());
        std::atexit(RemoveLiveFolders);
        OuterHandler = qInstallMessageHandler(WatchForLostDisplay);
        return true;
    }();
    static_cast<void>(hooked);
    LiveFolders().push_back(QFile::encodeName(Folder).toStdString());
}

void Untrack(const QString& Folder) {
    auto& folders = LiveFolders();
    folders.erase(
        std::remove(folders.begin(), folders.end(), QFile::encodeName(Folder).toStdString()),
        folders.end());
}

} // namespace

TDragFolder::~TDragFolder() {
    if (Dir_) {
        Untrack(Dir_->path());
    }
}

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
        Track(Dir_->path());
    }
    const QString path = Dir_->filePath(QLatin1StringView(FileName));
    // Lives only as long as this process; a crash loses nothing the user keeps.
    files::Replacement file(QFile::encodeName(path).toStdString(), files::Replacement::Sync::Never);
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
