#pragma once
// The picture as other programs take it, on the clipboard or in a drag: the GIF file that
// saving writes, the same picture as a PNG and (but on Wayland) as an image for programs that
// take only those, and for a drag also a file of the GIF for drop targets that take only files.

#include <QImage>
#include <QMimeData>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdint>
#include <memory>
#include <span>

namespace platform {

// Gif: the bytes of the GIF file. Picture: what they show, at full colour.
[[nodiscard]] std::unique_ptr<QMimeData> PictureMimeData(std::span<const std::uint8_t> Gif,
                                                         const QImage& Picture);

// A folder of the user's own (0700) that holds the file of a dragged picture. It is made at
// the first drag and removed with this object, so it lasts as long as its owner; a drop target
// that reads the file late still finds it while the program runs, and it is removed also when
// a lost display connection ends the process.
class TDragFolder {
public:
    static constexpr const char* FileName = "Scrivolux.gif";

    TDragFolder() = default;
    ~TDragFolder();
    TDragFolder(const TDragFolder&) = delete;
    TDragFolder& operator=(const TDragFolder&) = delete;

    // Writes Gif as the folder's file, replacing an earlier drag's file only once the new one
    // is complete, and gives the file's address. Throws files::Error, whose messages are those
    // of a save.
    [[nodiscard]] QUrl Put(std::span<const std::uint8_t> Gif);
    // Empty until the first Put.
    [[nodiscard]] QString Path() const;

private:
    std::unique_ptr<QTemporaryDir> Dir_;
};

// PictureMimeData with a text/uri-list that names a file of Gif's bytes in Folder.
[[nodiscard]] std::unique_ptr<QMimeData> DragMimeData(std::span<const std::uint8_t> Gif,
                                                      const QImage& Picture, TDragFolder& Folder);

} // namespace platform
