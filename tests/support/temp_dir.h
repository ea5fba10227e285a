#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace rr::testing {

/// A fresh empty folder under the system's temporary directory, removed with everything
/// in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

/// The whole content of a file; throws when it cannot be read, which fails the test.
std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, std::string_view bytes);

/// The names of the entries of a folder, sorted: shows that no temporary file stayed behind.
std::vector<std::string> file_names(const std::filesystem::path& dir);
/// The same names as a set, to compare with the names a test expects in any order.
std::set<std::string> names_in(const std::filesystem::path& dir);

}  // namespace rr::testing
