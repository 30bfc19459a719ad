#include "Stream.h"

#include <utility>

namespace gif {

namespace {

// The replacement's messages are those the writer shows; only the type is the encoder's.
template <typename Action> decltype(auto) AsGifError(const Action& Do) {
    try {
        return Do();
    } catch (const files::Error& e) {
        throw Error(e.what());
    }
}

} // namespace

void MemoryStream::Write(std::span<const std::uint8_t> Data) {
    Bytes_.insert(Bytes_.end(), Data.begin(), Data.end());
}

FileStream::FileStream(std::string FileName)
    : File_(AsGifError([&] { return files::Replacement(std::move(FileName)); })) {}

void FileStream::Write(std::span<const std::uint8_t> Data) {
    AsGifError([&] { File_.Write(Data); });
}

void FileStream::Commit() {
    AsGifError([&] { File_.Commit(); });
}

} // namespace gif
