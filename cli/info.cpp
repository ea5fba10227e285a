#include "cli/info.h"

#include "display/escape.h"
#include "display/field_display.h"
#include "export/autosave_path.h"

namespace rr::cli {

namespace {

// One record per line and two fields per record whatever a value holds: its line feeds,
// tabs and other controls are written as escapes (texts of a recording are in code page
// 932, so the second byte of a double-byte character stays as it is).
void add_line(std::string& out, std::string_view name, std::string_view escaped_value) {
    out.append(name);
    out.push_back('\t');
    out.append(escaped_value);
    out.push_back('\n');
}

void add_field(std::string& out, std::string_view name, std::string_view value) {
    add_line(out, name, display::escape_controls(value, csv::cp932_lead_byte));
}

}  // namespace

std::string info_text(std::string_view path, const recording::Recording& rec) {
    std::string out;
    add_line(out, "file", display::escape_path(path));
    for (const auto& f : display::header_values(rec.header, U'.')) {
        add_field(out, f.name, f.value);
    }
    for (const auto& f : display::patient_values(rec.patient)) {
        add_field(out, f.name, f.value);
    }
    return out;
}

}  // namespace rr::cli
