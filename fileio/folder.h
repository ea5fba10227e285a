#pragma once

#include <filesystem>
#include <memory>
#include <system_error>

namespace rr::fileio {

namespace sys {
class FileHandle;
}

/// An open folder: outputs created through it go to the folder that was opened, whatever
/// its path names by then (another folder renamed into its place, a symbolic link put
/// there). Copies share the one handle, which closes with the last of them. Empty where the
/// system has no such handles (Windows): outputs are then created by path.
class Folder {
public:
    Folder() = default;
    Folder(std::shared_ptr<const sys::FileHandle> handle, std::filesystem::path path)
        : handle_(std::move(handle)), path_(std::move(path)) {}

    bool is_open() const { return handle_ != nullptr; }
    /// Whether `target` names an entry of this folder, spelt from the path the folder was
    /// opened by ("out/rec01.csv" for "out", "rec01.csv" for the current folder ""): only
    /// then is it created through the folder.
    bool holds(const std::filesystem::path& target) const {
        return handle_ != nullptr && target.has_filename() && target.parent_path() == path_;
    }
    const std::shared_ptr<const sys::FileHandle>& handle() const { return handle_; }

private:
    std::shared_ptr<const sys::FileHandle> handle_;
    std::filesystem::path path_;
};

/// Opens the folder `path` ("" for the current folder) once, for the outputs to be made
/// in it.
[[nodiscard]] std::error_code open_folder(const std::filesystem::path& path, Folder& out);

}  // namespace rr::fileio
