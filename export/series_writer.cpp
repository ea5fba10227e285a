#include "export/series_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "export/interval_text.h"
#include "export/row_block.h"
#include "recording/beat_class.h"

namespace rr::series {

namespace {

using csv::ExportOptions;
using csv::ExportResult;
using csv::IntervalTexts;
using csv::kIntervalValues;
using csv::Piece;
using csv::RowBlock;
using recording::Recording;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

ExportResult invalid_operation() {
    return ExportResult{csv::ErrorKind::InvalidOperation};
}

// The whole seconds of the longest exact time, 2^64 - 1 ten-millionths of a second.
constexpr std::size_t kMaxWholeDigits = 13;
// The longest exact time text: a sign, the whole seconds, the point and seven decimals.
constexpr std::size_t kMaxSecondsText = 1 + kMaxWholeDigits + 1 + 7;

// What follows the time on a time-rr row: "\t781.2500\t" for each interval and "N\n" (or
// the full name) for each class, ready to be copied.
class TimeRowParts {
public:
    TimeRowParts(const IntervalTexts& table, bool full_names) {
        for (std::size_t i = 0; i < kIntervalValues; ++i) {
            intervals_[i] = Piece("\t" + table.text[i] + "\t");
            longest_interval_ = std::max(longest_interval_, intervals_[i].size());
        }
        for (std::size_t c = 0; c < classes_.size(); ++c) {
            const auto& info = recording::beat_class_info(static_cast<std::int32_t>(c));
            classes_[c] = Piece(std::string(full_names ? info.full_name : info.initial) + "\n");
            longest_class_ = std::max(longest_class_, classes_[c].size());
        }
    }
    const Piece& interval(std::size_t rr) const { return intervals_[rr]; }
    const Piece& klass(std::int32_t code) const {
        return classes_[static_cast<std::size_t>(code & 7)];
    }
    // Room that one row's interval and class take at most, fixed-size copies included.
    std::size_t longest() const {
        return std::max(longest_interval_, Piece::kInline) +
               std::max(longest_class_, Piece::kInline);
    }

private:
    std::array<Piece, kIntervalValues> intervals_;
    std::array<Piece, 8> classes_;
    std::size_t longest_interval_ = 0;
    std::size_t longest_class_ = 0;
};

// The time of a beat in ten-millionths of a second is the RR units elapsed times
// ms_per_rr_unit times 10^4, rounded half to even: the interval text of the time in
// milliseconds to four decimals, read in seconds. A finite float is m * 2^e with an integer
// m, so that product is elapsed * (m * 10^4) scaled by 2^e: kept here as an exact integer
// sum from beat to beat and rounded by a shift. It stays exact at any length of recording
// (--all-beats), where the double product of the general rule would not past 2^29 RR units.
class ExactTime {
public:
    __extension__ typedef unsigned __int128 Sum;

    explicit ExactTime(float ms_per_rr_unit) {
        const auto bits = std::bit_cast<std::uint32_t>(ms_per_rr_unit);
        const std::uint32_t exponent = (bits >> 23) & 0xFFu;
        const std::uint32_t fraction = bits & 0x7FFFFFu;
        if (exponent == 0xFFu) {
            return;  // infinities and NaNs follow the general rule
        }
        const std::uint32_t mantissa = exponent == 0 ? fraction : fraction | 0x800000u;
        const int e = exponent == 0 ? -149 : static_cast<int>(exponent) - 150;
        // Right shifts of up to 100 bits; left shifts are checked against 64 bits per beat.
        if (e < -100) {
            return;
        }
        negative_ = (bits >> 31) != 0;
        // Trailing zero bits of the mantissa move into the exponent, so that the common
        // calibrations (7.8125 = 125 * 2^-4 ms, 3.90625, 4) need little or no rounding.
        std::uint32_t m = mantissa;
        int exp2 = e;
        while (m != 0 && (m & 1u) == 0 && exp2 < 0) {
            m >>= 1;
            ++exp2;
        }
        // 10^4 = 625 * 2^4: its factor of two joins the exponent as well.
        step_ = static_cast<Sum>(m) * 625u;
        shift_ = -(exp2 + 4);
        usable_ = true;
    }

    // Adds a beat's interval to the sum and gives the rounded time in ten-millionths of a
    // second. False when the calibration is not finite or too small for the sum, or the
    // time has left 64 bits: that beat's time follows the general rule.
    bool add(std::size_t rr, std::uint64_t& ten_millionths) {
        if (!usable_) {
            return false;
        }
        sum_ += step_ * rr;
        Sum q = sum_;
        if (shift_ > 0) {
            q = sum_ >> shift_;
            const Sum rest = sum_ & ((Sum{1} << shift_) - 1);
            const Sum half = Sum{1} << (shift_ - 1);
            if (rest > half || (rest == half && (q & 1) != 0)) {
                ++q;
            }
        } else if (shift_ < 0) {
            if (sum_ != 0 && (-shift_ >= 64 || (sum_ >> (64 + shift_)) != 0)) {
                return false;
            }
            q = sum_ << -shift_;
        }
        if ((q >> 64) != 0) {
            return false;
        }
        ten_millionths = static_cast<std::uint64_t>(q);
        return true;
    }

    // "-12.3456789": seven decimals of a second; no sign on a time that rounds to zero.
    // Writes at most kMaxSecondsText bytes.
    char* put_seconds(char* p, std::uint64_t ten_millionths) const {
        if (negative_ && ten_millionths != 0) {
            *p++ = '-';
        }
        constexpr std::uint32_t kPerSecond = 10000000;
        const std::to_chars_result whole =
            std::to_chars(p, p + kMaxWholeDigits, ten_millionths / kPerSecond);
        assert(whole.ec == std::errc{});
        // The fraction plus 10^7 has eight digits: a 1, which becomes the point, and the
        // seven decimals with their leading zeros.
        const auto fraction = static_cast<std::uint32_t>(ten_millionths % kPerSecond);
        char* const point = whole.ptr;
        const std::to_chars_result decimals =
            std::to_chars(point, point + 8, kPerSecond + fraction);
        assert(decimals.ec == std::errc{});
        *point = '.';
        return decimals.ptr;
    }

private:
    bool usable_ = false;
    bool negative_ = false;
    Sum step_ = 0;
    int shift_ = 0;
    Sum sum_ = 0;
};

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

namespace {

// "rr": the interval text of each beat on its own line.
class RrRows final : public csv::RowWriter {
public:
    RrRows(std::ostream& out, const Recording& rec)
        : table_(rec.header.ms_per_rr_unit), rows_(out) {
        for (std::size_t i = 0; i < kIntervalValues; ++i) {
            lines_[i] = Piece(table_.text[i] + "\n");
            room_ = std::max(room_, lines_[i].size());
        }
    }

    ExportResult add(const recording::BeatRun& beats) override {
        for (std::size_t b = 0, n = beats.size(); b < n; ++b) {
            const auto rr =
                static_cast<std::size_t>(recording::stored_interval(beats.rr_interval[b]));
            if (table_.invalid[rr]) {
                return invalid_operation();
            }
            rows_.advance(lines_[rr].put(rows_.room(room_)));
        }
        return {};
    }

    void finish() override { rows_.flush(); }

private:
    const IntervalTexts table_;
    std::array<Piece, kIntervalValues> lines_;
    std::size_t room_ = Piece::kInline;  // what one line takes at most, fixed-size copy included
    RowBlock rows_;
};

// "time-rr": the running time, the interval and the class of each beat. The time runs on
// from one run of beats to the next.
class TimeRrRows final : public csv::RowWriter {
public:
    TimeRrRows(std::ostream& out, const Recording& rec, const ExportOptions& options)
        : ms_per_rr_unit_(rec.header.ms_per_rr_unit),
          table_(ms_per_rr_unit_),
          time_(ms_per_rr_unit_),
          // Infinity times an elapsed time of zero; every other invalid product is a
          // signalling NaN, which the table marks for every interval.
          invalid_at_zero_(csv::is_invalid_product(0, ms_per_rr_unit_)),
          parts_(table_, options.label_style == 1),
          rows_(out) {}

    ExportResult add(const recording::BeatRun& beats) override {
        for (std::size_t b = 0, n = beats.size(); b < n; ++b) {
            const auto rr =
                static_cast<std::size_t>(recording::stored_interval(beats.rr_interval[b]));
            elapsed_ += static_cast<std::int64_t>(rr);
            if (table_.invalid[rr] || (elapsed_ == 0 && invalid_at_zero_)) {
                return invalid_operation();
            }
            char* p = nullptr;
            if (std::uint64_t ten_millionths = 0; time_.add(rr, ten_millionths)) {
                p = time_.put_seconds(rows_.room(kMaxSecondsText + parts_.longest()),
                                      ten_millionths);
            } else {
                // An infinite or NaN calibration, one too small for the exact sum, or a
                // time past 64 bits of ten-millionths of a second.
                rows_.write(
                    seconds_text(csv::interval_text(csv::interval_ms(elapsed_, ms_per_rr_unit_))));
                p = rows_.room(parts_.longest());
            }
            p = parts_.interval(rr).put(p);
            rows_.advance(parts_.klass(beats.beat_class[b]).put(p));
        }
        return {};
    }

    void finish() override { rows_.flush(); }

private:
    const float ms_per_rr_unit_;
    const IntervalTexts table_;
    ExactTime time_;
    const bool invalid_at_zero_;
    const TimeRowParts parts_;
    RowBlock rows_;
    std::int64_t elapsed_ = 0;  // RR units since the first beat
};

}  // namespace

ExportResult write_rr_series(std::ostream& out, const Recording& rec) {
    RrRows rows(out, rec);
    const ExportResult result = rows.add(recording::table_beats(rec.beats));
    rows.finish();
    return result;
}

ExportResult write_time_rr_series(std::ostream& out, const Recording& rec,
                                  const ExportOptions& options) {
    TimeRrRows rows(out, rec, options);
    const ExportResult result = rows.add(recording::table_beats(rec.beats));
    rows.finish();
    return result;
}

std::unique_ptr<csv::RowWriter> rr_row_writer(std::ostream& out, const Recording& rec) {
    return std::make_unique<RrRows>(out, rec);
}

std::unique_ptr<csv::RowWriter> time_rr_row_writer(std::ostream& out, const Recording& rec,
                                                   const ExportOptions& options) {
    return std::make_unique<TimeRrRows>(out, rec, options);
}

}  // namespace rr::series
