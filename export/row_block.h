#pragma once

// The writers form their rows in place: each row is made of pieces copied into a block that
// goes to the stream when it has no room for the next row.

#include <array>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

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

/// Rows formed in place in a block of a fixed size, which goes to the stream whenever the
/// next row might not fit: a recording's rows reach the stream in a few dozen large writes.
class RowBlock {
public:
    RowBlock(std::ostream& out, std::size_t size) : out_(out), block_(size) {}
    RowBlock(const RowBlock&) = delete;
    RowBlock& operator=(const RowBlock&) = delete;

    /// Room for `n` bytes at the end of the block, where the next row goes.
    char* room(std::size_t n) {
        if (used_ + n > block_.size()) {
            flush();
            if (n > block_.size()) {
                block_.resize(n);
            }
        }
        return cursor();
    }
    /// How many rows of at most `per_row` bytes fit from cursor() on, at least one: a run
    /// of that many rows then needs no check per row.
    std::size_t rows_that_fit(std::size_t per_row) {
        room(per_row);
        return (block_.size() - used_) / per_row;
    }
    char* cursor() { return block_.data() + used_; }
    /// The rows formed end at `end`.
    void advance(const char* end) { used_ = static_cast<std::size_t>(end - block_.data()); }

    /// Text of any length after the rows formed so far.
    void write(const std::string& text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        used_ += text.size();
    }

    void flush() {
        out_.write(block_.data(), static_cast<std::streamsize>(used_));
        used_ = 0;
    }

private:
    std::ostream& out_;
    std::vector<char> block_;
    std::size_t used_ = 0;
};

}  // namespace rr::csv
