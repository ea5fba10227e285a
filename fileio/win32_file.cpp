// Every system call of the converter, for Windows.
//
// Paths are UTF-16 throughout: the command line is read as UTF-16 and handed up as UTF-8,
// and every path that comes down is made UTF-16 again here, so no code page ever stands
// between a file's name and the file. Each path is made absolute by the system's own rules
// (GetFullPathNameW: "/" and "\", "..", the current folder of a drive) and then given in
// the "\\?\" form, which takes it as it is and lifts the 260-character limit.
//
// A file being written lives under a hidden temporary name in the target's folder and is
// marked for deletion from the moment it exists (its delete disposition), so that however
// the process ends before the file is complete (Ctrl-C, a closed console, a crash, a kill)
// the system removes it with the last handle. Only at commit, once it is complete and
// flushed, is the mark taken back and the file moved onto the target in one rename.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fileio/arguments.h"
#include "fileio/errors.h"
#include "fileio/memory.h"
#include "fileio/process.h"
#include "fileio/same_file.h"
#include "fileio/system.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace rr::fileio {

namespace {

// ---- UTF-8 and UTF-16 ----
//
// A Windows name is any string of 16-bit units, a lone surrogate included. Such a unit
// travels as its own three-byte form (as UTF-8 would write the code point if it were one),
// so that every name comes back from UTF-8 exactly as it was.

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool is_high_surrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(char32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

std::string utf8_of(std::wstring_view w) {
    std::string out;
    out.reserve(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        const char32_t u = static_cast<char16_t>(w[i]);
        if (is_high_surrogate(u) && i + 1 < w.size() &&
            is_low_surrogate(static_cast<char16_t>(w[i + 1]))) {
            const char32_t low = static_cast<char16_t>(w[++i]);
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        } else {
            append_utf8(out, u);  // a lone surrogate too
        }
    }
    return out;
}

// Decodes one code point at `s[i]`, advancing `i`. A byte that starts no well-formed
// sequence (nor the three-byte form of a surrogate) is U+FFFD: such text names no file.
char32_t decode_utf8(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b < 0x80) {
        ++i;
        return b;
    } else if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        c = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        c = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        c = b & 0x07;
        min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (s.size() - i < length) {
        ++i;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (t & 0x3F);
    }
    if (c < min || c > 0x10FFFF) {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return c;
}

// Appends `c` as UTF-16 units through `put`.
template <typename Put>
void put_utf16(char32_t c, Put&& put) {
    if (c >= 0x10000) {
        c -= 0x10000;
        put(static_cast<wchar_t>(0xD800 + (c >> 10)));
        put(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    } else {
        put(static_cast<wchar_t>(c));
    }
}

std::wstring wide_of(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        put_utf16(decode_utf8(s, i), [&out](wchar_t u) { out += u; });
    }
    return out;
}

// ---- Errors ----

// The words the C library of Linux has for these numbers, so that a failure reads the same
// from both builds.
const char* linux_words(int e) {
    switch (e) {
        case EPERM:
            return "Operation not permitted";
        case ENOENT:
            return "No such file or directory";
        case EINTR:
            return "Interrupted system call";
        case EIO:
            return "Input/output error";
        case EBADF:
            return "Bad file descriptor";
        case EAGAIN:
            return "Resource temporarily unavailable";
        case ENOMEM:
            return "Cannot allocate memory";
        case EACCES:
            return "Permission denied";
        case EBUSY:
            return "Device or resource busy";
        case EEXIST:
            return "File exists";
        case EXDEV:
            return "Invalid cross-device link";
        case ENODEV:
            return "No such device";
        case ENOTDIR:
            return "Not a directory";
        case EISDIR:
            return "Is a directory";
        case EINVAL:
            return "Invalid argument";
        case EMFILE:
            return "Too many open files";
        case EFBIG:
            return "File too large";
        case ENOSPC:
            return "No space left on device";
        case EROFS:
            return "Read-only file system";
        case EPIPE:
            return "Broken pipe";
        case ENAMETOOLONG:
            return "File name too long";
        case ENOTEMPTY:
            return "Directory not empty";
        case ELOOP:
            return "Too many levels of symbolic links";
        default:
            return nullptr;
    }
}

class ErrorNumberCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "generic"; }
    std::string message(int value) const override {
        if (const char* words = linux_words(value)) {
            return words;
        }
        return std::generic_category().message(value);
    }
    std::error_condition default_error_condition(int value) const noexcept override {
        return {value, std::generic_category()};
    }
};

// The system's message for `code` in `language` (0: the user's, else the system's), as UTF-8
// whatever the code page, without its line end and closing full stop; empty where it has none.
std::string system_words(DWORD code, DWORD language) {
    const DWORD flags =
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    wchar_t buf[512];
    const DWORD n = FormatMessageW(flags, nullptr, code, language, buf, 512, nullptr);
    std::string text = utf8_of(std::wstring_view(buf, n));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

// The system's own reason, for what has no error number: "The process cannot access the
// file because it is being used by another process". In English where the system has it.
class WindowsCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "windows"; }
    std::string message(int value) const override {
        const auto code = static_cast<DWORD>(value);
        std::string text = system_words(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        if (text.empty()) {
            text = system_words(code, 0);
        }
        return text.empty() ? "Windows error " + std::to_string(code) : text;
    }
};

const WindowsCategory& windows_category() {
    static const WindowsCategory category;
    return category;
}

// Windows errors and the error numbers that say the same on Linux. Several errors of
// Windows say one thing; the first of them stands for the number where the way goes back
// (the system's words in the user's language for an error number).
struct ErrorPair {
    DWORD windows;
    int number;
};
constexpr ErrorPair kErrorPairs[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_BAD_PATHNAME, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},  // "a:b", "x<y": no such file can exist
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_INVALID_ACCESS, EACCES},
    {ERROR_CANNOT_MAKE, EACCES},
    {ERROR_ACCESS_DENIED, EPERM},  // back only: Windows says both with one error
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_FILE_TOO_LARGE, EFBIG},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_BUSY, EBUSY},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
    {ERROR_IO_DEVICE, EIO},
    {ERROR_CRC, EIO},
    {ERROR_READ_FAULT, EIO},
    {ERROR_WRITE_FAULT, EIO},
    {ERROR_GEN_FAILURE, EIO},
};

// A Windows error as the error number that says the same on Linux, where there is one;
// otherwise in the system's own words (a sharing or lock violation, a drive that is not
// ready ...).
std::error_code win32_error(DWORD code) {
    const auto* pair = std::find_if(std::begin(kErrorPairs), std::end(kErrorPairs),
                                    [code](const ErrorPair& p) { return p.windows == code; });
    if (pair != std::end(kErrorPairs)) {
        return system_error_code(pair->number);
    }
    return {static_cast<int>(code), windows_category()};
}

std::error_code last_error() {
    return win32_error(GetLastError());
}

// ---- Paths ----

constexpr std::wstring_view kLocalPrefix = L"\\\\?\\";   // \\?\ .
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";  // \\.\ .

bool starts_with_folded(std::wstring_view s, std::wstring_view prefix) {
    return s.size() >= prefix.size() &&
           CompareStringOrdinal(s.data(), static_cast<int>(prefix.size()), prefix.data(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

enum class Kind {
    File,    // something of a file system: a file, a folder, or nothing yet
    Pipe,    // a named pipe or mailslot: opening it talks to whoever serves it
    Device,  // NUL, CON, COM1, a volume or disk as a whole ...
};

// What a path in the system's form names, told from the text alone: a path in the device
// namespace ("\\.\NUL", which is what "NUL", "con" and "x\nul.hrv" become) is no file
// unless it goes on into a volume ("\\.\C:\x.hrv").
Kind kind_of(std::wstring_view full) {
    std::wstring_view rest;
    if (full.starts_with(kLocalPrefix) || full.starts_with(kDevicePrefix)) {
        rest = full.substr(4);
    } else {
        return Kind::File;
    }
    if (starts_with_folded(rest, L"pipe\\") || starts_with_folded(rest, L"mailslot\\")) {
        return Kind::Pipe;
    }
    const std::size_t end = rest.find_first_of(L"\\/");
    if (end == 2 && rest[1] == L':') {
        return Kind::File;  // "\\?\C:\": a drive's root folder
    }
    if (end == std::wstring_view::npos || end + 1 == rest.size()) {
        return Kind::Device;
    }
    return Kind::File;
}

// `path` made absolute by the system's rules, in the form that takes it literally and
// has no length limit: "\\?\C:\...", "\\?\UNC\server\share\...", or a device's "\\.\NUL".
// Empty when it names nothing (an empty path).
std::wstring system_path(const std::filesystem::path& path) {
    const std::wstring& given = path.native();
    if (given.empty()) {
        return {};
    }
    if (given.starts_with(kLocalPrefix) || given.starts_with(kDevicePrefix)) {
        return given;  // the caller's own literal form
    }
    std::wstring full(given.size() + MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) {
            return given;  // the open that follows says what is wrong with it
        }
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    if (full.starts_with(kLocalPrefix) || full.starts_with(kDevicePrefix)) {
        return full;
    }
    if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\') {
        return std::wstring(kLocalPrefix) + L"UNC\\" + full.substr(2);
    }
    return std::wstring(kLocalPrefix) + full;
}

// The last component of a path as given ("" for "dir\", "C:").
std::wstring_view last_component(std::wstring_view path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (is_separator(path[i]) || (i == 1 && path[1] == L':')) {
            start = i + 1;
        }
    }
    return path.substr(start);
}

bool has_wildcard(std::wstring_view name) {
    return name.find_first_of(L"*?") != std::wstring_view::npos;
}

HANDLE open_file(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                 DWORD flags) {
    const HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens whatever `path` names to look at it only: no data access, so that no other
// program's sharing stops it, and folders open too. Links are followed.
HANDLE open_to_examine(const std::wstring& path) {
    return open_file(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS);
}

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

bool is_folder(const BY_HANDLE_FILE_INFORMATION& info) {
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The path of the file an open handle is, links resolved, in the "\\?\" form.
std::optional<std::wstring> final_path(HANDLE h) {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) {
            return std::nullopt;
        }
        if (n < buf.size()) {
            buf.resize(n);
            return buf;
        }
        buf.resize(n);
    }
}

bool set_delete_disposition(HANDLE h, bool remove) {
    FILE_DISPOSITION_INFO info{static_cast<BOOLEAN>(remove ? TRUE : FALSE)};
    return SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) != 0;
}

std::error_code close_checked(sys::FileHandle& file) {
    return CloseHandle(file.release()) ? std::error_code{} : last_error();
}

// ---- Commits and Ctrl-C ----

// Held while a complete file takes the target's place (its deletion mark taken back, the
// rename). Ctrl-C, Ctrl-Break and a closing console take it for good before the process
// ends: a commit under way finishes, none starts, and every temporary file still marked
// goes with the process's handles.
SRWLOCK g_commit_lock = SRWLOCK_INIT;

BOOL WINAPI end_after_commits(DWORD) {
    AcquireSRWLockExclusive(&g_commit_lock);
    return FALSE;  // on to the system's own handling: the process ends
}

class CommitGuard {
public:
    CommitGuard() { AcquireSRWLockExclusive(&g_commit_lock); }
    ~CommitGuard() { ReleaseSRWLockExclusive(&g_commit_lock); }
    CommitGuard(const CommitGuard&) = delete;
    CommitGuard& operator=(const CommitGuard&) = delete;
};

// A hidden name beside the target that shows which file it is about to become.
std::wstring temporary_name(std::wstring_view target) {
    static constexpr wchar_t kAlphabet[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 rng{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kAlphabet) - 2);
    std::wstring name(L".");
    // A long target name is left out rather than cut, so the name stays short.
    if (target.size() <= 100) {
        name += target;
        name += L'.';
    }
    for (int i = 0; i < 8; ++i) {
        name += kAlphabet[pick(rng)];
    }
    name += L".tmp";
    return name;
}

// Devices, pipes and consoles are written where they are.
class InPlaceOutput final : public sys::PendingOutput {
public:
    explicit InPlaceOutput(sys::FileHandle file) : file_(std::move(file)) {}
    const sys::FileHandle& file() const override { return file_; }
    std::error_code commit(bool sync) override {
        // Flushing a pipe waits for its reader to take everything; a device keeps nothing.
        if (sync && GetFileType(file_.native()) == FILE_TYPE_DISK &&
            !FlushFileBuffers(file_.native())) {
            return last_error();
        }
        return close_checked(file_);
    }

private:
    sys::FileHandle file_;
};

// Attributes a replaced file passes on to the file that replaces it; read-only targets
// are refused before, and the rest belong to the file system.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A new file in the target's folder that replaces the target by rename once complete.
class ReplacingOutput final : public sys::PendingOutput {
public:
    ReplacingOutput(std::wstring folder, std::wstring name, const FileIdentity* protect,
                    DWORD attributes)
        : folder_(std::move(folder)),
          name_(std::move(name)),
          protect_(protect ? std::optional(*protect) : std::nullopt),
          attributes_(attributes != 0 ? attributes : FILE_ATTRIBUTE_ARCHIVE) {}

    ~ReplacingOutput() override { discard(); }
    ReplacingOutput(const ReplacingOutput&) = delete;
    ReplacingOutput& operator=(const ReplacingOutput&) = delete;

    std::error_code create() {
        for (int attempt = 0;; ++attempt) {
            std::wstring path = folder_ + temporary_name(name_);
            // The file is born marked: a first handle that deletes it when closed, for the
            // moment before the handle that writes it has set its own mark. A process ended
            // between the two steps still leaves nothing behind.
            const sys::FileHandle born(open_file(
                path, DELETE, FILE_SHARE_WRITE | FILE_SHARE_DELETE, CREATE_NEW,
                FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE));
            if (born.is_open()) {
                const HANDLE h =
                    open_file(path, GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, OPEN_EXISTING, 0);
                if (h == nullptr) {
                    return last_error();  // the first handle takes the file with it
                }
                file_ = sys::FileHandle(h);
                temporary_ = std::move(path);
                // Where the mark cannot be set, the file is removed by name on failure.
                marked_ = set_delete_disposition(h, true);
                return {};  // closing the first handle leaves the file pending deletion
            }
            const DWORD e = GetLastError();
            if ((e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) || attempt == 100) {
                return win32_error(e);
            }
        }
    }

    const sys::FileHandle& file() const override { return file_; }

    std::optional<FileIdentity> identity() const override {
        BY_HANDLE_FILE_INFORMATION info{};
        return GetFileInformationByHandle(file_.native(), &info) ? std::optional(identity_of(info))
                                                                 : std::nullopt;
    }

    std::optional<FileIdentity> target_identity() const override {
        const HANDLE h = open_to_examine(folder_ + name_);
        if (h == nullptr) {
            return std::nullopt;
        }
        const sys::FileHandle examined(h);
        BY_HANDLE_FILE_INFORMATION info{};
        return GetFileInformationByHandle(h, &info) ? std::optional(identity_of(info))
                                                    : std::nullopt;
    }

    std::error_code commit(bool sync) override {
        // The file was made hidden and temporary; it takes the target's attributes.
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = attributes_;
        if (!SetFileInformationByHandle(file_.native(), FileBasicInfo, &basic, sizeof basic)) {
            return last_error();
        }
        if (sync && !FlushFileBuffers(file_.native())) {
            return last_error();
        }
        const std::wstring target = folder_ + name_;
        const CommitGuard guard;
        if (protect_) {
            // The target may have become the input since it was examined.
            if (const HANDLE h = open_to_examine(target)) {
                BY_HANDLE_FILE_INFORMATION info{};
                const bool same =
                    GetFileInformationByHandle(h, &info) && identity_of(info) == *protect_;
                CloseHandle(h);
                if (same) {
                    return Errc::would_overwrite_input;
                }
            }
        }
        if (marked_ && !set_delete_disposition(file_.native(), false)) {
            return last_error();
        }
        marked_ = false;
        if (!MoveFileExW(temporary_.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const DWORD e = GetLastError();
            marked_ = set_delete_disposition(file_.native(), true);
            return win32_error(e);
        }
        temporary_.clear();
        (void)close_checked(file_);  // the data is in place: nothing is left to fail
        return {};
    }

private:
    void discard() noexcept {
        file_ = sys::FileHandle();  // a marked file goes with its last handle
        if (!temporary_.empty() && !marked_) {
            DeleteFileW(temporary_.c_str());
        }
    }

    std::wstring folder_;  // in the "\\?\" form, ending in a separator
    std::wstring name_;
    std::optional<FileIdentity> protect_;
    DWORD attributes_;
    sys::FileHandle file_;
    std::wstring temporary_;  // the temporary file's path while it has one
    bool marked_ = false;     // the temporary file is marked for deletion
};

std::error_code open_in_place(const std::wstring& path, std::unique_ptr<sys::PendingOutput>& out) {
    const HANDLE h =
        open_file(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
    if (h == nullptr) {
        return last_error();
    }
    out = std::make_unique<InPlaceOutput>(sys::FileHandle(h));
    return {};
}

// ---- Wildcards ----

bool same_unit_folded(wchar_t a, wchar_t b) {
    return a == b || CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
}

// Whether `name` matches `pattern` ("*": any units, "?": any one character), ignoring case
// as the file system does.
bool matches(std::wstring_view pattern, std::wstring_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::wstring_view::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == L'?' || same_unit_folded(pattern[p], name[n]))) {
            // "?" takes a surrogate pair whole.
            if (pattern[p] == L'?' && is_high_surrogate(static_cast<char16_t>(name[n])) &&
                n + 1 < name.size() && is_low_surrogate(static_cast<char16_t>(name[n + 1]))) {
                ++n;
            }
            ++p;
            ++n;
        } else if (star != std::wstring_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') {
        ++p;
    }
    return p == pattern.size();
}

bool name_before(const std::wstring& a, const std::wstring& b) {
    const int folded = CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                            static_cast<int>(b.size()), TRUE);
    if (folded != CSTR_EQUAL) {
        return folded == CSTR_LESS_THAN;
    }
    return a < b;
}

}  // namespace

const std::error_category& error_number_category() noexcept {
    static const ErrorNumberCategory category;
    return category;
}

namespace {

// The Windows error that says what an error number says, so that the user reads the
// system's own words in the user's language; 0 where none does.
DWORD windows_error_of(int error_number) {
    const auto* pair =
        std::find_if(std::begin(kErrorPairs), std::end(kErrorPairs),
                     [error_number](const ErrorPair& p) { return p.number == error_number; });
    return pair != std::end(kErrorPairs) ? pair->windows : 0;
}

}  // namespace

std::string reason_for_user(const std::error_code& error) {
    DWORD code = 0;
    if (error.category() == windows_category()) {
        code = static_cast<DWORD>(error.value());
    } else if (error.category() == error_number_category() ||
               error.category() == std::generic_category()) {
        code = windows_error_of(error.value());
    }
    if (code != 0) {
        if (std::string words = system_words(code, 0); !words.empty()) {
            return words;
        }
    }
    return error.message();
}

namespace sys {

FileHandle::~FileHandle() {
    if (fd_ != kNoFile) {
        CloseHandle(fd_);
    }
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ != kNoFile) {
            CloseHandle(fd_);
        }
        fd_ = other.release();
    }
    return *this;
}

std::error_code open_regular_for_reading(const std::filesystem::path& path, OpenedInput& out) {
    const std::wstring full = system_path(path);
    if (full.empty()) {
        return system_error_code(ENOENT);
    }
    if (has_wildcard(last_component(path.native()))) {
        return Errc::no_matching_file;  // what the wildcards would have matched is not there
    }
    // A device or a pipe is refused without being opened: opening a pipe connects to the
    // program serving it, and opening some devices acts on them.
    if (kind_of(full) != Kind::File) {
        return Errc::not_regular_file;
    }
    // Folders open too (backup semantics), to be refused as what they are.
    FileHandle file(
        open_file(full, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (!file.is_open()) {
        return last_error();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.native()) != FILE_TYPE_DISK) {
        return Errc::not_regular_file;
    }
    if (!GetFileInformationByHandle(file.native(), &info)) {
        return last_error();
    }
    if (is_folder(info)) {
        return Errc::not_regular_file;
    }
    // Windows has no permission bits to pass on (out.mode stays 0666), and outputs are
    // created by path (out.folder stays empty).
    out.identity = identity_of(info);
    out.file = std::move(file);
    return {};
}

std::error_code read_at(const FileHandle& file, std::int64_t offset, char* data, std::size_t n,
                        std::size_t& got) {
    got = 0;
    if (offset < 0) {
        return system_error_code(EINVAL);
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD done = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(n, std::size_t{1} << 30));
    if (!ReadFile(file.native(), data, want, &done, &at)) {
        const DWORD e = GetLastError();
        return e == ERROR_HANDLE_EOF ? std::error_code{} : win32_error(e);
    }
    got = done;
    return {};
}

std::error_code file_size(const FileHandle& file, std::int64_t& size) {
    LARGE_INTEGER s{};
    if (!GetFileSizeEx(file.native(), &s)) {
        return last_error();
    }
    size = s.QuadPart;
    return {};
}

std::error_code write_all(const FileHandle& file, const char* data, std::size_t n) {
    while (n > 0) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(n, std::size_t{1} << 30));
        DWORD done = 0;
        if (!WriteFile(file.native(), data, chunk, &done, nullptr)) {
            return last_error();
        }
        if (done == 0) {
            return system_error_code(EIO);  // no progress and no reason: give up, not spin
        }
        data += done;
        n -= done;
    }
    return {};
}

std::error_code sync_file_system(const PendingOutput& output) {
    // Outputs here name no file system to sync together (file_system() is empty), so each
    // is flushed on its own at commit; this flushes the one given.
    return FlushFileBuffers(output.file().native()) ? std::error_code{} : last_error();
}

std::error_code create_unnamed_temporary(FileHandle& out) {
    // Windows has no unnamed files: a file in the user's temporary folder that the system
    // deletes with its last handle, however the process ends.
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0 || length > folder.size()) {
        return last_error();
    }
    folder.resize(length);
    std::wstring name(MAX_PATH + 1, L'\0');
    if (GetTempFileNameW(folder.c_str(), L"rr", 0, name.data()) == 0) {
        return last_error();
    }
    name.resize(wcslen(name.c_str()));
    const HANDLE h =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const std::error_code e = last_error();
        DeleteFileW(name.c_str());
        return e;
    }
    out = FileHandle(h);
    return {};
}

namespace {

// Examines what is at `full` before it is replaced: `place` becomes the file a link leads
// to, `attributes` what the new file keeps of the old one, and `in_place` tells that the
// target is no file on disk (a pipe, a console) and is written where it is. Nothing there
// is no error.
std::error_code examine_existing(const std::wstring& full, const OutputPolicy& policy,
                                 std::wstring& place, DWORD& attributes, bool& in_place) {
    const HANDLE h = open_to_examine(full);
    if (h == nullptr) {
        const DWORD e = GetLastError();
        // Nothing there is fine; no such folder, no access ... are not.
        return e == ERROR_FILE_NOT_FOUND ? std::error_code{} : win32_error(e);
    }
    FileHandle existing(h);
    if (GetFileType(h) != FILE_TYPE_DISK) {
        if (policy.refuse_fifo && GetFileType(h) == FILE_TYPE_PIPE) {
            return Errc::not_regular_file;
        }
        in_place = true;
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        return last_error();
    }
    if (is_folder(info)) {
        return system_error_code(EISDIR);
    }
    if (policy.protect != nullptr && identity_of(info) == *policy.protect) {
        return Errc::would_overwrite_input;
    }
    // A file its owner made read-only stays as it is.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return system_error_code(EACCES);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // A link: the file it leads to is replaced, as on Linux, not the link.
        if (auto resolved = final_path(h)) {
            place = std::move(*resolved);
        }
    }
    attributes = info.dwFileAttributes & kKeptAttributes;
    // A program that holds the target open without letting others delete it (a
    // spreadsheet showing the CSV) would make the final rename fail: say so now, with
    // the system's reason, before the conversion is done for nothing.
    const HANDLE probe =
        open_file(place, DELETE, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (probe == nullptr) {
        return last_error();
    }
    CloseHandle(probe);
    return {};
}

}  // namespace

std::error_code begin_output(const std::filesystem::path& target, const OutputPolicy& policy,
                             std::unique_ptr<PendingOutput>& out) {
    const std::wstring_view name = last_component(target.native());
    if (name.empty() || name == L"." || name == L"..") {
        return system_error_code(target.empty() ? ENOENT : EISDIR);
    }
    const std::wstring full = system_path(target);
    switch (kind_of(full)) {
        case Kind::Pipe:
            if (policy.refuse_fifo) {
                return Errc::not_regular_file;
            }
            return open_in_place(full, out);
        case Kind::Device:
            return open_in_place(full, out);
        case Kind::File:
            break;
    }

    std::wstring place = full;  // the file to replace, links resolved
    DWORD attributes = 0;
    bool in_place = false;
    if (const auto e = examine_existing(full, policy, place, attributes, in_place)) {
        return e;
    }
    if (in_place) {
        return open_in_place(full, out);
    }
    const std::size_t split = place.find_last_of(L'\\');
    auto output = std::make_unique<ReplacingOutput>(
        place.substr(0, split + 1), place.substr(split + 1), policy.protect, attributes);
    if (const auto e = output->create()) {
        return e;
    }
    out = std::move(output);
    return {};
}

}  // namespace sys

std::error_code identify(const std::filesystem::path& path, FileIdentity& out) {
    const std::wstring full = system_path(path);
    if (full.empty()) {
        return system_error_code(ENOENT);
    }
    if (kind_of(full) != Kind::File) {
        return Errc::not_regular_file;  // examined only by opening it, which may act on it
    }
    const HANDLE h = open_to_examine(full);
    if (h == nullptr) {
        return last_error();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info);
    const std::error_code e = ok ? std::error_code{} : last_error();
    CloseHandle(h);
    if (ok) {
        out = identity_of(info);
    }
    return e;
}

void install_process_guards() {
    // No dialog box for a drive without its medium: the open fails and says why.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    SetConsoleCtrlHandler(end_after_commits, TRUE);
}

std::optional<FileIdentity> standard_output_file() {
    const HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info)) {
        return is_folder(info) ? std::nullopt : std::optional(identity_of(info));
    }
    // A redirection may have opened the file for writing alone, which does not let its
    // attributes be read: the same file opened again only to be examined.
    const HANDLE again = ReOpenFile(h, FILE_READ_ATTRIBUTES, kShareAll, 0);
    if (again == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const bool ok = GetFileInformationByHandle(again, &info) && !is_folder(info);
    CloseHandle(again);
    return ok ? std::optional(identity_of(info)) : std::nullopt;
}

// Standard output takes bytes as they are, a console too: what -o - prints is the same
// file as on Linux (CR LF where the CSV has them). --info's UTF-8 text goes to a console
// as characters, by write_standard_output_text.
std::error_code write_standard_output(std::string_view bytes) {
    const HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        return system_error_code(EBADF);
    }
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        DWORD done = 0;
        if (!WriteFile(h, bytes.data(), chunk, &done, nullptr)) {
            return last_error();
        }
        if (done == 0) {
            return system_error_code(EIO);
        }
        bytes.remove_prefix(done);
    }
    return {};
}

void write_standard_error(std::string_view bytes) noexcept {
    const HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD mode = 0;
    if (!GetConsoleMode(h, &mode)) {
        // A file or a pipe: UTF-8, as on Linux.
        while (!bytes.empty()) {
            DWORD done = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
            if (!WriteFile(h, bytes.data(), chunk, &done, nullptr) || done == 0) {
                return;
            }
            bytes.remove_prefix(done);
        }
        return;
    }
    // A console shows UTF-16 whatever its code page, Japanese names included. Converted
    // piece by piece on the stack: nothing is allocated.
    wchar_t buf[512];
    DWORD used = 0;
    const auto flush = [&] {
        DWORD done = 0;
        if (used > 0) {
            WriteConsoleW(h, buf, used, &done, nullptr);
        }
        used = 0;
    };
    for (std::size_t i = 0; i < bytes.size();) {
        if (used + 2 > std::size(buf)) {
            flush();
        }
        put_utf16(decode_utf8(bytes, i), [&](wchar_t u) { buf[used++] = u; });
    }
    flush();
}

std::error_code write_standard_output_text(std::string_view text) {
    const HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) {
        return write_standard_output(text);  // a file or a pipe: UTF-8, as on Linux
    }
    wchar_t buf[512];
    DWORD used = 0;
    const auto flush = [&]() -> std::error_code {
        const wchar_t* p = buf;
        while (used > 0) {
            DWORD done = 0;
            if (!WriteConsoleW(h, p, used, &done, nullptr)) {
                return last_error();
            }
            if (done == 0) {
                return system_error_code(EIO);
            }
            p += done;
            used -= done;
        }
        return {};
    };
    for (std::size_t i = 0; i < text.size();) {
        if (used + 2 > std::size(buf)) {
            if (const auto e = flush()) {
                return e;
            }
        }
        put_utf16(decode_utf8(text, i), [&](wchar_t u) { buf[used++] = u; });
    }
    return flush();
}

std::size_t free_descriptors() {
    return std::size_t{1} << 20;  // handles are bounded by memory alone
}

std::error_code open_folder(const std::filesystem::path&, Folder& out) {
    out = Folder();  // outputs are created by path here
    return {};
}

bool standard_error_is_terminal() {
    // A console that takes the terminal's control sequences that redraw the progress line.
    const HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) {
        return false;
    }
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void* allocate_block(std::size_t size) noexcept {
    if (size > (std::size_t{2} << 20)) {
        return nullptr;
    }
    // Committed pages are zeroed by the system when first touched, as the block promises.
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void free_block(void* block) noexcept {
    if (block != nullptr) {
        VirtualFree(block, 0, MEM_RELEASE);
    }
}

// ---- The command line ----

std::vector<std::string> command_line_arguments(int argc, const char* const* argv) {
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::string> args;
    if (wide == nullptr) {
        for (int i = 1; i < argc; ++i) {
            args.emplace_back(argv[i]);
        }
        return args;
    }
    for (int i = 1; i < n; ++i) {
        args.push_back(utf8_of(wide[i]));
    }
    LocalFree(wide);
    return args;
}

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(wide_of(text));
}

std::string utf8_from_path(const std::filesystem::path& path) {
    return utf8_of(path.native());
}

std::vector<std::string> expand_wildcards(std::string_view input) {
    const std::wstring given = wide_of(input);
    const std::wstring_view pattern_view = last_component(given);
    if (!has_wildcard(pattern_view)) {
        return {std::string(input)};
    }
    // The folder part as the user wrote it names every match: UTF-8 keeps it byte for byte.
    std::size_t folder_bytes = input.size();
    while (folder_bytes > 0 && input[folder_bytes - 1] != '\\' && input[folder_bytes - 1] != '/' &&
           !(folder_bytes == 2 && input[1] == ':')) {
        --folder_bytes;
    }
    // "*.*" is every name, with a dot or without, as in every Windows program.
    const std::wstring pattern = pattern_view == L"*.*" ? L"*" : std::wstring(pattern_view);
    const std::wstring search = system_path(given);
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileExW(search.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring_view name = found.cFileName;
            // The system also matches the short 8.3 names ("*.hrv" finds "x.hrvx" by its
            // "X~1.HRV"): only what the long name matches counts.
            if (name != L"." && name != L".." && matches(pattern, name)) {
                names.emplace_back(name);
            }
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    if (names.empty()) {
        return {std::string(input)};
    }
    std::sort(names.begin(), names.end(), name_before);
    std::vector<std::string> inputs;
    inputs.reserve(names.size());
    for (const std::wstring& name : names) {
        inputs.push_back(std::string(input.substr(0, folder_bytes)) + utf8_of(name));
    }
    return inputs;
}

}  // namespace rr::fileio
