#pragma once

// A folder at the end of a chain of folders, handled through an open descriptor: with
// enough levels its absolute path is longer than the system's path limit, so that neither
// a path call nor std::filesystem reaches it, and a test can show that the converter still
// does what it promises there. Header only: used by the fileio and the end-to-end tests.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rr::testing {

namespace folder_chain_detail {

[[noreturn]] inline void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::to_string(errno));
}

// Removes `name` in `parent` and, for a folder, everything in it, through descriptors only.
inline void remove_tree_at(int parent, const char* name) {
    if (::unlinkat(parent, name, 0) == 0 || (errno != EISDIR && errno != EPERM)) {
        return;
    }
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") {
            names.emplace_back(n);
        }
    }
    for (const std::string& n : names) {
        remove_tree_at(::dirfd(d), n.c_str());
    }
    ::closedir(d);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace folder_chain_detail

enum class Depth {
    Short,  // one ordinary folder
    Deep,   // an absolute path well past PATH_MAX (4096 bytes on Linux)
};

inline const char* depth_name(Depth d) {
    return d == Depth::Short ? "short" : "deep";
}

// For the test framework's messages.
inline void PrintTo(Depth d, std::ostream* os) {
    *os << depth_name(d);
}

class FolderChain {
public:
    /// Creates the chain in `base`, one folder at a time relative to the one before.
    FolderChain(const std::filesystem::path& base, Depth depth) : path_(base) {
        using folder_chain_detail::fail;
        const int levels = depth == Depth::Short ? 1 : 24;
        const std::size_t name_length = depth == Depth::Short ? 0 : 200;
        base_ = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (base_ < 0) {
            fail("cannot open " + base.string());
        }
        int current = ::dup(base_);
        for (int level = 0; level < levels; ++level) {
            std::string name = "level" + std::to_string(level) + "-";
            name.resize(std::max(name.size(), name_length), 'd');
            if (level == 0) {
                first_ = name;
            }
            if (::mkdirat(current, name.c_str(), 0700) != 0) {
                fail("mkdirat " + name);
            }
            const int next = ::openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(current);
            if (next < 0) {
                fail("openat " + name);
            }
            current = next;
            path_ /= name;
        }
        fd_ = current;
        if (depth == Depth::Deep && path_.native().size() <= PATH_MAX) {
            throw std::logic_error("the deep folder's path is not longer than PATH_MAX");
        }
    }

    ~FolderChain() {
        ::close(fd_);
        if (!first_.empty()) {
            folder_chain_detail::remove_tree_at(base_, first_.c_str());
        }
        ::close(base_);
    }

    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;

    int fd() const { return fd_; }
    /// The absolute path of the last folder (longer than PATH_MAX for a deep chain).
    const std::filesystem::path& path() const { return path_; }

    void put(const std::string& name, std::string_view bytes) const {
        const int f = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (f < 0) {
            folder_chain_detail::fail("cannot create " + name);
        }
        const ssize_t n = ::write(f, bytes.data(), bytes.size());
        ::close(f);
        if (n != static_cast<ssize_t>(bytes.size())) {
            folder_chain_detail::fail("cannot write " + name);
        }
    }

    /// The content of `name`, links followed; throws when there is none.
    std::string get(const std::string& name) const {
        const int f = ::openat(fd_, name.c_str(), O_RDONLY | O_CLOEXEC);
        if (f < 0) {
            folder_chain_detail::fail("cannot open " + name);
        }
        std::string bytes;
        char buf[65536];
        for (ssize_t n; (n = ::read(f, buf, sizeof buf)) > 0;) {
            bytes.append(buf, static_cast<std::size_t>(n));
        }
        ::close(f);
        return bytes;
    }

    void make_folder(const std::string& name) const {
        if (::mkdirat(fd_, name.c_str(), 0700) != 0) {
            folder_chain_detail::fail("mkdirat " + name);
        }
    }

    void symlink(const std::string& target, const std::string& name) const {
        if (::symlinkat(target.c_str(), fd_, name.c_str()) != 0) {
            folder_chain_detail::fail("symlinkat " + name);
        }
    }

    void hard_link(const std::string& existing, const std::string& name) const {
        if (::linkat(fd_, existing.c_str(), fd_, name.c_str(), 0) != 0) {
            folder_chain_detail::fail("linkat " + name);
        }
    }

    /// What the symbolic link `name` holds; empty when it is no link.
    std::string link_target(const std::string& name) const {
        char buf[PATH_MAX];
        const ssize_t n = ::readlinkat(fd_, name.c_str(), buf, sizeof buf);
        return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
    }

    /// The names in the folder (or in `sub`, relative to it), sorted, hidden ones included.
    std::vector<std::string> names(const std::string& sub = ".") const {
        const int f = ::openat(fd_, sub.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (f < 0) {
            folder_chain_detail::fail("cannot open folder " + sub);
        }
        DIR* d = ::fdopendir(f);
        std::vector<std::string> out;
        while (const dirent* e = ::readdir(d)) {
            const std::string_view n = e->d_name;
            if (n != "." && n != "..") {
                out.emplace_back(n);
            }
        }
        ::closedir(d);
        std::sort(out.begin(), out.end());
        return out;
    }

    struct stat status(const std::string& name) const {
        struct stat st {};
        if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            folder_chain_detail::fail("fstatat " + name);
        }
        return st;
    }

private:
    int base_ = -1;
    int fd_ = -1;
    std::string first_;
    std::filesystem::path path_;
};

}  // namespace rr::testing
