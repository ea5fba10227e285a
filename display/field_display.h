#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "recording/recording.h"

namespace rr::display {

/// Integer rule: decimal, "-" before a negative value, nothing else ("-32768", "2147483647").
std::string integer_text(std::int32_t v);

/// Real rule: the exact value of the 32-bit float, 15 significant digits after rounding to
/// 18, fixed notation for decimal exponents -3..15 and "d.dddE-5" otherwise; "0" for both
/// zeros, "INF" and "NAN" without sign (a signalling NaN too). `decimal_separator` is the
/// user's (the window reads it from the locale; the command line uses "."), written as UTF-8;
/// a value that is no Unicode scalar value, or NUL, is taken as ".". Decided on the bits
/// alone: no floating-point exception is raised and the floating-point environment is not
/// consulted.
std::string real_text(float v, char32_t decimal_separator = U'.');

/// One shown field: its name in the Recording and its value by its rule. Text fields give
/// their raw bytes up to the first NUL, unconverted (the caller decodes them for display).
struct FieldValue {
    std::string_view name;
    std::string value;
};

/// The 14 header fields in file order (reserved_indicator ... del_mar_applications).
std::array<FieldValue, 14> header_values(const recording::RecordingHeader& h,
                                         char32_t decimal_separator = U'.');

/// The 23 patient fields in file order (report ... h_phone).
std::array<FieldValue, 23> patient_values(const recording::PatientInfo& p);

/// A value label of the main window and the field of the Recording it shows.
struct LabelField {
    int label_number;  // N of LabelN
    std::string_view field;
};

/// The thirty value labels in the order the window fills them: the header column top to
/// bottom (Label15..Label28), then the patient column top to bottom (Label48..Label63).
/// The patient column is not in file order (st_tim stands above meds), and street, city,
/// phone, indk, mode, version and h_phone have no label: they reach the user only through
/// the CSV export.
inline constexpr std::array<LabelField, 30> kValueLabels{{
    {15, "reserved_indicator"},
    {16, "heading_size"},
    {17, "creator_name"},
    {18, "creator_revision"},
    {19, "modifier_name"},
    {20, "modifier_revision"},
    {21, "rr_sampling_freq"},
    {22, "ms_per_rr_unit"},
    {23, "patient_info_offset"},
    {24, "data_table_offset"},
    {25, "data_table_length"},
    {26, "freq_info_offset"},
    {27, "freq_info_length"},
    {28, "del_mar_applications"},
    {48, "report"},
    {49, "doc"},
    {50, "p_name"},
    {51, "id"},
    {52, "dob"},
    {53, "age"},
    {54, "sex"},
    {55, "height"},
    {56, "weight"},
    {57, "rprtdt"},
    {58, "testdt"},
    {59, "st_tim"},
    {60, "meds"},
    {61, "hospital"},
    {62, "h_street"},
    {63, "h_city"},
}};

/// One value label's caption: text fields as raw bytes (the window decodes them and draws
/// "&" as an access-key marker), numbers by their rules.
struct LabelValue {
    int label_number;
    std::string_view field;
    std::string value;
};

/// The captions of the thirty value labels, in the order of kValueLabels.
std::array<LabelValue, 30> label_values(const recording::Recording& rec,
                                        char32_t decimal_separator = U'.');

}  // namespace rr::display
