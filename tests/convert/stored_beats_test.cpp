// Every beat of a file as stored, for the tachogram of a whole recording: past MAX_BEATS,
// the same intervals and classes as the beat table where both hold them, the same warnings
// as a read, and a failure only where the file cannot be read.

#include "convert/stored_beats.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/recording_storage.h"
#include "recording/beat_class.h"
#include "tests/support/temp_dir.h"
#include "tools/hrv_builder.h"

namespace rr::convert {
namespace {

using testing::TempDir;
using testing::write_file;
using tools::beat_word;
using tools::HrvContent;

// `n` beats through every interval and class.
HrvContent cycling(int n) {
    HrvContent c;
    for (int i = 0; i < n; ++i) {
        c.words.push_back(beat_word(i % 512, i % 8));
    }
    c.patient[16] = "10:15";
    return c;
}

TEST(StoredBeats, EveryBeatPastTheTableAsTheTableHoldsItsFirst) {
    TempDir dir;
    const auto path = dir / "long.hrv";
    const int n = static_cast<int>(recording::MAX_BEATS) + 1234;
    write_file(path, tools::hrv_bytes(cycling(n)));
    const StoredBeats b = read_stored_beats(path);
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(b.read.beats, n);
    ASSERT_EQ(b.interval.size(), static_cast<std::size_t>(n));
    ASSERT_EQ(b.code.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(b.interval.back(), (n - 1) % 512);
    EXPECT_EQ(b.code.back(), (n - 1) % 8);
    EXPECT_EQ(b.st_tim, "10:15");
    EXPECT_EQ(b.header.ms_per_rr_unit, 7.8125f);

    auto rec = make_recording();
    const ReadResult r = read(path, *rec);
    ASSERT_TRUE(r.result);
    EXPECT_EQ(b.read.input, r.input);
    for (std::size_t i = 0; i < static_cast<std::size_t>(recording::MAX_BEATS); ++i) {
        ASSERT_EQ(b.interval[i], recording::stored_interval(rec->beats.rr_interval[i])) << i;
        ASSERT_EQ(b.code[i],
                  static_cast<int>(recording::beat_class_info(rec->beats.beat_class[i]).code))
            << i;
    }
}

TEST(StoredBeats, KeepsTheBeatsBeforeDamageWithTheWarningsOfARead) {
    HrvContent no_end = cycling(20);
    no_end.end_mark = false;
    no_end.patient_block = false;
    no_end.patient_info_offset = 1 << 30;
    TempDir dir;
    const auto path = dir / "f.hrv";
    for (const std::string& bytes : {tools::hrv_bytes(no_end), std::string()}) {
        write_file(path, bytes);
        const StoredBeats b = read_stored_beats(path);
        auto rec = make_recording();
        const ReadResult r = read(path, *rec);
        ASSERT_TRUE(b.ok());
        EXPECT_EQ(b.read.warnings, r.warnings);
        EXPECT_EQ(b.read.beats, r.beats);
        EXPECT_EQ(b.interval.size(), static_cast<std::size_t>(r.beats));
    }
}

TEST(StoredBeats, FailsOnlyWhereTheFileCannotBeRead) {
    TempDir dir;
    EXPECT_EQ(read_stored_beats(dir.path()).read.result.problem, Problem::InputNotRegular);
    const StoredBeats missing = read_stored_beats(dir / "missing.hrv");
    EXPECT_EQ(missing.read.result.problem, Problem::CannotOpenInput);
    EXPECT_TRUE(missing.interval.empty());
}

}  // namespace
}  // namespace rr::convert
