#include "python/src/beat_arrays.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

#include "export/interval_text.h"
#include "recording/beat_class.h"

namespace rr::python {

namespace {

using csv::kIntervalValues;
using csv::product_ms;

constexpr std::uint32_t kExponent = 0x7F800000u;  // of a float
constexpr std::uint32_t kFraction = 0x007FFFFFu;

// Decided on the bits: classifying a signalling NaN by comparison would raise the invalid
// operation that the writers take care never to raise.
bool is_finite(float value) {
    return (std::bit_cast<std::uint32_t>(value) & kExponent) != kExponent;
}

// Hands out the columns of a block, widest entries first, so that each starts aligned.
class Carver {
public:
    Carver(std::byte* block, std::size_t n) : at_(block), n_(n) {}

    template <class T>
    Column<T> take() {
        Column<T> c{reinterpret_cast<T*>(at_), n_};
        at_ += sizeof(T) * n_;
        return c;
    }

private:
    std::byte* at_;
    std::size_t n_;
};

constexpr std::size_t kBytesPerBeat =
    2 * sizeof(double) + sizeof(std::uint32_t) + sizeof(std::uint16_t) + sizeof(std::uint8_t);

}  // namespace

BeatColumns::BeatColumns(std::size_t n) : block_(take_block(kBytesPerBeat * n)) {
    Carver carve(block_.get(), n);
    rr_ms = carve.take<double>();
    time_s = carve.take<double>();
    initials = carve.take<std::uint32_t>();
    raw_intervals = carve.take<std::uint16_t>();
    raw_classes = carve.take<std::uint8_t>();
}

double widen(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    if ((bits & kExponent) == kExponent && (bits & kFraction) != 0) {
        const std::uint64_t sign = std::uint64_t{bits >> 31} << 63;
        const std::uint64_t payload = std::uint64_t{bits & kFraction} << 29;
        constexpr std::uint64_t kQuietNan = 0x7FF8000000000000u;
        return std::bit_cast<double>(sign | kQuietNan | payload);
    }
    return static_cast<double>(value);
}

std::unique_ptr<BeatColumns> beat_columns(const recording::Recording& rec) {
    return beat_columns(rec.header.ms_per_rr_unit, recording::table_beats(rec.beats));
}

std::unique_ptr<BeatColumns> beat_columns(const float unit, const recording::BeatRun& beats) {
    // A beat's interval in ms depends on its 9 bits alone: one product per possible value.
    std::array<double, kIntervalValues> interval_ms{};
    for (std::size_t i = 0; i < kIntervalValues; ++i) {
        interval_ms[i] = product_ms(static_cast<std::int64_t>(i), unit);
    }
    std::array<std::uint32_t, recording::kBeatClasses.size()> initials{};
    for (std::size_t c = 0; c < initials.size(); ++c) {
        initials[c] = static_cast<unsigned char>(recording::kBeatClasses[c].initial.front());
    }
    // With a finite calibration every product of a count and the calibration is exact, so
    // the count times the product for 1 is that same double; only an infinite or NaN one
    // needs the general rule for each time.
    const bool finite = is_finite(unit);
    const double ms_per_unit = finite ? product_ms(1, unit) : 0.0;

    const std::size_t n = beats.size();
    auto out = std::make_unique<BeatColumns>(n);
    double* const rr_ms = out->rr_ms.values;
    double* const time_s = out->time_s.values;
    std::uint32_t* const initial = out->initials.values;
    std::uint16_t* const raw_interval = out->raw_intervals.values;
    std::uint8_t* const raw_class = out->raw_classes.values;
    std::int64_t elapsed = 0;  // exact as a double (under 2^53 units), as every export takes it
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t rr = recording::stored_interval(beats.rr_interval[i]);
        const std::int32_t code = beats.beat_class[i] & 7;
        elapsed += rr;
        const double elapsed_ms =
            finite ? static_cast<double>(elapsed) * ms_per_unit : product_ms(elapsed, unit);
        rr_ms[i] = interval_ms[static_cast<std::size_t>(rr)];
        time_s[i] = elapsed_ms / 1000.0;
        initial[i] = initials[static_cast<std::size_t>(code)];
        raw_interval[i] = static_cast<std::uint16_t>(rr);
        raw_class[i] = static_cast<std::uint8_t>(code);
    }
    return out;
}

void fill_beats(recording::BeatTable& beats, std::span<const std::uint16_t> raw_intervals,
                std::span<const std::uint8_t> raw_classes) {
    const std::size_t n = std::min(
        {raw_intervals.size(), raw_classes.size(), static_cast<std::size_t>(recording::MAX_BEATS)});
    for (std::size_t i = 0; i < n; ++i) {
        beats.rr_interval[i] = raw_intervals[i];
        beats.beat_class[i] = raw_classes[i];
    }
    beats.beat_count = static_cast<std::int32_t>(n);
}

}  // namespace rr::python
