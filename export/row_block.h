#pragma once

// The writers form their rows in place: each row is made of pieces copied into a block, which
// goes to the stream in writes of a fixed size when it has no room for the next row.

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

namespace rr::csv {

/// A piece of a row, ready to copy. Every usual piece fits in kInline bytes and is copied
/// as one block of that size: the bytes past its end are garbage that the next piece
/// overwrites, so a row costs fixed-size copies and no length-dependent loop.
class Piece {
public:
    static constexpr std::size_t kInline = 16;

    Piece() = default;
    explicit Piece(std::string text) : size_(text.size()) {
        if (size_ <= kInline) {
            std::memcpy(inline_.data(), text.data(), size_);
        } else {
            long_ = std::move(text);
        }
    }

    std::size_t size() const { return size_; }
    /// What put may write: the piece, or the fixed-size block it is copied in.
    std::size_t room() const { return size_ > kInline ? size_ : kInline; }

    /// Copies the piece to `dst`, which has room() bytes; returns the end of the piece.
    char* put(char* dst) const {
        if (size_ <= kInline) {
            std::memcpy(dst, inline_.data(), kInline);
        } else {
            std::memcpy(dst, long_.data(), size_);
        }
        return dst + size_;
    }

private:
    std::array<char, kInline> inline_{};
    std::size_t size_ = 0;
    std::string long_;  // the texts of calibrations far beyond any recording's
};

/// Rows formed in place in a block that reaches the stream in writes of a fixed size: a
/// recording's rows go out in a few dozen large writes, each starting where the file is a
/// whole number of writes long. A file system that keeps its cache in large pages (ext4
/// does) then takes each write in one large page, and drops it as cheaply when the file is
/// replaced, instead of doing both a 4 KiB page at a time. The few bytes past the last
/// whole write move to the block's front.
class RowBlock {
public:
    /// Large enough for a file's own buffer to pass each write straight to the system. A
    /// larger one costs a converter process more than it saves: every 4 KiB of a block is a
    /// fresh page to fault in, which on a virtual machine costs more than the system time
    /// that fewer, larger writes save.
    static constexpr std::size_t kWriteSize = std::size_t{64} * 1024;

    /// `write_size` is the size of each write but the last.
    explicit RowBlock(std::ostream& out, std::size_t write_size = kWriteSize)
        : out_(out), write_size_(write_size), size_(write_size + kSlack), block_(new char[size_]) {}
    RowBlock(const RowBlock&) = delete;
    RowBlock& operator=(const RowBlock&) = delete;

    /// Room for `n` bytes at the end of the block, where the next row goes.
    char* room(std::size_t n) {
        if (used_ + n > size_) {
            send_whole_writes();
            if (used_ + n > size_) {
                grow(used_ + n);
            }
        }
        return block_.get() + used_;
    }
    /// The rows formed end at `end`.
    void advance(const char* end) { used_ = static_cast<std::size_t>(end - block_.get()); }

    /// Text of any length after the rows formed so far.
    void write(const std::string& text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        used_ += text.size();
    }

    /// Everything formed so far, whole writes or not: the end of the output.
    void flush() {
        out_.write(block_.get(), static_cast<std::streamsize>(used_));
        used_ = 0;
    }

private:
    // Room past one write for the row that crosses its end, so that a full block holds a
    // whole write; a longer row grows the block.
    static constexpr std::size_t kSlack = 4096;

    void send_whole_writes() {
        const std::size_t whole = used_ - used_ % write_size_;
        if (whole == 0) {
            return;
        }
        out_.write(block_.get(), static_cast<std::streamsize>(whole));
        used_ -= whole;
        std::memmove(block_.get(), block_.get() + whole, used_);
    }

    void grow(std::size_t size) {
        std::unique_ptr<char[]> larger(new char[size]);
        std::memcpy(larger.get(), block_.get(), used_);
        block_ = std::move(larger);
        size_ = size;
    }

    std::ostream& out_;
    const std::size_t write_size_;
    std::size_t size_;
    // Not value-initialised: every byte is written before it is sent, and a converter
    // process would otherwise zero, and fault in, a block it is about to fill.
    std::unique_ptr<char[]> block_;
    std::size_t used_ = 0;
};

}  // namespace rr::csv
