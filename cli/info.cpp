#include "cli/info.h"

#include "display/cp932.h"
#include "display/escape.h"
#include "display/field_display.h"

namespace rr::cli {

namespace {

// One record per line and two fields per record whatever a value holds: its line feeds,
// tabs and other controls are written as escapes.
void add_line(std::string& out, std::string_view name, std::string_view escaped_value) {
    out.append(name);
    out.push_back('\t');
    out.append(escaped_value);
    out.push_back('\n');
}

void add_field(std::string& out, std::string_view name, std::string_view value) {
    // The texts of a recording are in code page 932: decoded, so that a UTF-8 terminal or
    // file shows 山田太郎 and not its bytes; numbers are ASCII, the same in both.
    add_line(out, name, display::escape_utf8(display::cp932_to_utf8(value)));
}

}  // namespace

std::string info_text(std::string_view path, const recording::Recording& rec) {
    std::string out;
    add_line(out, "file", display::escape_utf8(path));
    for (const auto& f : display::header_values(rec.header, U'.')) {
        add_field(out, f.name, f.value);
    }
    for (const auto& f : display::patient_values(rec.patient)) {
        add_field(out, f.name, f.value);
    }
    return out;
}

}  // namespace rr::cli
