#pragma once
// How the program replaces a file: the GIF save, the drag-out file and the settings file alike.

#include "UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace files {

// A replacement that failed; what() is the message the user sees.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes a file safely: the bytes go to a temporary file beside the target, which replaces the
// target only on Commit(). Destroying an uncommitted replacement removes the temporary file, so
// an error never leaves a half-written file or damages an older one, and a file in a folder
// the user cannot write is never rewritten in place.
//
// Only what opening the name for writing would reach is replaced: a regular file the user may
// write, or a new name in a folder the user may write. A link, at the target or anywhere in the
// path of its folder, is followed only when it belongs to the user or to root, since anybody
// else who may write its folder could point it at the user's own files. A file of the user's
// own that is replaced keeps its group, its permission bits (less set-user-ID and set-group-ID),
// its access ACL and its user.* attributes where the user may set them; a file of somebody
// else's gives the new one no more than a new file's permissions, and no more than its own.
// Hard links to it keep the old bytes. Where the file system allows it the temporary file has no
// name until Commit(), so a killed write leaves nothing behind; otherwise a later replacement
// in the folder removes it.
class Replacement {
public:
    enum class Sync {
        Always, // a crash after Commit() returned leaves the new file, whole, at its name
        Never,  // for throwaway files that no crash can make the user miss
    };

    // Throws "Cannot create file <FileName>" when the target may not be replaced or the
    // temporary file cannot be made.
    explicit Replacement(std::string FileName, Sync Flush = Sync::Always);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Appends all of Data or throws "Stream write error".
    void Write(std::span<const std::uint8_t> Data);
    // Flushes, closes and renames the temporary file over the target. Throws "Stream write
    // error" when the bytes cannot be written out, "Cannot create file <FileName>" when the
    // name may no longer be replaced.
    void Commit();

private:
    void FindTarget();
    [[nodiscard]] bool TryFindTarget();
    [[nodiscard]] bool OpenTarget(const struct stat& Named);
    void ReadAttributes(int Fd);
    void OpenTemp();
    void LockTemp();
    [[noreturn]] void GiveUpTemp(int Reason);
    void KeepOwnership();
    void KeepAttributes();
    [[nodiscard]] bool LinkTemp(const std::string& Name);
    [[nodiscard]] bool IsStillTarget() const;
    [[nodiscard]] bool AskAgain();
    void FlushFile();
    void FlushFolder() const;

    std::string FileName_;
    Sync Flush_;
    UniqueFd Dir_;          // the folder of the file that is replaced
    std::string Name_;      // its name in Dir_
    bool Replaces_ = false; // an existing file (Device_, Inode_), or a new name
    std::uint64_t Device_ = 0;
    std::uint64_t Inode_ = 0;
    std::uint32_t Mode_ = 0;
    std::uint32_t Owner_ = 0;
    std::uint32_t Group_ = 0;
    // The old file's access ACL (as its attribute's bytes; empty: none) and user.* attributes,
    // read only from a file of the user's own.
    std::vector<char> Acl_;
    std::vector<std::pair<std::string, std::vector<char>>> UserAttributes_;
    UniqueFd Temp_;          // the temporary file, locked while this replacement lives
    bool Anonymous_ = false; // Temp_ has no name yet
    std::string TempName_;   // its name in Dir_, when it has one
    bool Flushed_ = false;   // Temp_'s bytes are on disk
    static constexpr std::size_t BufferBytes = std::size_t{1} << 16;
    std::unique_ptr<char[]> Buffer_; // File_'s buffer, so it outlives File_
    std::FILE* File_ = nullptr;      // writes to a duplicate of Temp_
};

} // namespace files
