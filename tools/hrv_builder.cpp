/*
 * Lays an HrvContent down as the bytes of a file. A fixed 91-byte header is written field by field
 * in little-endian order, the beat stream is placed at heading_size + 4, and an optional patient
 * block goes at the patient offset. Each later part overwrites whatever it overlaps, and the
 * string grows with NUL bytes to reach it, so odd offsets in a fixture still give a file.
 */
#include "tools/hrv_builder.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>

namespace rr::tools {

namespace {

// The width of each patient text in turn; the block is 4 + 595 = 599 bytes.
constexpr std::array<std::size_t, 23> kPatientWidths{22, 22, 22, 42, 42, 22, 22, 22, 5,  8,  12, 12,
                                                     22, 22, 42, 42, 22, 22, 22, 42, 42, 42, 22};

std::size_t beat_start(const HrvContent& content) {
    // A heading_size below -4 would give a negative start, so the start is clamped to 0.
    return static_cast<std::size_t>(std::max(0, std::int32_t{content.heading_size} + 4));
}

std::size_t stream_bytes(const HrvContent& content) {
    // Each word is 2 bytes; the end mark adds three more words.
    return 2 * content.words.size() + (content.end_mark ? 6 : 0);
}

}  // namespace

void put_u16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void put_i32(std::string& out, std::int32_t v) {
    // Going through uint32_t writes a negative value as its two's-complement bytes.
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((u >> shift) & 0xFF));
    }
}

void put_f32(std::string& out, float v) {
    put_i32(out, std::bit_cast<std::int32_t>(v));
}

void put_text(std::string& out, std::string_view text, std::size_t width) {
    const std::size_t n = std::min(text.size(), width);
    out.append(text.substr(0, n));
    out.append(width - n, '\0');
}

std::int32_t default_patient_offset(const HrvContent& content) {
    // 91 is the header's length, so by default the patient block follows both the header and the
    // stream. For example, a stream of 100 words with the end mark at start 91 ends at 91 + 206 =
    // 297.
    const std::size_t end = std::max<std::size_t>(91, beat_start(content) + stream_bytes(content));
    if (end > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        // The header's 32-bit offset cannot point past a stream of about a billion beats.
        throw std::length_error("no patient_info_offset can reach past a beat stream this long");
    }
    return static_cast<std::int32_t>(end);
}

std::string hrv_bytes(const HrvContent& content) {
    std::string out;
    put_text(out, content.reserved_indicator, 11);
    put_u16(out, static_cast<std::uint16_t>(content.heading_size));
    put_text(out, content.creator_name, 13);
    put_text(out, content.creator_revision, 6);
    put_text(out, content.modifier_name, 13);
    put_text(out, content.modifier_revision, 6);
    put_f32(out, content.rr_sampling_freq);
    put_f32(out, content.ms_per_rr_unit);
    const std::int32_t patient_offset = content.patient_info_offset
                                            ? *content.patient_info_offset
                                            : default_patient_offset(content);
    put_i32(out, patient_offset);
    put_i32(out, content.data_table_offset);
    put_i32(out, content.data_table_length);
    put_i32(out, content.freq_info_offset);
    put_i32(out, content.freq_info_length);
    put_text(out, content.del_mar_applications, 12);

    std::string stream;
    stream.reserve(stream_bytes(content));
    for (std::uint16_t w : content.words) {
        put_u16(stream, w);
    }
    if (content.end_mark) {
        put_u16(stream, 0xFFFF);
        put_u16(stream, 0xFFFF);
        put_u16(stream, 0x0000);
    }
    const std::size_t start = beat_start(content);
    if (out.size() < start + stream.size()) {
        out.resize(start + stream.size(), '\0');
    }
    out.replace(start, stream.size(), stream);

    // A negative patient offset, given explicitly, leaves the block out even when patient_block is
    // set.
    if (content.patient_block && patient_offset >= 0) {
        std::string block(4, '\0');  // reserved (3) and flag (1)
        for (std::size_t i = 0; i < kPatientWidths.size(); ++i) {
            put_text(block, content.patient[i], kPatientWidths[i]);
        }
        const auto at = static_cast<std::size_t>(patient_offset);
        if (out.size() < at + block.size()) {
            out.resize(at + block.size(), '\0');
        }
        out.replace(at, block.size(), block);
    }
    return out;
}

}  // namespace rr::tools
