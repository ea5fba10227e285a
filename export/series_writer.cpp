#include "export/series_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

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

// The longest seconds text of the integer road: sign, 20 digits, point.
constexpr std::size_t kMaxSecondsText = 1 + 20 + 1;

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// A short text copied in one fixed-size move; the longer ones it cannot hold go by length.
class Piece {
public:
    static constexpr std::size_t kWidth = 32;

    Piece() = default;
    explicit Piece(std::string_view text) : long_(text.size() > kWidth), text_(text) {
        std::memcpy(bytes_.data(), text.data(), std::min(text.size(), kWidth));
    }
    std::size_t size() const { return text_.size(); }
    // Writes the text at `p` (with room for max(size, kWidth) bytes); returns its end.
    char* put(char* p) const {
        if (long_) {
            std::memcpy(p, text_.data(), text_.size());
        } else {
            std::memcpy(p, bytes_.data(), kWidth);
        }
        return p + text_.size();
    }

private:
    std::array<char, kWidth> bytes_{};
    bool long_ = false;
    std::string text_;
};

// Rows formed in place in a block that goes to the stream whenever it is nearly full.
class RowBlock {
public:
    explicit RowBlock(std::ostream& out) : out_(out), block_(kFlushAt + 4096) {}
    RowBlock(const RowBlock&) = delete;
    RowBlock& operator=(const RowBlock&) = delete;

    // Room for `n` bytes at the end of the block.
    char* room(std::size_t n) {
        if (used_ + n > block_.size()) {
            flush();
            if (n > block_.size()) {
                block_.resize(n);
            }
        }
        return block_.data() + used_;
    }
    void advance(const char* end) {
        used_ = static_cast<std::size_t>(end - block_.data());
        if (used_ >= kFlushAt) {
            flush();
        }
    }
    void flush() {
        out_.write(block_.data(), static_cast<std::streamsize>(used_));
        used_ = 0;
    }

private:
    std::ostream& out_;
    std::vector<char> block_;
    std::size_t used_ = 0;
};

// What follows the time on a time-rr row: "\t781.2500\t" for each interval and "N\n" (or
// the full name) for each class, ready to be copied.
class TimeRowParts {
public:
    TimeRowParts(const IntervalTable& table, bool full_names) {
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
    // Room that one row's interval and class take at most, fixed-size moves included.
    std::size_t longest() const {
        return std::max(longest_interval_, Piece::kWidth) + std::max(longest_class_, Piece::kWidth);
    }

private:
    std::array<Piece, kIntervalValues> intervals_;
    std::array<Piece, 8> classes_;
    std::size_t longest_interval_ = 0;
    std::size_t longest_class_ = 0;
};

// The time of a beat in ten-millionths of a second is elapsed units * ms_per_rr_unit *
// 10^4, rounded half to even: the interval text of the time in milliseconds to four
// decimals, in seconds. A finite float is m * 2^e with an integer m, so that product is
// elapsed * (m * 10^4) scaled by 2^e: kept as an exact integer sum from beat to beat,
// rounded by a shift, written from an integer. It stays exact at any length of recording,
// where a double product would not beyond 2^29 units.
class ExactTime {
public:
    __extension__ typedef unsigned __int128 Sum;

    explicit ExactTime(float unit) {
        const auto bits = std::bit_cast<std::uint32_t>(unit);
        const std::uint32_t exponent = (bits >> 23) & 0xFFu;
        const std::uint32_t fraction = bits & 0x7FFFFFu;
        if (exponent == 0xFFu) {
            return;  // infinities and NaNs take the general road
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

    bool usable() const { return usable_; }

    // Adds a beat's interval to the exact sum and gives the rounded time in 1e-7 s.
    // False when the time leaves 64 bits (then the caller takes the general road).
    bool add(Sum& sum, std::size_t rr, std::uint64_t& units) const {
        sum += step_ * rr;
        Sum q = 0;
        if (shift_ > 0) {
            q = sum >> shift_;
            const Sum rest = sum & ((Sum{1} << shift_) - 1);
            const Sum half = Sum{1} << (shift_ - 1);
            if (rest > half || (rest == half && (q & 1) != 0)) {
                ++q;
            }
        } else if (shift_ < 0) {
            if (sum != 0 && (-shift_ >= 64 || (sum >> (64 + shift_)) != 0)) {
                return false;
            }
            q = sum << -shift_;
        } else {
            q = sum;
        }
        if ((q >> 64) != 0) {
            return false;
        }
        units = static_cast<std::uint64_t>(q);
        return true;
    }

    // "-12.3456789": seven decimals of a second; no sign on a time that rounds to zero.
    char* put_seconds(char* p, std::uint64_t units) const {
        if (negative_ && units != 0) {
            *p++ = '-';
        }
        constexpr std::uint64_t kPerSecond = 10000000;
        std::uint64_t whole = units / kPerSecond;
        const auto fraction = static_cast<std::uint32_t>(units % kPerSecond);
        // The whole seconds, right to left, two digits at a time.
        std::array<char, 20> digits;
        char* const end = digits.data() + digits.size();
        char* q = end;
        while (whole >= 100) {
            q -= 2;
            std::memcpy(q, kDigitPairs + 2 * (whole % 100), 2);
            whole /= 100;
        }
        if (whole >= 10) {
            q -= 2;
            std::memcpy(q, kDigitPairs + 2 * whole, 2);
        } else {
            *--q = static_cast<char>('0' + whole);
        }
        const auto n = static_cast<std::size_t>(end - q);
        std::memcpy(p, q, n);
        p += n;
        // Seven decimals: one digit, then three pairs.
        const std::uint32_t high = fraction / 1000000;
        const std::uint32_t low = fraction % 1000000;
        p[0] = '.';
        p[1] = static_cast<char>('0' + high);
        std::memcpy(p + 2, kDigitPairs + 2 * (low / 10000), 2);
        std::memcpy(p + 4, kDigitPairs + 2 * (low / 100 % 100), 2);
        std::memcpy(p + 6, kDigitPairs + 2 * (low % 100), 2);
        return p + 8;
    }

private:
    bool usable_ = false;
    bool negative_ = false;
    Sum step_ = 0;
    int shift_ = 0;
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
class RrRows final : public RowWriter {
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
    const IntervalTable table_;
    std::array<Piece, kIntervalValues> lines_;
    std::size_t room_ = Piece::kWidth;  // what one line takes at most, fixed-size move included
    RowBlock rows_;
};

// "time-rr": the running time, the interval and the class of each beat. The time runs on
// from one run of beats to the next.
class TimeRrRows final : public RowWriter {
public:
    TimeRrRows(std::ostream& out, const Recording& rec, const ExportOptions& options)
        : unit_(rec.header.ms_per_rr_unit),
          table_(unit_),
          exact_(unit_),
          // Infinity times an elapsed time of zero; every other invalid product is a
          // signalling NaN, which the table marks for every interval.
          invalid_at_zero_(is_invalid_product(0, unit_)),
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
            char* p = rows_.room(kMaxSecondsText + parts_.longest());
            std::uint64_t units = 0;
            if (exact_.usable() && exact_.add(sum_, rr, units)) {
                p = exact_.put_seconds(p, units);
            } else {
                // A calibration beyond the integer road (an infinity, a NaN, one so large
                // or so small that the units leave 64 bits): the general interval text.
                const double ms = interval_ms(elapsed_, unit_);
                std::string text;
                if (!append_exact_seconds(text, ms)) {
                    text = seconds_text(interval_text(ms));
                }
                rows_.advance(std::copy(text.begin(), text.end(), p));
                p = rows_.room(parts_.longest());
            }
            p = parts_.interval(rr).put(p);
            rows_.advance(parts_.klass(beats.beat_class[b]).put(p));
        }
        return {};
    }

    void finish() override { rows_.flush(); }

private:
    const float unit_;
    const IntervalTable table_;
    const ExactTime exact_;
    const bool invalid_at_zero_;
    const TimeRowParts parts_;
    RowBlock rows_;
    std::int64_t elapsed_ = 0;
    ExactTime::Sum sum_ = 0;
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

std::unique_ptr<RowWriter> rr_row_writer(std::ostream& out, const Recording& rec) {
    return std::make_unique<RrRows>(out, rec);
}

std::unique_ptr<RowWriter> time_rr_row_writer(std::ostream& out, const Recording& rec,
                                              const ExportOptions& options) {
    return std::make_unique<TimeRrRows>(out, rec, options);
}

}  // namespace rr::csv
