// The field display: the loaded Recording's header and patient values in the value labels.

#include <algorithm>
#include <array>
#include <string_view>

#include "display/field_display.h"
#include "ui/caption_label.h"
#include "ui/cp932_text.h"
#include "ui/main_window.h"

namespace {

// The fields shown by the integer and real rules. Their captions are ASCII plus the decimal
// separator, in UTF-8; every other field is file text in code page 932.
constexpr std::array<std::string_view, 8> kNumberFields{
    "heading_size",      "rr_sampling_freq",  "ms_per_rr_unit",   "patient_info_offset",
    "data_table_offset", "data_table_length", "freq_info_offset", "freq_info_length",
};

bool isNumberField(std::string_view field) {
    return std::find(kNumberFields.begin(), kNumberFields.end(), field) != kNumberFields.end();
}

}  // namespace

void show_recording(TSDIAppForm& form) {
    for (const auto& shown : rr::display::label_values(form.recording(), form.decimalSeparator())) {
        const QString caption = isNumberField(shown.field) ? QString::fromStdString(shown.value)
                                                           : rr::ui::fromCp932(shown.value);
        form.Label[static_cast<std::size_t>(shown.label_number)]->setCaption(caption);
    }
    form.updateScrollRange();
    // Painted before returning: the command that called goes on without giving the event
    // loop a turn.
    form.repaint();
}
