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

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A sinus rhythm whose mean rate follows the time of day, wanders with activity and swings
// with breathing (respiratory sinus arrhythmia, stronger at night) and with the slow
// ~0.1 Hz blood-pressure waves. Ventricular ectopic beats come early and are followed by a
// full compensatory pause; supraventricular ones come early and reset the rhythm.
// Artifacts are noise taken for a beat: they split one interval in two.
//
// The random numbers are drawn in a fixed order, beat after beat, so that a description
// always gives the same file: the steps below must keep that order.
class Rhythm {
public:
    Rhythm(const RhythmParameters& s, double ms_per_rr_unit)
        : s_(s),
          unit_(ms_per_rr_unit),
          night_(s.night_heart_rate.value_or(s.heart_rate - 14)),
          rnd_(s.seed) {
        resp_phase_ = rnd_.uniform(0, kTwoPi);
        mayer_phase_ = rnd_.uniform(0, kTwoPi);
    }

    std::vector<std::uint16_t> run() {
        while (made_ < s_.beats) {
            const double minute = t_ / 60.0;
            const double ms = sinus_interval(minute);
            const double dt = ms / 1000.0;
            drift(dt);
            if (s_.markers_per_hour > 0 && rnd_.chance(s_.markers_per_hour * dt / 3600.0)) {
                mark(minute);
            }
            if (pending_ms_ > 0) {
                // The sinus beat after an ectopic beat or an artifact.
                emit(pending_ms_, BeatClass::Normal);
                pending_ms_ = 0;
                continue;
            }
            beat(ms, dt / 3600.0);
        }
        return std::move(words_);
    }

private:
    // The interval the sinus node would give now, in ms.
    double sinus_interval(double minute) {
        const double hour = std::fmod(s_.start_hour + t_ / 3600.0, 24.0);
        const double day = 0.5 - 0.5 * std::cos(kTwoPi * (hour - 4.0) / 24.0);  // low at 04:00
        const double rate = std::clamp(
            night_ + (s_.heart_rate - night_) * day + wander_ + exercise_bpm(minute), 30.0, 200.0);
        const double base = 60000.0 / rate;
        // Breathing swing shrinks as the rate rises.
        const double rsa = s_.rsa_ms * (1.4 - 0.8 * day) * std::clamp(80.0 / rate, 0.3, 1.5);
        const double ms = base + rsa * std::sin(resp_phase_) +
                          0.5 * s_.rsa_ms * std::sin(mayer_phase_) + 5.0 * rnd_.normal();
        return std::max(ms, 250.0);
    }

    // What the bout of effort adds to the rate: it rises over a third of the bout, holds,
    // then recovers exponentially.
    double exercise_bpm(double minute) const {
        if (!(s_.exercise_at_min >= 0 && s_.exercise_min > 0 && minute >= s_.exercise_at_min)) {
            return 0;
        }
        const double into = minute - s_.exercise_at_min;
        const double rise = s_.exercise_min / 3;
        if (into < s_.exercise_min) {
            return s_.exercise_bpm * std::min(1.0, into / rise);
        }
        return s_.exercise_bpm * std::exp(-(into - s_.exercise_min) / 2.0);
    }

    // Breathing and the blood-pressure waves move on by dt seconds, the breathing rate
    // and the activity wander a little.
    void drift(double dt) {
        resp_phase_ += kTwoPi * resp_hz_ * dt;
        mayer_phase_ += kTwoPi * 0.1 * dt;
        resp_hz_ = std::clamp(resp_hz_ + 0.002 * rnd_.normal(), 0.15, 0.4);
        wander_ +=
            -wander_ * dt / 300.0 + s_.activity_bpm * std::sqrt(2.0 * dt / 300.0) * rnd_.normal();
    }

    // A patient-event marker: the minute of the recording, no beat.
    void mark(double minute) {
        words_.push_back(0xFFFF);
        words_.push_back(0x0001);
        words_.push_back(static_cast<std::uint16_t>(static_cast<long>(minute) & 0xFFFF));
    }

    // The next beat where the sinus interval would be `ms`: an ectopic beat, an artifact
    // or a sinus beat, each at its rate per hour (`hours`: the interval in hours).
    void beat(double ms, double hours) {
        if (rnd_.chance(s_.ve_per_hour * hours)) {
            const double early = ms * rnd_.uniform(0.55, 0.7);
            emit(early, BeatClass::Ve);
            if (made_ < s_.beats && rnd_.chance(s_.couplet_share)) {
                emit(ms * rnd_.uniform(0.6, 0.75), BeatClass::Ve);
            }
            pending_ms_ = 2 * ms - early;  // the next sinus beat comes on time
        } else if (rnd_.chance(s_.sve_per_hour * hours)) {
            const double early = ms * rnd_.uniform(0.65, 0.8);
            emit(early, BeatClass::Sve);
            pending_ms_ = ms * rnd_.uniform(1.0, 1.12);
        } else if (rnd_.chance(s_.artifacts_per_hour * hours)) {
            const double part = ms * rnd_.uniform(0.15, 0.5);
            emit(part, BeatClass::Artifact);
            pending_ms_ = ms - part;
        } else {
            emit(ms, BeatClass::Normal);
        }
    }

    // A beat word with the interval rounded to the file's resolution; the clock moves on
    // by the interval as written.
    void emit(double ms, BeatClass cls) {
        const long ticks = std::lround(ms / unit_);
        const int interval = static_cast<int>(std::clamp(ticks, 1L, 511L));
        words_.push_back(beat_word(interval, code(cls)));
        t_ += interval * unit_ / 1000.0;
        ++made_;
    }

    const RhythmParameters& s_;
    double unit_;  // ms per step of the interval's count
    double night_;
    Random rnd_;
    std::vector<std::uint16_t> words_;
    double t_ = 0;  // seconds since the start
    double wander_ = 0;
    double resp_phase_ = 0;
    double mayer_phase_ = 0;
    double resp_hz_ = 0.25;
    double pending_ms_ = 0;  // the interval after an ectopic beat or an artifact
    long made_ = 0;
};

}  // namespace

std::vector<std::uint16_t> synthesise_rhythm(const RhythmParameters& p, float ms_per_rr_unit) {
    const double unit = ms_per_rr_unit;
    if (!(unit > 0.01 && unit < 1000)) {
        throw std::runtime_error("synthesised beats need a ms_per_rr_unit between 0.01 and 1000");
    }
    return Rhythm(p, unit).run();
}

}  // namespace rr::tools
