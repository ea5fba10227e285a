/*
 * TempDir creates a unique folder through mkdtemp and deletes its tree on destruction; the free
 * functions read or write whole files in binary and list a folder's entry names sorted.
 */
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace rr::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rr-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the created folder's path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps remove_all from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + p.string());
    }
    // Block by block: a byte-wise copy takes seconds for the tens of megabytes of a long
    // recording's output in an unoptimised build.
    std::string bytes;
    std::array<char, 1 << 16> block;
    // The last short read fails the stream yet sets gcount, so its tail is appended; a gcount of
    // zero ends the loop.
    while (in.read(block.data(), block.size()) || in.gcount() > 0) {
        bytes.append(block.data(), static_cast<std::size_t>(in.gcount()));
    }
    return bytes;
}

void write_file(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + p.string());
    }
}

std::vector<std::string> file_names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    // Directory iteration order is unspecified, so sorting makes lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::set<std::string> names_in(const std::filesystem::path& dir) {
    const std::vector<std::string> names = file_names(dir);
    return {names.begin(), names.end()};
}

}  // namespace rr::testing
