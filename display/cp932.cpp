/*
 * Decodes code page 932 bytes to UTF-8 by table lookup. A byte with a single-byte entry is encoded
 * directly. A lead byte followed by an in-range trail byte looks up a pair. Anything else becomes
 * U+FFFD for one byte.
 */
#include "display/cp932.h"

#include <cstddef>
#include <cstdint>

#include "display/cp932_table.h"

namespace rr::display {

namespace {

// A 16-bit value needs at most three UTF-8 bytes, so no four-byte form is written.
void append_utf8(std::string& out, std::uint16_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr std::uint16_t kReplacement = 0xFFFD;

}  // namespace

std::string cp932_to_utf8(std::string_view bytes) {
    using namespace cp932;
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (kSingle[b] != kNoCharacter) {
            append_utf8(out, kSingle[b]);
            i += 1;
            continue;
        }
        std::uint16_t c = 0;
        if (i + 1 < bytes.size() && b >= kFirstLead && b <= kLastLead) {
            const auto t = static_cast<unsigned char>(bytes[i + 1]);
            if (t >= kFirstTrail && t <= kLastTrail) {
                c = kDouble[(b - kFirstLead) * kTrails + (t - kFirstTrail)];
            }
        }
        // A pair entry of 0 means no character, so the lead byte alone gives U+FFFD and the next
        // byte is decoded afresh on the next turn.
        if (c != 0) {
            append_utf8(out, c);
            i += 2;
        } else {
            append_utf8(out, kReplacement);
            i += 1;
        }
    }
    return out;
}

}  // namespace rr::display
