#include "tools/rhythm_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "recording/beat_class.h"
#include "tools/hrv_builder.h"

namespace rr::tools {

namespace {

using recording::BeatClass;

constexpr int code(BeatClass c) {
    return static_cast<int>(c);
}

// splitmix64: small, and the same numbers on every compiler and library (the standard
// distributions are not), so that a description always gives the same file.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    double normal() {
        const double u1 = 1.0 - uniform();  // (0, 1]
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }
    bool chance(double p) { return uniform() < p; }

private:
    std::uint64_t state_;
};

}  // namespace

// A sinus rhythm whose mean rate follows the time of day, wanders with activity and swings
// with breathing (respiratory sinus arrhythmia, stronger at night) and with the slow
// ~0.1 Hz blood-pressure waves. Ventricular ectopic beats come early and are followed by a
// full compensatory pause; supraventricular ones come early and reset the rhythm.
// Artifacts are noise taken for a beat: they split one interval in two.
std::vector<std::uint16_t> synthesise_rhythm(const RhythmParameters& s, float ms_per_rr_unit) {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    const double unit = ms_per_rr_unit;
    if (!(unit > 0.01 && unit < 1000)) {
        throw std::runtime_error("synthesised beats need a ms_per_rr_unit between 0.01 and 1000");
    }
    const double night = s.night_heart_rate.value_or(s.heart_rate - 14);
    Random rnd(s.seed);
    std::vector<std::uint16_t> words;
    double t = 0;  // seconds since the start
    double wander = 0;
    double resp_phase = rnd.uniform(0, kTwoPi);
    double mayer_phase = rnd.uniform(0, kTwoPi);
    double resp_hz = 0.25;
    double pending_ms = 0;  // the interval after an ectopic beat or an artifact
    BeatClass pending_class = BeatClass::Normal;
    long made = 0;

    const auto emit = [&](double ms, BeatClass cls) {
        const long u = std::lround(ms / unit);
        const int interval = static_cast<int>(std::clamp(u, 1L, 511L));
        words.push_back(beat_word(interval, code(cls)));
        t += interval * unit / 1000.0;
        ++made;
    };

    while (made < s.beats) {
        const double hour = std::fmod(s.start_hour + t / 3600.0, 24.0);
        const double day = 0.5 - 0.5 * std::cos(kTwoPi * (hour - 4.0) / 24.0);  // low at 04:00
        double rate = night + (s.heart_rate - night) * day + wander;
        const double minute = t / 60.0;
        if (s.exercise_at_min >= 0 && s.exercise_min > 0 && minute >= s.exercise_at_min) {
            // Rises over a third of the bout, holds, then recovers exponentially.
            const double into = minute - s.exercise_at_min;
            const double rise = s.exercise_min / 3;
            if (into < s.exercise_min) {
                rate += s.exercise_bpm * std::min(1.0, into / rise);
            } else {
                rate += s.exercise_bpm * std::exp(-(into - s.exercise_min) / 2.0);
            }
        }
        rate = std::clamp(rate, 30.0, 200.0);
        const double base = 60000.0 / rate;
        // Breathing swing shrinks as the rate rises.
        const double rsa = s.rsa_ms * (1.4 - 0.8 * day) * std::clamp(80.0 / rate, 0.3, 1.5);
        double ms = base + rsa * std::sin(resp_phase) + 0.5 * s.rsa_ms * std::sin(mayer_phase) +
                    5.0 * rnd.normal();
        ms = std::max(ms, 250.0);

        const double dt = ms / 1000.0;
        resp_phase += kTwoPi * resp_hz * dt;
        mayer_phase += kTwoPi * 0.1 * dt;
        resp_hz = std::clamp(resp_hz + 0.002 * rnd.normal(), 0.15, 0.4);
        wander +=
            -wander * dt / 300.0 + s.activity_bpm * std::sqrt(2.0 * dt / 300.0) * rnd.normal();

        if (s.markers_per_hour > 0 && rnd.chance(s.markers_per_hour * dt / 3600.0)) {
            // A patient-event marker: the minute of the recording, no beat.
            words.push_back(0xFFFF);
            words.push_back(0x0001);
            words.push_back(static_cast<std::uint16_t>(static_cast<long>(minute) & 0xFFFF));
        }
        if (pending_ms > 0) {
            emit(pending_ms, pending_class);
            pending_ms = 0;
            continue;
        }
        const double per_beat = dt / 3600.0;
        if (rnd.chance(s.ve_per_hour * per_beat)) {
            const double early = ms * rnd.uniform(0.55, 0.7);
            emit(early, BeatClass::Ve);
            if (made < s.beats && rnd.chance(s.couplet_share)) {
                emit(ms * rnd.uniform(0.6, 0.75), BeatClass::Ve);
            }
            pending_ms = 2 * ms - early;  // the next sinus beat comes on time
            pending_class = BeatClass::Normal;
        } else if (rnd.chance(s.sve_per_hour * per_beat)) {
            const double early = ms * rnd.uniform(0.65, 0.8);
            emit(early, BeatClass::Sve);
            pending_ms = ms * rnd.uniform(1.0, 1.12);
            pending_class = BeatClass::Normal;
        } else if (rnd.chance(s.artifacts_per_hour * per_beat)) {
            const double part = ms * rnd.uniform(0.15, 0.5);
            emit(part, BeatClass::Artifact);
            pending_ms = ms - part;
            pending_class = BeatClass::Normal;
        } else {
            emit(ms, BeatClass::Normal);
        }
    }
    return words;
}

}  // namespace rr::tools
