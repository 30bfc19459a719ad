#include "Stream.h"

#include <exception>
#include <utility>

namespace gif {

namespace {

// The replacement's messages are those the writer shows; only the type is the encoder's. What
// the system said of the failure stays nested below it.
template <typename Action> decltype(auto) AsGifError(const Action& Do) {
    try {
        return Do();
    } catch (const files::Error& e) {
        std::throw_with_nested(Error(e.what()));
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
