#include "cli/info.h"

#include "display/field_display.h"

namespace rr::cli {

namespace {

void add_line(std::string& out, std::string_view name, std::string_view value) {
    out.append(name);
    out.push_back('\t');
    out.append(value);
    out.push_back('\n');
}

}  // namespace

std::string info_text(std::string_view path, const recording::Recording& rec) {
    std::string out;
    add_line(out, "file", path);
    for (const auto& f : display::header_values(rec.header, U'.')) {
        add_line(out, f.name, f.value);
    }
    for (const auto& f : display::patient_values(rec.patient)) {
        add_line(out, f.name, f.value);
    }
    return out;
}

}  // namespace rr::cli
