#include "Stream.h"

namespace gif {

void MemoryStream::Write(std::span<const std::uint8_t> Data) {
    Bytes_.insert(Bytes_.end(), Data.begin(), Data.end());
}

} // namespace gif
