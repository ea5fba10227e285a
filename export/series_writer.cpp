#include "export/series_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Where the compiler can build a function for a processor feature and ask the processor for
// it, the seconds text has a road that shuffles its digits into place (SSSE3), taken when
// the processor has it. RR_PLAIN_DIGITS leaves it out, so that the other road can be tested.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(RR_PLAIN_DIGITS)
#define RR_SHUFFLED_DIGITS 1
#include <tmmintrin.h>
#endif

#include "export/interval_text.h"
#include "export/row_block.h"
#include "recording/beat_class.h"

namespace rr::csv {

namespace {

using recording::Recording;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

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

// The longest seconds text of the integer road: a sign, the whole seconds of 2^64 - 1
// ten-millionths (13 digits), the point and seven decimals.
constexpr std::size_t kMaxSecondsText = 1 + 13 + 1 + 7;

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The number of decimal digits of `v` (one for 0).
std::size_t decimal_digits(std::uint64_t v) {
    static constexpr std::uint64_t kPowers[] = {1,
                                                10,
                                                100,
                                                1000,
                                                10000,
                                                100000,
                                                1000000,
                                                10000000,
                                                100000000,
                                                1000000000,
                                                10000000000,
                                                100000000000,
                                                1000000000000,
                                                10000000000000,
                                                100000000000000,
                                                1000000000000000,
                                                10000000000000000,
                                                100000000000000000,
                                                1000000000000000000,
                                                10000000000000000000u};
    // log10(2) ~ 1233 / 4096: the digits of 2^(bits - 1), less one where v is below.
    const auto bits = static_cast<std::size_t>(std::bit_width(v | 1));
    const std::size_t guess = (bits * 1233) >> 12;
    return guess + 1 - ((v | 1) < kPowers[guess] ? 1 : 0);
}

// The eight decimal digits of `v` (below 10^8), zero-padded, as the bytes of a word in
// memory order on a little-endian machine: halves, quarters and eighths split in parallel
// lanes by multiplication, no division and no table.
static_assert(std::endian::native == std::endian::little, "digits are formed as words");
std::uint64_t eight_digits(std::uint32_t v) {
    std::uint64_t x = (v / 10000) | (std::uint64_t{v % 10000} << 32);
    std::uint64_t t = ((x * 10486) >> 20) & 0x0000007F0000007FULL;  // lane / 100
    x = t | ((x - t * 100) << 16);
    t = ((x * 103) >> 10) & 0x000F000F000F000FULL;  // lane / 10
    x = t | ((x - t * 10) << 8);
    return x | 0x3030303030303030ULL;
}

// The digits of `v`, two at a time right to left, for whole seconds past eight digits.
char* put_long_whole(char* p, std::uint64_t v) {
    const std::size_t length = decimal_digits(v);
    char* q = p + length;
    while (v >= 100) {
        q -= 2;
        std::memcpy(q, kDigitPairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) {
        q -= 2;
        std::memcpy(q, kDigitPairs + 2 * v, 2);
    } else {
        *--q = static_cast<char>('0' + v);
    }
    return p + length;
}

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
    // Room that one row's interval and class take at most, fixed-size moves included.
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
        // The narrow road: the sum in 64 bits, right shifts only (a left shift goes into the
        // step), and a step small enough that a whole row block of beats cannot carry the
        // sum past 64 bits unnoticed (see room_for).
        if (shift_ > -40 && shift_ < 64) {
            const Sum step = shift_ < 0 ? step_ << -shift_ : step_;
            if (step < (Sum{1} << 40)) {
                narrow_step_ = static_cast<std::uint64_t>(step);
                narrow_shift_ = shift_ > 0 ? shift_ : 0;
                narrow_mask_ = narrow_shift_ > 0 ? (std::uint64_t{1} << narrow_shift_) - 1 : 0;
                // A rest of zero is never above 1 nor equal to it: no rounding without a shift.
                narrow_half_ = narrow_shift_ > 0 ? std::uint64_t{1} << (narrow_shift_ - 1) : 1;
                narrow_ = true;
            }
        }
    }

    bool usable() const { return usable_; }

    // Whether `beats` more beats of any interval may be added to `sum` on the narrow road.
    bool room_for(std::uint64_t sum, std::size_t beats) const {
        if (!narrow_) {
            return false;
        }
        const std::uint64_t most = narrow_step_ * (kIntervalValues - 1);  // below 2^49
        return beats <= (std::numeric_limits<std::uint64_t>::max() - sum) / most;
    }

    // Whether the narrow road's sum is the time itself, in ten-millionths, with no rounding.
    bool whole_units() const { return narrow_ && narrow_shift_ == 0; }
    std::uint64_t narrow_step() const { return narrow_step_; }
    bool negative() const { return negative_; }

    // The narrow road's sum as the wide road keeps it (a left shift taken out of the step).
    Sum widen(std::uint64_t narrow_sum) const {
        return shift_ < 0 ? Sum{narrow_sum} >> -shift_ : Sum{narrow_sum};
    }

    // The narrow road's add, where room_for allowed it: the same rounding in 64 bits.
    std::uint64_t add_narrow(std::uint64_t& sum, std::size_t rr) const {
        sum += narrow_step_ * rr;
        const std::uint64_t q = sum >> narrow_shift_;
        const std::uint64_t rest = sum & narrow_mask_;
        return q + ((rest > narrow_half_) | ((rest == narrow_half_) & q & 1));
    }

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
        const std::uint64_t whole = units / kPerSecond;
        const auto fraction = static_cast<std::uint32_t>(units - whole * kPerSecond);
        if (whole < 100000000) {  // three years: every recording
            const std::size_t length = decimal_digits(whole);
            const std::uint64_t digits =
                eight_digits(static_cast<std::uint32_t>(whole)) >> (8 * (8 - length));
            std::memcpy(p, &digits, 8);  // the leading zeros shifted out; the rest overwritten
            p += length;
        } else {
            p = put_long_whole(p, whole);
        }
        // The point and seven decimals: the eight digits of the fraction with the leading
        // zero (a fraction is below 10^7) replaced by the point.
        const std::uint64_t decimals = (eight_digits(fraction) & ~std::uint64_t{0xFF}) | '.';
        std::memcpy(p, &decimals, 8);
        return p + 8;
    }

private:
    bool usable_ = false;
    bool negative_ = false;
    Sum step_ = 0;
    int shift_ = 0;
    bool narrow_ = false;
    std::uint64_t narrow_step_ = 0;
    int narrow_shift_ = 0;
    std::uint64_t narrow_mask_ = 0;
    std::uint64_t narrow_half_ = 1;
};

#if !defined(__SSE2__)
// Eight packed decimal digits (four bits each, the lowest digit lowest) as their text, most
// significant first, zero-padded, in the bytes of a little-endian word.
std::uint64_t packed_digits_text(std::uint32_t packed) {
    std::uint64_t x = packed;
    x = ((x & 0xFFFF0000u) << 16) | (x & 0xFFFFu);
    x = ((x & 0x0000FF000000FF00ULL) << 8) | (x & 0x000000FF000000FFULL);
    x = ((x & 0x00F000F000F000F0ULL) << 4) | (x & 0x000F000F000F000FULL);
    return __builtin_bswap64(x) | 0x3030303030303030ULL;
}
#endif

#if defined(RR_SHUFFLED_DIGITS)
// For each length of the whole seconds: where each byte of the text comes from among
// the digits side by side (digit i, counted from the lowest, is byte i ^ 1 there; -1
// gives zero), and what is added to it: '0' to a digit, '.' to the gap.
struct SecondsLayout {
    alignas(16) std::array<char, 16> shuffle{};
    alignas(16) std::array<char, 16> fill{};
};
constexpr std::array<SecondsLayout, 9> seconds_layouts() {
    std::array<SecondsLayout, 9> layouts{};
    for (std::size_t length = 1; length <= 8; ++length) {
        SecondsLayout& l = layouts[length];
        l.shuffle.fill(-1);
        for (std::size_t j = 0; j < length; ++j) {
            l.shuffle[j] = static_cast<char>((6 + length - j) ^ 1);
            l.fill[j] = '0';
        }
        l.fill[length] = '.';
        for (std::size_t m = 0; m < 7; ++m) {
            l.shuffle[length + 1 + m] = static_cast<char>((6 - m) ^ 1);
            l.fill[length + 1 + m] = '0';
        }
    }
    return layouts;
}
constexpr std::array<SecondsLayout, 9> kSecondsLayouts = seconds_layouts();
#endif

// The time kept in decimal, for calibrations whose every step is a whole number of
// ten-millionths of a second (7.8125, 4, 8 ms per unit ...): sixteen packed decimal digits
// advanced by each beat's step in decimal, so that a row's digits come from the sum by
// shifts and masks, with no division. Up to 10^15 ten-millionths (about three years),
// where the whole seconds take eight digits at most.
class DecimalTime {
public:
    static constexpr std::uint64_t kLimit = 1000000000000000;  // 10^15 ten-millionths

    explicit DecimalTime(const ExactTime& exact) : negative_(exact.negative()) {
        if (!exact.whole_units()) {
            return;
        }
        most_ = exact.narrow_step() * (kIntervalValues - 1);  // below 2^49, so below 10^15
        for (std::size_t rr = 0; rr < kIntervalValues; ++rr) {
            steps_[rr] = packed(exact.narrow_step() * rr);
        }
        usable_ = true;
    }

    // Whether `beats` more beats of any interval keep `sum` (the binary sum) below kLimit.
    bool room_for(std::uint64_t sum, std::size_t beats) const {
        return usable_ && sum < kLimit && beats <= (kLimit - sum) / most_;
    }

    // Decimal addition of packed digits: each digit is biased by 6 so that a decimal carry
    // is a binary one, and the bias is taken back from the digits that did not carry.
    std::uint64_t add(std::uint64_t sum, std::size_t rr) const {
        const std::uint64_t biased = sum + 0x0666666666666666ULL;
        const std::uint64_t total = biased + steps_[rr];
        const std::uint64_t carries = total ^ biased ^ steps_[rr];
        const std::uint64_t kept = ~carries & 0x1111111111111110ULL;
        return total - ((kept >> 2) | (kept >> 3));
    }

    // The seconds text of a decimal sum, as ExactTime::put_seconds writes it.
    char* put_seconds(char* p, std::uint64_t sum) const {
        if (negative_ && sum != 0) {
            *p++ = '-';
        }
        const auto whole = static_cast<std::uint32_t>(sum >> 28);
        // Digits in the whole seconds: one at least, then one per nibble from the highest set.
        const auto length =
            static_cast<std::size_t>((67 - std::countl_zero(std::uint64_t{whole} | 1)) / 4);
        const auto [whole_text, decimals] = digit_words(sum);
        const std::uint64_t digits = whole_text >> (8 * (8 - length));
        std::memcpy(p, &digits, 8);
        p += length;
        std::memcpy(p, &decimals, 8);
        return p + 8;
    }

#if defined(RR_SHUFFLED_DIGITS)
    // The same text from the sixteen digits side by side, put in their places for the
    // length of the whole seconds by one shuffle, and stored at once.
    [[gnu::target("ssse3")]] char* put_seconds_shuffled(char* p, std::uint64_t sum) const {
        if (negative_ && sum != 0) {
            *p++ = '-';
        }
        const auto whole = static_cast<std::uint32_t>(sum >> 28);
        const auto length =
            static_cast<std::size_t>((67 - std::countl_zero(std::uint64_t{whole} | 1)) / 4);
        const __m128i packed = _mm_cvtsi64_si128(static_cast<long long>(sum));
        const __m128i low_nibbles = _mm_set1_epi8(0x0F);
        const __m128i digits =
            _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(packed, 4), low_nibbles),
                              _mm_and_si128(packed, low_nibbles));
        const SecondsLayout& layout = kSecondsLayouts[length];
        const __m128i text = _mm_or_si128(
            _mm_shuffle_epi8(
                digits, _mm_load_si128(reinterpret_cast<const __m128i*>(layout.shuffle.data()))),
            _mm_load_si128(reinterpret_cast<const __m128i*>(layout.fill.data())));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), text);
        return p + length + 8;
    }
#endif

private:
    // The text of a decimal sum below 10^15 as two words in memory order: the eight digits
    // of the whole seconds, zero-padded, and the point with the seven decimals.
    static std::pair<std::uint64_t, std::uint64_t> digit_words(std::uint64_t sum) {
#if defined(__SSE2__)
        // All sixteen digits at once: the nibbles of each byte side by side (high first,
        // which is the text's order within a byte), then the eight pairs reversed.
        const __m128i packed = _mm_cvtsi64_si128(static_cast<long long>(sum));
        const __m128i low_nibbles = _mm_set1_epi8(0x0F);
        const __m128i lo = _mm_and_si128(packed, low_nibbles);
        const __m128i hi = _mm_and_si128(_mm_srli_epi16(packed, 4), low_nibbles);
        __m128i text = _mm_unpacklo_epi8(hi, lo);
        text = _mm_shufflelo_epi16(text, 0x1B);
        text = _mm_shufflehi_epi16(text, 0x1B);
        text = _mm_shuffle_epi32(text, 0x4E);
        text = _mm_or_si128(text, _mm_set1_epi8('0'));
        // Bytes 0 to 15 are the digits from the 16th down to the 1st.
        const auto high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(text));
        const auto low =
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(text, text)));
        return {(high >> 8) | (low << 56), (low & ~std::uint64_t{0xFF}) | '.'};
#else
        return {packed_digits_text(static_cast<std::uint32_t>(sum >> 28)),
                (packed_digits_text(static_cast<std::uint32_t>(sum & 0x0FFFFFFF)) &
                 ~std::uint64_t{0xFF}) |
                    '.'};
#endif
    }

    static std::uint64_t packed(std::uint64_t v) {
        std::uint64_t out = 0;
        for (int shift = 0; v != 0; shift += 4) {
            out |= (v % 10) << shift;
            v /= 10;
        }
        return out;
    }

    bool usable_ = false;
    bool negative_ = false;
    std::uint64_t most_ = 1;
    std::array<std::uint64_t, kIntervalValues> steps_{};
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
    const IntervalTexts table_;
    std::array<Piece, kIntervalValues> lines_;
    std::size_t room_ = Piece::kInline;  // what one line takes at most, fixed-size move included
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
          decimal_(exact_),
          // Infinity times an elapsed time of zero; every other invalid product is a
          // signalling NaN, which the table marks for every interval.
          invalid_at_zero_(is_invalid_product(0, unit_)),
          parts_(table_, options.label_style == 1),
          rows_(out) {}

    ExportResult add(const recording::BeatRun& beats) override {
        const std::size_t n = beats.size();
        std::size_t b = 0;
        // The narrow road while the sum is in 64 bits: a block's worth of rows at a time,
        // with no check of room or width per row.
        const std::size_t per_row = kMaxSecondsText + parts_.longest();
        while (b < n && !wide_) {
            const std::size_t fit = std::min(n - b, rows_.rows_that_fit(per_row));
            if (!exact_.room_for(narrow_sum_, fit)) {
                break;
            }
            const std::int32_t* const rr_of = beats.rr_interval.data();
            const std::int32_t* const class_of = beats.beat_class.data();
            char* p = rows_.cursor();
            if (decimal_.room_for(narrow_sum_, fit)) {
                // Once the sum has outgrown the decimal road it never comes back to it.
#if defined(RR_SHUFFLED_DIGITS)
                p = shuffled_ ? decimal_rows_shuffled(p, rr_of + b, class_of + b, fit)
                              : decimal_rows_plain(p, rr_of + b, class_of + b, fit);
#else
                p = decimal_rows_plain(p, rr_of + b, class_of + b, fit);
#endif
                b += fit;
                rows_.advance(p);
                continue;
            }
            for (const std::size_t end = b + fit; b < end; ++b) {
                const auto rr = static_cast<std::size_t>(recording::stored_interval(rr_of[b]));
                // A calibration on the integer road is finite: no product is invalid.
                elapsed_ += static_cast<std::int64_t>(rr);
                p = exact_.put_seconds(p, exact_.add_narrow(narrow_sum_, rr));
                p = parts_.interval(rr).put(p);
                p = parts_.klass(class_of[b]).put(p);
            }
            rows_.advance(p);
        }
        if (b < n && !wide_) {
            wide_ = true;  // the sum goes on in 128 bits from here
            sum_ = exact_.widen(narrow_sum_);
        }
        for (; b < n; ++b) {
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

    void finish() override {
        rows_.flush();
    }

private:
    // The decimal road's rows for `count` beats, from `p` on. The sum runs in a local:
    // kept in a member, each row's text (which may alias anything) would make the compiler
    // store it and load it back for the next beat.
    template <bool kShuffled>
    [[gnu::always_inline]] inline char* decimal_rows(char* p, const std::int32_t* rr_of,
                                                     const std::int32_t* class_of,
                                                     std::size_t count) {
        std::uint64_t sum = decimal_sum_;
        std::uint64_t units = 0;
        for (std::size_t b = 0; b < count; ++b) {
            const auto rr = static_cast<std::size_t>(recording::stored_interval(rr_of[b]));
            units += rr;
            sum = decimal_.add(sum, rr);
#if defined(RR_SHUFFLED_DIGITS)
            if constexpr (kShuffled) {
                p = decimal_.put_seconds_shuffled(p, sum);
            } else {
                p = decimal_.put_seconds(p, sum);
            }
#else
            p = decimal_.put_seconds(p, sum);
#endif
            p = parts_.interval(rr).put(p);
            p = parts_.klass(class_of[b]).put(p);
        }
        decimal_sum_ = sum;
        elapsed_ += static_cast<std::int64_t>(units);
        narrow_sum_ += exact_.narrow_step() * units;
        return p;
    }
    char* decimal_rows_plain(char* p, const std::int32_t* rr_of, const std::int32_t* class_of,
                             std::size_t count) {
        return decimal_rows<false>(p, rr_of, class_of, count);
    }
#if defined(RR_SHUFFLED_DIGITS)
    [[gnu::target("ssse3")]] char* decimal_rows_shuffled(char* p, const std::int32_t* rr_of,
                                                         const std::int32_t* class_of,
                                                         std::size_t count) {
        return decimal_rows<true>(p, rr_of, class_of, count);
    }
#endif

    const float unit_;
    const IntervalTexts table_;
    const ExactTime exact_;
    const DecimalTime decimal_;
    const bool invalid_at_zero_;
    const TimeRowParts parts_;
    RowBlock rows_;
#if defined(RR_SHUFFLED_DIGITS)
    const bool shuffled_ = __builtin_cpu_supports("ssse3");  // the decimal road's digits
#endif
    std::int64_t elapsed_ = 0;
    std::uint64_t decimal_sum_ = 0;  // the same sum in decimal while the decimal road lasts
    std::uint64_t narrow_sum_ = 0;   // the exact sum while it is in 64 bits
    bool wide_ = false;              // then in sum_, from the first beat that might not fit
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
