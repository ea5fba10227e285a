// The field display: the loaded Recording's header and patient values in the value labels.

#include "ui/field_view.h"

#include "display/field_display.h"
#include "ui/caption_label.h"
#include "ui/cp932_text.h"
#include "ui/main_window.h"

void show_recording(TSDIAppForm& form) {
    form.showRecording();
}

void TSDIAppForm::showRecording() {
    using rr::ui::FieldKind;
    const auto caption = [](FieldKind kind, const std::string& value) {
        return kind == FieldKind::Number ? QString::fromStdString(value) : rr::ui::fromCp932(value);
    };
    const auto header = rr::display::header_values(recording_->header, decimalSeparator_);
    for (std::size_t i = 0; i < header.size(); ++i) {
        const rr::ui::ShownField shown = rr::ui::kHeaderLabels[i];
        Label[static_cast<std::size_t>(shown.label)]->setCaption(
            caption(shown.kind, header[i].value));
    }
    const auto patient = rr::display::patient_values(recording_->patient);
    for (std::size_t i = 0; i < patient.size(); ++i) {
        if (const int label = rr::ui::kPatientLabels[i]; label != 0) {
            Label[static_cast<std::size_t>(label)]->setCaption(
                caption(FieldKind::Text, patient[i].value));
        }
    }
    updateScrollRange();
    // Painted before returning: the command that called goes on without giving the event
    // loop a turn.
    repaint();
}
