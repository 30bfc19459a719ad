// The picture data handed to other programs: its formats and the drag's file.

#include "PictureData.h"

#include "TestSupport.h"

#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The builder on its own: a picture without pixels still has its GIF; a folder is made only
// when a drag needs it.
TEST(PictureData, PictureWithoutPixelsAndFolderLifetime) {
    const std::uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a'};
    const auto data = platform::PictureMimeData(gif, QImage());
    EXPECT_EQ(data->formats(), QStringList{"image/gif"});
    EXPECT_EQ(data->data("image/gif"), QByteArray("GIF89a"));

    QString path;
    {
        platform::TDragFolder folder;
        EXPECT_TRUE(folder.Path().isEmpty());
        const auto dragged =
            platform::DragMimeData(gif, QImage(2, 1, QImage::Format_RGB32), folder);
        path = folder.Path();
        EXPECT_TRUE(dragged->hasFormat("image/png"));
        EXPECT_EQ(dragged->urls().value(0).toLocalFile(), path + "/Scrivolux.gif");
        EXPECT_EQ(scxtest::ReadBytes(path.toStdString() + "/Scrivolux.gif"), "GIF89a");
    }
    EXPECT_FALSE(fs::exists(path.toStdString()));
}

// Qt ends the process with _exit() right after it reports a lost Wayland connection, so the
// report itself must remove the folders of live drags; other warnings leave them alone.
TEST(PictureData, ALostWaylandConnectionRemovesLiveDragFolders) {
    const std::uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a'};
    platform::TDragFolder folder;
    static_cast<void>(folder.Put(gif));
    const fs::path path = folder.Path().toStdString();
    qWarning("Something else went wrong");
    EXPECT_TRUE(fs::exists(path));
    qWarning("The Wayland connection broke. Did the Wayland compositor die?");
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
