#pragma once

// One loaded R-R data file: its header, its patient record and its beat table.
//
// A Recording is about 1.6 MB (two fixed tables of MAX_BEATS entries), so own it on
// the heap (std::make_unique<Recording>()), never on the stack.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "recording/beat_class.h"

namespace rr::recording {

inline constexpr std::int32_t MAX_BEATS = 200000;

/// The text of a fixed-width field of the file: its bytes up to the first NUL, or all of
/// them when it holds none. No character set is assumed or converted.
constexpr std::string_view field_text(std::span<const char> bytes) {
    std::size_t n = 0;
    while (n < bytes.size() && bytes[n] != '\0') {
        ++n;
    }
    return {bytes.data(), n};
}

/// A fixed-width byte field, stored exactly as the file held it (no terminator added).
template <std::size_t Width>
struct TextField {
    static constexpr std::size_t width = Width;
    std::array<char, Width> bytes{};

    constexpr std::string_view text() const { return field_text(bytes); }
};

struct RecordingHeader {
    TextField<11> reserved_indicator;
    std::int16_t heading_size = 0;
    TextField<13> creator_name;
    TextField<6> creator_revision;
    TextField<13> modifier_name;
    TextField<6> modifier_revision;
    // Kept as read: a signalling NaN stays signalling here (only copies, never arithmetic).
    float rr_sampling_freq = 0.0f;
    float ms_per_rr_unit = 0.0f;
    std::int32_t patient_info_offset = 0;
    std::int32_t data_table_offset = 0;
    std::int32_t data_table_length = 0;
    std::int32_t freq_info_offset = 0;
    std::int32_t freq_info_length = 0;
    TextField<12> del_mar_applications;
};

/// The twenty-three patient texts, in file order.
struct PatientInfo {
    TextField<22> report;
    TextField<22> doc;
    TextField<22> p_name;
    TextField<42> street;
    TextField<42> city;
    TextField<22> phone;
    TextField<22> id;
    TextField<22> dob;
    TextField<5> age;
    TextField<8> sex;
    TextField<12> height;
    TextField<12> weight;
    TextField<22> rprtdt;
    TextField<22> testdt;
    TextField<42> indk;
    TextField<42> meds;
    TextField<22> st_tim;
    TextField<22> mode;
    TextField<22> version;
    TextField<42> hospital;
    TextField<42> h_street;
    TextField<42> h_city;
    TextField<22> h_phone;
};

inline constexpr std::size_t kPatientFieldCount = 23;

/// The keys of the patient fields in file order; the CSV export names its lines by them.
inline constexpr std::array<std::string_view, kPatientFieldCount> kPatientKeys{
    "report", "doc",  "p_name",  "street",   "city",     "phone",  "id",     "dob",
    "age",    "sex",  "height",  "weight",   "rprtdt",   "testdt", "indk",   "meds",
    "st_tim", "mode", "version", "hospital", "h_street", "h_city", "h_phone"};

/// The patient fields in file order, as byte spans of their full widths.
std::array<std::span<char>, kPatientFieldCount> patient_fields(PatientInfo& p);
std::array<std::span<const char>, kPatientFieldCount> patient_fields(const PatientInfo& p);

struct BeatTable {
    /// Entries below beat_count are decoded beats; those above may hold stale values.
    std::int32_t beat_count = 0;
    // No initialisers of their own: a Recording made as the header says (value-initialised)
    // has them zero, and one placed on a zeroed block (convert::make_recording) is not
    // zeroed a second time, 1.6 MB that a one-file run would otherwise write for nothing.
    std::array<std::int32_t, MAX_BEATS> rr_interval;  // 0..511, in units of ms_per_rr_unit
    std::array<std::int32_t, MAX_BEATS> beat_class;   // 0..7, a BeatClass code
};

/// How many entries hold beats: beat_count, kept within the table for a Recording that was
/// filled by hand rather than by the reader.
constexpr std::int32_t beats_in_table(const BeatTable& beats) {
    return beats.beat_count < 0 ? 0 : beats.beat_count > MAX_BEATS ? MAX_BEATS : beats.beat_count;
}

/// Consecutive beats laid out as the table keeps them: entry i of both spans is one beat.
/// The writers take beats this way, whether from the whole table or from a part of a beat
/// stream that is converted as it is read.
struct BeatRun {
    std::span<const std::int32_t> rr_interval;
    std::span<const std::int32_t> beat_class;  // as long as rr_interval

    std::size_t size() const { return rr_interval.size(); }
};

/// The beats of the table: its first beats_in_table() entries.
inline BeatRun table_beats(const BeatTable& beats) {
    const auto n = static_cast<std::size_t>(beats_in_table(beats));
    return {std::span(beats.rr_interval).first(n), std::span(beats.beat_class).first(n)};
}

/// A beat's interval as the file stores it: 9 bits. Every export takes this, so a Recording
/// filled by hand with a wider value gives one and the same text in every output.
constexpr std::int32_t stored_interval(std::int32_t rr_interval) {
    return rr_interval & 0x01FF;
}

struct Recording {
    RecordingHeader header;
    PatientInfo patient;
    BeatTable beats;
};

}  // namespace rr::recording
