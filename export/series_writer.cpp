#include "export/series_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "export/interval_text.h"
#include "recording/beat_class.h"

namespace rr::csv {

namespace {

using recording::Recording;

constexpr std::size_t kIntervalValues = 512;  // a beat's interval has 9 bits
constexpr std::size_t kFlushAt = 1 << 16;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A beat's interval text depends on its 9-bit interval alone: one table per export.
struct IntervalTable {
    std::array<std::string, kIntervalValues> text;
    std::array<bool, kIntervalValues> invalid{};

    explicit IntervalTable(float ms_per_rr_unit) {
        for (std::size_t i = 0; i < kIntervalValues; ++i) {
            invalid[i] = is_invalid_product(static_cast<std::int64_t>(i), ms_per_rr_unit);
            if (!invalid[i]) {
                text[i] = interval_text(interval_ms(static_cast<std::int64_t>(i), ms_per_rr_unit));
            }
        }
    }
};

// Collects lines and hands them to the stream in large blocks.
class LineBuffer {
public:
    explicit LineBuffer(std::ostream& out) : out_(out) { buf_.reserve(kFlushAt + 256); }
    ~LineBuffer() { flush(); }
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    std::string& line() { return buf_; }
    void end_line() {
        buf_.push_back('\n');
        if (buf_.size() >= kFlushAt) {
            flush();
        }
    }
    void flush() {
        out_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
        buf_.clear();
    }

private:
    std::ostream& out_;
    std::string buf_;
};

// Appends the seconds text of an exact millisecond value when the value is a whole number
// of ten-thousandths of a millisecond, or a fraction of one that the double holds exactly,
// as it is for every common calibration (7.8125, 3.90625, 4 ms per unit ...): then the
// rounding half to even is done on integers, and the digits come from the integer at once.
// Returns false, appending nothing, when the value needs the general interval_text.
bool append_exact_seconds(std::string& out, double ms) {
    if (!std::isfinite(ms)) {
        return false;
    }
    const double scaled = ms * 10000.0;
    // fma gives the rounding error of the product exactly: 0 means `scaled` is exact.
    if (std::fma(ms, 10000.0, -scaled) != 0.0 || !(std::fabs(scaled) < 0x1p52)) {
        return false;
    }
    const double magnitude = std::fabs(scaled);
    const double whole = std::floor(magnitude);
    const double fraction = magnitude - whole;  // exact below 2^52
    auto units = static_cast<std::uint64_t>(whole);
    if (fraction > 0.5 || (fraction == 0.5 && (units & 1) != 0)) {
        ++units;
    }
    if (units != 0 && scaled < 0) {
        out.push_back('-');  // a value that rounds to zero has no sign
    }
    // `units` counts 1e-7 s: seven decimals of a second.
    std::array<char, 24> digits{};
    const char* const end = std::to_chars(digits.data(), digits.data() + digits.size(), units).ptr;
    const auto length = static_cast<std::size_t>(end - digits.data());
    constexpr std::size_t kDecimals = 7;
    if (length <= kDecimals) {
        out.append("0.");
        out.append(kDecimals - length, '0');
        out.append(digits.data(), length);
    } else {
        out.append(digits.data(), length - kDecimals);
        out.push_back('.');
        out.append(end - kDecimals, kDecimals);
    }
    return true;
}

ExportResult invalid_operation() {
    return ExportResult{ErrorKind::InvalidOperation, 0, {}};
}

}  // namespace

std::string seconds_text(std::string_view ms) {
    std::string_view sign;
    if (!ms.empty() && (ms[0] == '-' || ms[0] == '+')) {
        sign = ms.substr(0, 1);
        ms.remove_prefix(1);
    }
    std::size_t int_end = 0;
    while (int_end < ms.size() && is_digit(ms[int_end])) {
        ++int_end;
    }
    if (int_end == 0) {
        return std::string(sign) + std::string(ms);  // INF, NAN
    }
    const std::string_view whole = ms.substr(0, int_end);
    const std::string_view fraction =
        int_end < ms.size() ? ms.substr(int_end + 1) : std::string_view{};
    std::string out(sign);
    if (whole.size() > 3) {
        out.append(whole.substr(0, whole.size() - 3));
        out.push_back('.');
        out.append(whole.substr(whole.size() - 3));
    } else {
        out.append("0.");
        out.append(3 - whole.size(), '0');
        out.append(whole);
    }
    out.append(fraction);
    return out;
}

ExportResult write_rr_series(std::ostream& out, const Recording& rec) {
    const IntervalTable table(rec.header.ms_per_rr_unit);
    LineBuffer lines(out);
    const auto& beats = rec.beats;
    for (std::int32_t i = 0, n = recording::beats_in_table(beats); i < n; ++i) {
        const auto rr =
            static_cast<std::size_t>(recording::stored_interval(beats.rr_interval[static_cast<std::size_t>(i)]));
        if (table.invalid[rr]) {
            return invalid_operation();
        }
        lines.line().append(table.text[rr]);
        lines.end_line();
    }
    return {};
}

ExportResult write_time_rr_series(std::ostream& out, const Recording& rec,
                                  const ExportOptions& options) {
    const float unit = rec.header.ms_per_rr_unit;
    const IntervalTable table(unit);
    const bool full_names = options.label_style == 1;
    LineBuffer lines(out);
    const auto& beats = rec.beats;
    std::int64_t elapsed = 0;  // at most MAX_BEATS * 511 units: 27 bits
    for (std::int32_t i = 0, n = recording::beats_in_table(beats); i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const auto rr = static_cast<std::size_t>(recording::stored_interval(beats.rr_interval[at]));
        elapsed += static_cast<std::int64_t>(rr);
        if (table.invalid[rr] || is_invalid_product(elapsed, unit)) {
            return invalid_operation();
        }
        const double ms = interval_ms(elapsed, unit);
        const auto& cls = recording::beat_class_info(beats.beat_class[at]);
        std::string& line = lines.line();
        if (!append_exact_seconds(line, ms)) {
            line.append(seconds_text(interval_text(ms)));
        }
        line.push_back('\t');
        line.append(table.text[rr]);
        line.push_back('\t');
        line.append(full_names ? cls.full_name : cls.initial);
        lines.end_line();
    }
    return {};
}

}  // namespace rr::csv
