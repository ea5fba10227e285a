// The synthetic rhythm: exactly the beats asked for, ectopic beats and artifacts shaped as
// the heart and the recorder make them, and markers that carry the minute they fall in.

#include "tools/rhythm_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "recording/beat_class.h"
#include "tests/tools/error_of.h"

namespace rr::testing {
namespace {

using recording::BeatClass;
using tools::RhythmParameters;
using tools::synthesise_rhythm;

constexpr float kUnit = 7.8125f;

struct Beat {
    int interval;
    BeatClass cls;
};

// The beats of a stream, markers left out; marker records are FFFF, then two words.
std::vector<Beat> beats_of(const std::vector<std::uint16_t>& words) {
    std::vector<Beat> beats;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == 0xFFFF) {
            i += 2;
            continue;
        }
        beats.push_back({words[i] & 0x1FF, static_cast<BeatClass>(words[i] >> 13)});
    }
    return beats;
}

TEST(RhythmModel, MakesExactlyTheBeatsAskedFor) {
    // Every beat ventricular and every one in a pair: the pair and the pause after it must
    // not run past the count, whichever beat the count ends on.
    RhythmParameters p;
    p.ve_per_hour = 1e9;
    p.couplet_share = 1;
    p.markers_per_hour = 3600;
    for (const long n : {1L, 2L, 3L, 4L, 5L, 100L, 1001L}) {
        p.beats = n;
        EXPECT_EQ(beats_of(synthesise_rhythm(p, kUnit)).size(), static_cast<std::size_t>(n)) << n;
    }
    p.beats = 0;
    EXPECT_TRUE(synthesise_rhythm(p, kUnit).empty());
}

TEST(RhythmModel, NeedsAUsableUnit) {
    RhythmParameters p;
    p.beats = 10;
    for (const float unit : {0.0f, 0.01f, -7.8125f, 1000.0f, NAN, INFINITY}) {
        EXPECT_EQ(error_of([&] { synthesise_rhythm(p, unit); }),
                  "synthesised beats need a ms_per_rr_unit between 0.01 and 1000")
            << unit;
    }
    for (const float unit : {0.0101f, 3.90625f, 999.0f}) {
        EXPECT_EQ(beats_of(synthesise_rhythm(p, unit)).size(), 10u) << unit;
    }
}

// A steady rhythm (no breathing swing, no wandering) so that the beats around an ectopic
// one can be set against the sinus interval just before it.
RhythmParameters steady() {
    RhythmParameters p;
    p.beats = 30000;
    p.start_hour = 12;
    p.rsa_ms = 0;
    p.activity_bpm = 0;
    return p;
}

// The beats of class `cls` that come between two sinus beats (and after a sinus interval,
// not after the pause that follows another ectopic beat), each set against the sinus
// interval before it.
struct Around {
    int count = 0;
    double latest = 0;     // the largest share of the sinus interval such a beat took
    double mean_pair = 0;  // the beat and the one after it, in sinus intervals, on average
};

Around around(const std::vector<Beat>& beats, BeatClass cls) {
    Around a;
    double pairs = 0;
    for (std::size_t i = 2; i + 1 < beats.size(); ++i) {
        if (beats[i].cls != cls || beats[i - 2].cls != BeatClass::Normal ||
            beats[i - 1].cls != BeatClass::Normal || beats[i + 1].cls != BeatClass::Normal) {
            continue;
        }
        const double sinus = beats[i - 1].interval;
        ++a.count;
        a.latest = std::max(a.latest, beats[i].interval / sinus);
        pairs += (beats[i].interval + beats[i + 1].interval) / sinus;
    }
    a.mean_pair = pairs / a.count;
    return a;
}

TEST(RhythmModel, VentricularBeatsComeEarlyWithAFullCompensatoryPause) {
    RhythmParameters p = steady();
    p.ve_per_hour = 200;
    const Around a = around(beats_of(synthesise_rhythm(p, kUnit)), BeatClass::Ve);
    EXPECT_GT(a.count, 500);
    EXPECT_LT(a.latest, 0.75);
    EXPECT_NEAR(a.mean_pair, 2.0, 0.02);  // the next sinus beat comes on time
}

TEST(RhythmModel, SupraventricularBeatsComeEarlyAndResetTheRhythm) {
    RhythmParameters p = steady();
    p.sve_per_hour = 200;
    const Around a = around(beats_of(synthesise_rhythm(p, kUnit)), BeatClass::Sve);
    EXPECT_GT(a.count, 500);
    EXPECT_LT(a.latest, 0.85);
    // Early by 20-35 %, then a sinus interval from the ectopic beat (up to 12 % longer):
    // short of two sinus intervals, as the sinus node was reset.
    EXPECT_NEAR(a.mean_pair, 0.725 + 1.06, 0.03);
}

TEST(RhythmModel, AnArtifactSplitsOneInterval) {
    RhythmParameters p = steady();
    p.artifacts_per_hour = 200;
    const Around a = around(beats_of(synthesise_rhythm(p, kUnit)), BeatClass::Artifact);
    EXPECT_GT(a.count, 500);
    EXPECT_LT(a.latest, 0.55);
    EXPECT_NEAR(a.mean_pair, 1.0, 0.02);
}

TEST(RhythmModel, MarkersCarryTheMinuteTheyFallIn) {
    RhythmParameters p;
    p.beats = 20000;  // about four and a half hours
    p.markers_per_hour = 30;
    const std::vector<std::uint16_t> words = synthesise_rhythm(p, kUnit);
    double seconds = 0;
    int markers = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] != 0xFFFF) {
            seconds += (words[i] & 0x1FF) * double{kUnit} / 1000.0;
            continue;
        }
        ASSERT_LT(i + 2, words.size());
        EXPECT_EQ(words[i + 1], 0x0001);
        EXPECT_EQ(words[i + 2], static_cast<std::uint16_t>(seconds / 60.0)) << "at " << seconds;
        ++markers;
        i += 2;
    }
    EXPECT_GT(markers, 80);
    EXPECT_LT(markers, 200);
}

}  // namespace
}  // namespace rr::testing
