#pragma once

// Which value label of the main window shows which field of the Recording, and by which
// rule. The tables follow the order in which the display functions give the fields
// (display/field_display.h): header_values() in file order, patient_values() in file order.

#include <array>

namespace rr::ui {

/// How a value reaches its label: a text field's bytes are decoded as code page 932; a
/// number's caption is already text (ASCII and the decimal separator, in UTF-8).
enum class FieldKind { Text, Number };

struct ShownField {
    int label;  ///< N of LabelN
    FieldKind kind;
};

/// The fourteen header fields, by their position in header_values(): the left-hand value
/// column, top to bottom.
inline constexpr std::array<ShownField, 14> kHeaderLabels{{
    {15, FieldKind::Text},    // reserved_indicator
    {16, FieldKind::Number},  // heading_size
    {17, FieldKind::Text},    // creator_name
    {18, FieldKind::Text},    // creator_revision
    {19, FieldKind::Text},    // modifier_name
    {20, FieldKind::Text},    // modifier_revision
    {21, FieldKind::Number},  // rr_sampling_freq
    {22, FieldKind::Number},  // ms_per_rr_unit
    {23, FieldKind::Number},  // patient_info_offset
    {24, FieldKind::Number},  // data_table_offset
    {25, FieldKind::Number},  // data_table_length
    {26, FieldKind::Number},  // freq_info_offset
    {27, FieldKind::Number},  // freq_info_length
    {28, FieldKind::Text},    // del_mar_applications
}};

/// The label of each of the twenty-three patient fields, all texts, by their position in
/// patient_values(); 0 for the seven that have none and reach the user only through the
/// export. The column on the window is not in file order: st_tim stands above meds.
inline constexpr std::array<int, 23> kPatientLabels{
    48,  // report
    49,  // doc
    50,  // p_name
    0,   // street
    0,   // city
    0,   // phone
    51,  // id
    52,  // dob
    53,  // age
    54,  // sex
    55,  // height
    56,  // weight
    57,  // rprtdt
    58,  // testdt
    0,   // indk
    60,  // meds
    59,  // st_tim
    0,   // mode
    0,   // version
    61,  // hospital
    62,  // h_street
    63,  // h_city
    0,   // h_phone
};

}  // namespace rr::ui
