#include "display/escape.h"

#include <cstddef>

// Texts of a recording and file names reach line-oriented output (the --info records,
// message lines) as fields of a line. A line feed or a tab inside one would start a record
// or a field of its own, and a terminal control would act on the user's terminal, so these
// are written as escapes; the backslash is escaped too, so that an escape in the output
// always stands for a byte of the input.

namespace rr::display {
namespace {

bool is_control(unsigned char b) {
    return b < 0x20 || b == 0x7F;
}

bool is_c1(unsigned char b) {
    return b >= 0x80 && b <= 0x9F;
}

void append_escape(std::string& out, unsigned char b) {
    switch (b) {
        case '\n':
            out += "\\n";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\\':
            out += "\\\\";
            return;
        default:
            break;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
}

// Builds the escaped text only once a byte needs an escape: until then the input is merely
// scanned, so that a text with nothing to escape costs one copy.
class Escaper {
public:
    explicit Escaper(std::string_view in) : in_(in) {}

    // Escapes the bytes [pos, pos + count) of the input, one escape each.
    void escape(std::size_t pos, std::size_t count) {
        if (!started_) {
            out_.reserve(in_.size() + 8);
            started_ = true;
        }
        out_.append(in_, copied_, pos - copied_);
        for (std::size_t i = pos; i < pos + count; ++i) {
            append_escape(out_, static_cast<unsigned char>(in_[i]));
        }
        copied_ = pos + count;
    }

    std::string finish() && {
        if (!started_) {
            return std::string(in_);
        }
        out_.append(in_, copied_);
        return std::move(out_);
    }

private:
    std::string_view in_;
    std::string out_;
    std::size_t copied_ = 0;
    bool started_ = false;
};

// The length of the well-formed UTF-8 sequence at `pos` whose first byte is not ASCII, or
// 0 when the bytes there are no such sequence (a stray continuation byte, an overlong
// form, a surrogate, a value past U+10FFFF, a sequence cut short).
std::size_t utf8_length(std::string_view s, std::size_t pos) {
    const auto b = static_cast<unsigned char>(s[pos]);
    std::size_t length = 0;
    // The range of the second byte; the later ones are 0x80-0xBF.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) {
            lo = 0xA0;
        } else if (b == 0xED) {
            hi = 0x9F;
        }
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) {
            lo = 0x90;
        } else if (b == 0xF4) {
            hi = 0x8F;
        }
    } else {
        return 0;
    }
    if (s.size() - pos < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(s[pos + i]);
        if (c < lo || c > hi) {
            return 0;
        }
        lo = 0x80;
        hi = 0xBF;
    }
    return length;
}

}  // namespace

std::string escape_controls(std::string_view bytes, csv::LeadByteRule lead) {
    Escaper e(bytes);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // A control or a backslash is escaped even where a rule would take it for a lead
        // byte, so that no rule can let one through.
        // NOLINTNEXTLINE(bugprone-branch-clone): two reasons to escape one byte, each its own
        if (is_control(b) || b == '\\') {
            e.escape(i, 1);
            i += 1;
        } else if (!lead(b) || i + 1 == bytes.size()) {
            i += 1;  // a single-byte character, or a lead byte that ends the text
        } else if (is_control(static_cast<unsigned char>(bytes[i + 1]))) {
            // A control byte is no second byte of any double-byte character: paired, a line
            // feed would go through unescaped. The lead byte is escaped as well, since
            // copied it would join the backslash of the control's escape into one character.
            e.escape(i, 1);
            i += 1;
        } else {
            i += 2;  // a double-byte character, whatever its second byte
        }
    }
    return std::move(e).finish();
}

std::string escape_path(std::string_view path) {
    Escaper e(path);
    std::size_t i = 0;
    while (i < path.size()) {
        const auto b = static_cast<unsigned char>(path[i]);
        if (b < 0x80) {
            if (is_control(b) || b == '\\') {
                e.escape(i, 1);
            }
            i += 1;
            continue;
        }
        const std::size_t length = utf8_length(path, i);
        if (length == 0) {
            // A byte of no UTF-8 character: a terminal set to an 8-bit code would take
            // 0x80-0x9F as a C1 control.
            if (is_c1(b)) {
                e.escape(i, 1);
            }
            i += 1;
        } else {
            // U+0080-U+009F: C2 80 ... C2 9F.
            if (b == 0xC2 && is_c1(static_cast<unsigned char>(path[i + 1]))) {
                e.escape(i, 2);
            }
            i += length;
        }
    }
    return std::move(e).finish();
}

std::string escape_utf8(std::string_view text) {
    Escaper e(text);
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (is_control(b) || b == '\\') {
                e.escape(i, 1);
            }
            i += 1;
            continue;
        }
        const std::size_t length = utf8_length(text, i);
        if (length == 0) {
            e.escape(i, 1);
            i += 1;
        } else {
            if (b == 0xC2 && is_c1(static_cast<unsigned char>(text[i + 1]))) {
                e.escape(i, 2);
            }
            i += length;
        }
    }
    return std::move(e).finish();
}

}  // namespace rr::display
