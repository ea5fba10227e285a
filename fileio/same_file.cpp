/*
 * Decides whether a path currently names a given file by identifying it and comparing identities,
 * treating a missing path as a different file.
 */
#include "fileio/same_file.h"

namespace rr::fileio {

std::error_code names_file(const std::filesystem::path& path, const FileIdentity& identity,
                           bool& same) {
    same = false;
    FileIdentity found;
    const std::error_code e = identify(path, found);
    // Nothing at the path yet is not an error: `same` stays false.
    if (e == std::errc::no_such_file_or_directory) {
        return {};
    }
    if (e) {
        return e;
    }
    same = found == identity;
    return {};
}

}  // namespace rr::fileio
