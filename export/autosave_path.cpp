#include "export/autosave_path.h"

#include <cstddef>

// The output name is derived from the input's text alone, the way the input names are
// split on the system the files come from: drive, directory, name, extension. A path is
// a string of bytes in the system's code page; a lead byte and the byte after it are one
// character, so the second byte of a double-byte character (0x5C in many of them) is never
// taken for a backslash. Paths of any length are accepted.

namespace rr::csv {

bool cp932_lead_byte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool no_lead_byte(unsigned char) {
    return false;
}

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool is_dot_component(std::string_view s) {
    return s == "." || s == "..";
}

// Walks a path character by character; each step yields the character's first byte
// position and its width (1, or 2 for a double-byte character).
class CharCursor {
public:
    CharCursor(std::string_view text, LeadByteRule lead) : text_(text), lead_(lead) {}

    bool done() const { return pos_ >= text_.size(); }
    std::size_t pos() const { return pos_; }
    // A lone lead byte at the very end is a character of its own.
    std::size_t width() const {
        return lead_(static_cast<unsigned char>(text_[pos_])) && pos_ + 1 < text_.size() ? 2 : 1;
    }
    // The character as a byte when it is a single-byte one, else NUL (which no rule matches).
    char single() const { return width() == 1 ? text_[pos_] : '\0'; }
    void next() { pos_ += width(); }

private:
    std::string_view text_;
    LeadByteRule lead_;
    std::size_t pos_ = 0;
};

}  // namespace

std::string autosave_path(std::string_view input, LeadByteRule lead) {
    // Drive: the first two characters when the second is a colon.
    std::size_t dir_start = 0;
    {
        CharCursor c(input, lead);
        if (!c.done()) {
            c.next();
            if (!c.done() && c.single() == ':') {
                c.next();
                dir_start = c.pos();
            }
        }
    }

    // Directory: up to and including the last separator; the final component follows.
    // The extension starts at the last dot of the final component.
    std::size_t final_start = dir_start;
    std::size_t last_dot = std::string_view::npos;
    for (CharCursor c(input.substr(dir_start), lead); !c.done(); c.next()) {
        const char ch = c.single();
        if (is_separator(ch)) {
            final_start = dir_start + c.pos() + 1;
            last_dot = std::string_view::npos;
        } else if (ch == '.') {
            last_dot = dir_start + c.pos();
        }
    }

    const std::string_view head = input.substr(0, final_start);  // drive and directory
    const std::string_view final_component = input.substr(final_start);
    std::string_view name;
    if (!is_dot_component(final_component)) {
        name = last_dot == std::string_view::npos
                   ? final_component
                   : input.substr(final_start, last_dot - final_start);
    }

    std::string out(head);
    if (is_dot_component(final_component)) {
        // "." or ".." names a folder, never a file: it joins the directory and the output
        // goes inside it.
        out += final_component;
        out += '\\';
    } else if (is_dot_component(name)) {
        out += name;  // "..." is the name ".." with the extension "."
        out += '\\';
    } else {
        out += name;
    }
    out += ".csv";
    return out;
}

}  // namespace rr::csv
