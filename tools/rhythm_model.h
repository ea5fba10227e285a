#pragma once

// A synthetic Holter rhythm for the sample recordings: a sinus rhythm that follows the time
// of day, with ectopic beats, artifacts and patient-event markers at the rates asked for.
// The same parameters give the same beat words on every compiler and library.

#include <cstdint>
#include <optional>
#include <vector>

namespace rr::tools {

struct RhythmParameters {
    long beats = 0;  // how many beats to make (marker records come on top)
    std::uint64_t seed = 1;
    double start_hour = 9.0;                 // the time of day of the first beat, in hours
    double heart_rate = 72;                  // the daytime mean, per minute
    std::optional<double> night_heart_rate;  // the mean at 04:00; heart_rate - 14 if not set
    double activity_bpm = 4;                 // how far activity makes the rate wander
    double rsa_ms = 25;                      // the swing of the interval with breathing
    double ve_per_hour = 0;
    double sve_per_hour = 0;
    double artifacts_per_hour = 0;
    double markers_per_hour = 0;
    double couplet_share = 0;     // the share of ventricular ectopic beats that come in pairs
    double exercise_at_min = -1;  // when a bout of effort starts (negative: none)
    double exercise_min = 0;      // how long it lasts
    double exercise_bpm = 0;      // how much it adds to the rate
};

/// The beat stream of the rhythm, in units of ms_per_rr_unit (which must lie between 0.01
/// and 1000; std::runtime_error otherwise).
std::vector<std::uint16_t> synthesise_rhythm(const RhythmParameters& p, float ms_per_rr_unit);

}  // namespace rr::tools
