/*
 * Builds the summary and segment CSV tables as strings: a fixed header row for each, then for each
 * recording one summary row and one row per segment, with fields appended in the header's column
 * order. Text fields are quoted only where needed. Counts are written with to_chars, other numbers
 * through append_table_number, and an absent optional value leaves an empty field. Each field
 * helper writes the comma before its value, so a row opens with its file field and ends with LF.
 */
#include "convert/hrv_tables.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "display/cp932.h"
#include "display/escape.h"

namespace rr::convert {

namespace {

// These columns must match the append calls of append_summary_row one for one; the count_ columns
// are filled from s.count in its order, so it must hold as many entries as there are count_
// columns.
constexpr std::string_view kSummaryColumns =
    "file,patient_id,start,beats,duration_s,count_N,count_O,count_V,count_U,count_S,count_B,"
    "count_K,count_A,nn,nn_pct,mean_nn_ms,sdnn_ms,sdann_ms,sdnn_index_ms,rmssd_ms,nn50,"
    "pnn50_pct,hrv_ti,mean_hr_bpm,spectral_segments,vlf_ms2,lf_ms2,hf_ms2,total_ms2,lf_hf,"
    "lf_nu,hf_nu\n";

constexpr std::string_view kSegmentColumns =
    "file,segment,start_s,nn,mean_nn_ms,sdnn_ms,rmssd_ms,nn50,pnn50_pct,spectral,vlf_ms2,"
    "lf_ms2,hf_ms2,total_ms2,lf_hf\n";

// A text field, in double quotes (each quote doubled) only where a reader would otherwise
// split it or end the row there.
void append_text(std::string& out, std::string_view text) {
    // Text with no comma, quote, CR or LF is appended as it is. `say "hi"` holds quotes, so it is
    // written `"say ""hi"""`.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (const char c : text) {
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

void append_count(std::string& out, std::int64_t n) {
    // 24 characters hold any int64, whose longest form is 20 characters with its sign, so the
    // conversion always fits and r.ptr marks its end.
    std::array<char, 24> buffer;
    const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), n);
    out.append(buffer.data(), r.ptr);
}

// An absent value still writes its comma, so the columns after it stay in place.
void append_field(std::string& out, const std::optional<double>& v) {
    out.push_back(',');
    if (v) {
        append_table_number(out, *v);
    }
}

void append_field(std::string& out, const std::optional<std::int64_t>& v) {
    out.push_back(',');
    if (v) {
        append_count(out, *v);
    }
}

void append_field(std::string& out, std::int64_t v) {
    out.push_back(',');
    append_count(out, v);
}

}  // namespace

void append_table_number(std::string& out, double value) {
    // Only the library's own fault could give a value that is not a number; an empty field
    // then says "no value" rather than a word that spreadsheets read as text.
    if (!std::isfinite(value)) {
        return;
    }
    // Fixed notation with 4 decimals rounds as printf's "%.4f" does (to nearest from the
    // exact binary value) and, unlike printf, never takes the locale's decimal point.
    std::array<char, 400> buffer;  // DBL_MAX has 309 digits before the point
    // The buffer holds the 309 integer digits of the largest double, its sign, its point and four
    // decimals.
    const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::fixed, 4);
    std::string_view text(buffer.data(), static_cast<std::size_t>(r.ptr - buffer.data()));
    // to_chars keeps the sign of a negative zero and of a small negative value such as -0.00004,
    // giving "-0.0000"; only the minus is dropped. -0.00005 rounds to "-0.0001" and keeps its
    // sign.
    if (text == "-0.0000") {
        text.remove_prefix(1);
    }
    out.append(text);
}

std::string summary_table_header() {
    return std::string(kSummaryColumns);
}

std::string segment_table_header() {
    return std::string(kSegmentColumns);
}

void append_summary_row(std::string& out, std::string_view file, const Analysed& a) {
    const hrv::Summary& s = a.analysis.summary;
    append_text(out, display::escape_utf8(file));
    out.push_back(',');
    append_text(out, display::cp932_to_utf8(a.patient_id));
    out.push_back(',');
    // When both texts are empty the field is left empty between its commas; otherwise the two are
    // joined by one space even if one of them is empty, e.g. " 10:00".
    if (!a.testdt.empty() || !a.st_tim.empty()) {
        append_text(out, display::cp932_to_utf8(a.testdt) + " " + display::cp932_to_utf8(a.st_tim));
    }
    append_field(out, s.beats);
    append_field(out, s.duration_s);
    for (const std::int64_t n : s.count) {
        append_field(out, n);
    }
    append_field(out, s.nn);
    append_field(out, s.nn_pct);
    append_field(out, s.mean_nn_ms);
    append_field(out, s.sdnn_ms);
    append_field(out, s.sdann_ms);
    append_field(out, s.sdnn_index_ms);
    append_field(out, s.rmssd_ms);
    append_field(out, s.nn50);
    append_field(out, s.pnn50_pct);
    append_field(out, s.hrv_ti);
    append_field(out, s.mean_hr_bpm);
    append_field(out, s.spectral_segments);
    append_field(out, s.vlf_ms2);
    append_field(out, s.lf_ms2);
    append_field(out, s.hf_ms2);
    append_field(out, s.total_ms2);
    append_field(out, s.lf_hf);
    append_field(out, s.lf_nu);
    append_field(out, s.hf_nu);
    out.push_back('\n');
}

void append_segment_rows(std::string& out, std::string_view file, const Analysed& a) {
    // A recording without segments adds no row, and its file name is not even escaped.
    if (a.analysis.segments.empty()) {
        return;
    }
    // The file field is escaped and quoted once, then copied to the start of each segment row.
    std::string shown;
    append_text(shown, display::escape_utf8(file));
    for (const hrv::Segment& g : a.analysis.segments) {
        out.append(shown);
        append_field(out, g.segment);
        // start_s always has a value; it is wrapped in an optional so that it takes the
        // four-decimal number path.
        append_field(out, std::optional<double>(g.start_s));
        append_field(out, g.nn);
        append_field(out, g.mean_nn_ms);
        append_field(out, g.sdnn_ms);
        append_field(out, g.rmssd_ms);
        append_field(out, g.nn50);
        append_field(out, g.pnn50_pct);
        // The spectral flag is written as a count, 1 or 0.
        append_field(out, std::int64_t{g.spectral ? 1 : 0});
        append_field(out, g.vlf_ms2);
        append_field(out, g.lf_ms2);
        append_field(out, g.hf_ms2);
        append_field(out, g.total_ms2);
        append_field(out, g.lf_hf);
        out.push_back('\n');
    }
}

}  // namespace rr::convert
