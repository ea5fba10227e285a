#pragma once

// Writes R-R data files byte by byte, for test fixtures and sample recordings.
// Each field is laid down little-endian at its file offset, so a test can state exactly
// which bytes it is about (and corrupt or cut them afterwards).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rr::tools {

struct HrvContent {
    std::string reserved_indicator = "RRDATA";
    std::int16_t heading_size = 124;  // the beat stream starts at heading_size + 4
    std::string creator_name = "HRVGEN";
    std::string creator_revision = "1.0";
    std::string modifier_name;
    std::string modifier_revision;
    float rr_sampling_freq = 128.0f;
    float ms_per_rr_unit = 7.8125f;
    /// Where the patient block lies; by default right after the beat stream.
    std::optional<std::int32_t> patient_info_offset;
    std::int32_t data_table_offset = 0;
    std::int32_t data_table_length = 0;
    std::int32_t freq_info_offset = 0;
    std::int32_t freq_info_length = 0;
    std::string del_mar_applications;

    /// The beat stream as stored: beat words and marker records (see beat_word()).
    std::vector<std::uint16_t> words;
    bool end_mark = true;       // append the end mark FFFF FFFF 0000 after `words`
    bool patient_block = true;  // append the 599-byte patient block

    /// The 23 patient texts in file order (report ... h_phone); each is cut to its width
    /// and padded with NUL bytes.
    std::array<std::string, 23> patient;
};

/// One beat word: interval in bits 0-8, class in bits 13-15.
constexpr std::uint16_t beat_word(int rr_interval, int beat_class) {
    return static_cast<std::uint16_t>((rr_interval & 0x01FF) | (beat_class & 7) << 13);
}

/// The whole file, of any length of beat stream. The gap between the header (91 bytes) and the beat
/// stream is zero-filled; a heading_size + 4 below 91 makes the stream overwrite header bytes, as a
/// reader sees them.
std::string hrv_bytes(const HrvContent& content);

/// The offset at which hrv_bytes() puts the patient block by default: right after the beat
/// stream. Throws std::length_error for a stream that runs past what the header's 32-bit
/// offset can name (about a billion beats); a longer recording needs its patient block
/// placed before its beats (patient_info_offset).
std::int32_t default_patient_offset(const HrvContent& content);

void put_u16(std::string& out, std::uint16_t v);
void put_i32(std::string& out, std::int32_t v);
void put_f32(std::string& out, float v);
/// `text` cut to `width` bytes, padded with NUL bytes.
void put_text(std::string& out, std::string_view text, std::size_t width);

}  // namespace rr::tools
