#pragma once

#include <cstdint>

namespace rr::fileio {

/// Which file an open file or a path is, whatever name reaches it: two names are one file
/// (a hard link, a symbolic link, another spelling of the path) exactly when their
/// identities are equal.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;  // the inode number, or the file index on Windows

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace rr::fileio
