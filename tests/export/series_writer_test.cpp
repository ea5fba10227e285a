#include "export/series_writer.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <span>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "export/csv_writer.h"
#include "export/interval_text.h"
#include "tests/support/recordings.h"

namespace rr::series {
namespace {

using csv::ErrorKind;
using csv::ExportOptions;
using csv::ExportResult;
using csv::interval_text;
using csv::write_csv;
using recording::Recording;

using Beat = rr::testing::TableBeat;
using rr::testing::recording_of;

struct Written {
    ExportResult result;
    std::string bytes;
};

Written rr_of(const Recording& rec) {
    std::ostringstream out;
    Written w;
    w.result = write_rr_series(out, rec);
    w.bytes = out.str();
    return w;
}

Written time_rr_of(const Recording& rec, ExportOptions options = {}) {
    std::ostringstream out;
    Written w;
    w.result = write_time_rr_series(out, rec, options);
    w.bytes = out.str();
    return w;
}

float bits(std::uint32_t b) {
    return std::bit_cast<float>(b);
}

TEST(SecondsText, MovesThePointThreePlacesWithoutRounding) {
    const std::pair<const char*, const char*> cases[] = {
        {"0.0000", "0.0000000"},    {"1.0000", "0.0010000"},
        {"12.3456", "0.0123456"},   {"781.2500", "0.7812500"},
        {"1234.5678", "1.2345678"}, {"511000.0000", "511.0000000"},
        {"-0.0001", "-0.0000001"},  {"-1996.0938", "-1.9960938"},
        {"+INF", "+INF"},           {"-INF", "-INF"},
        {"+NAN", "+NAN"},           {"-NAN", "-NAN"},
    };
    for (const auto& [ms, s] : cases) {
        EXPECT_EQ(seconds_text(ms), s) << ms;
    }
}

TEST(SeriesWriter, WritesEveryBeatAsPlainLines) {
    // Interval 0 and the artifact keep their lines: nothing is "cleaned".
    const auto rec = recording_of(7.8125f, {{100, 0}, {0, 7}, {511, 5}, {1, 2}});
    const Written rr = rr_of(*rec);
    ASSERT_TRUE(rr.result);
    EXPECT_EQ(rr.bytes, "781.2500\n0.0000\n3992.1875\n7.8125\n");

    const Written t = time_rr_of(*rec);
    ASSERT_TRUE(t.result);
    EXPECT_EQ(t.bytes,
              "0.7812500\t781.2500\tN\n"
              "0.7812500\t0.0000\tA\n"
              "4.7734375\t3992.1875\tB\n"
              "4.7812500\t7.8125\tV\n");

    const Written full = time_rr_of(*rec, {1, 1});
    EXPECT_EQ(full.bytes,
              "0.7812500\t781.2500\tNORMAL\n"
              "0.7812500\t0.0000\tARTIFACT\n"
              "4.7734375\t3992.1875\tNON_BEAT\n"
              "4.7812500\t7.8125\tVE\n");
}

TEST(SeriesWriter, OnlyTheBeatTableIsWrittenWhateverBeatCountClaims) {
    // A Recording filled by hand may claim more beats than the table holds: as in the CSV,
    // the table ends first, and nothing past it is read.
    auto rec = recording_of(1.0f, {{1, 0}});
    rec->beats.beat_count = recording::MAX_BEATS + 1;
    const auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
    EXPECT_EQ(lines(rr_of(*rec).bytes), recording::MAX_BEATS);
    EXPECT_EQ(lines(time_rr_of(*rec).bytes), recording::MAX_BEATS);
    rec->beats.beat_count = -1;
    EXPECT_EQ(rr_of(*rec).bytes, "");
    EXPECT_EQ(time_rr_of(*rec).bytes, "");
}

TEST(SeriesWriter, OptionsOtherThanFullNamesChangeNothing) {
    const auto rec = recording_of(7.8125f, {{100, 4}, {90, 6}});
    const std::string initials = time_rr_of(*rec, {0, 1}).bytes;
    EXPECT_EQ(initials, "0.7812500\t781.2500\tS\n1.4843750\t703.1250\tK\n");
    EXPECT_EQ(time_rr_of(*rec, {2, 1}).bytes, initials);  // only 1 selects full names
    EXPECT_EQ(time_rr_of(*rec, {0, 0}).bytes, initials);  // there is no patient section
    EXPECT_EQ(time_rr_of(*rec, {-1, 7}).bytes, initials);
}

TEST(SeriesWriter, RoundsHalfToEvenOnTheExactValueLikeTheCsv) {
    // 3.90625 ms per unit: 1 unit is 3.90625 (to 3.9062), 3 units 11.71875 (to 11.7188);
    // the time after both is 15.625 ms exactly.
    const auto rec = recording_of(3.90625f, {{1, 0}, {3, 0}, {511, 0}});
    EXPECT_EQ(rr_of(*rec).bytes, "3.9062\n11.7188\n1996.0938\n");
    EXPECT_EQ(time_rr_of(*rec).bytes,
              "0.0039062\t3.9062\tN\n"
              "0.0156250\t11.7188\tN\n"
              "2.0117188\t1996.0938\tN\n");  // 515 units: 2011.71875 ms, to 2011.7188
}

TEST(SeriesWriter, SignsZerosInfinitiesAndNansFollowTheIntervalText) {
    const auto negative = recording_of(-7.8125f, {{0, 0}, {100, 0}});
    EXPECT_EQ(rr_of(*negative).bytes, "0.0000\n-781.2500\n");
    EXPECT_EQ(time_rr_of(*negative).bytes, "0.0000000\t0.0000\tN\n-0.7812500\t-781.2500\tN\n");

    // -1/65536 ms per unit: a time of -0.00004578 ms rounds to zero and loses its sign;
    // -0.00006104 ms rounds to -0.0001.
    const auto tiny = recording_of(-0x1p-16f, {{1, 0}, {1, 0}, {1, 0}, {1, 0}});
    EXPECT_EQ(time_rr_of(*tiny).bytes,
              "0.0000000\t0.0000\tN\n0.0000000\t0.0000\tN\n0.0000000\t0.0000\tN\n"
              "-0.0000001\t0.0000\tN\n");

    const auto infinite = recording_of(bits(0x7F800000), {{100, 0}, {3, 1}});
    EXPECT_EQ(rr_of(*infinite).bytes, "+INF\n+INF\n");
    EXPECT_EQ(time_rr_of(*infinite).bytes, "+INF\t+INF\tN\n+INF\t+INF\tO\n");

    const auto quiet_nan = recording_of(bits(0xFFC00000), {{0, 0}, {5, 0}});
    EXPECT_EQ(rr_of(*quiet_nan).bytes, "-NAN\n-NAN\n");
    EXPECT_EQ(time_rr_of(*quiet_nan).bytes, "-NAN\t-NAN\tN\n-NAN\t-NAN\tN\n");

    // Large calibrations keep every digit: 511 units of 1e6 ms.
    const auto large = recording_of(1.0e6f, {{511, 0}, {511, 0}});
    EXPECT_EQ(time_rr_of(*large).bytes,
              "511000.0000000\t511000000.0000\tN\n1022000.0000000\t511000000.0000\tN\n");
}

TEST(SeriesWriter, InvalidOperationsStopBeforeTheBeatsLine) {
    struct Case {
        const char* name;
        std::uint32_t unit_bits;
        std::vector<Beat> beats;
        const char* rr;
        const char* time_rr;
    };
    const Case cases[] = {
        {"signalling NaN fails at the first beat", 0x7FA00000, {{100, 0}, {5, 0}}, "", ""},
        {"negative signalling NaN", 0xFF800001, {{1, 0}}, "", ""},
        {"infinity times an interval of 0",
         0x7F800000,
         {{100, 0}, {0, 0}, {7, 0}},
         "+INF\n",
         "+INF\t+INF\tN\n"},
        {"infinity and a first interval of 0", 0xFF800000, {{0, 0}, {7, 0}}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rec = recording_of(bits(c.unit_bits), c.beats);
        const Written rr = rr_of(*rec);
        EXPECT_EQ(rr.result.kind, ErrorKind::InvalidOperation);
        EXPECT_EQ(rr.bytes, c.rr);
        const Written t = time_rr_of(*rec);
        EXPECT_EQ(t.result.kind, ErrorKind::InvalidOperation);
        EXPECT_EQ(t.bytes, c.time_rr);
    }
}

TEST(SeriesWriter, IntervalsAreTheCsvTextsWithoutPadding) {
    // Every interval value under calibrations with awkward binary expansions.
    for (const float unit : {7.8125f, 3.90625f, 4.0f, 0.1f, 1.0f / 3.0f, 1e-7f, 123456.79f}) {
        SCOPED_TRACE(unit);
        auto rec = recording_of(unit, {});
        for (int i = 0; i < 512; ++i) {
            rec->beats.rr_interval[static_cast<std::size_t>(i)] = i;
            rec->beats.beat_class[static_cast<std::size_t>(i)] = i % 8;
        }
        rec->beats.beat_count = 512;
        std::ostringstream csv;
        ASSERT_TRUE(write_csv(csv, *rec, {0, 0}));
        std::istringstream rows(csv.str());
        std::string expected;
        for (std::string row; std::getline(rows, row);) {
            const std::string text = row.substr(0, row.find(','));
            expected += text.substr(text.find_first_not_of(' ')) + "\n";
        }
        EXPECT_EQ(rr_of(*rec).bytes, expected);
    }
}

// A Recording filled by hand may hold intervals wider than the file's 9 bits. All three
// outputs take the bits the file would have stored, so they still agree beat for beat
// (the CSV once wrote 4687.5000 where the series wrote 687.5000).
TEST(SeriesWriter, AllThreeOutputsTakeTheStoredNineBitsOfEveryInterval) {
    const std::vector<Beat> beats{{600, 0},   {512, 1},  {-1, 2}, {100, 3},
                                  {70000, 4}, {-512, 5}, {511, 6}};
    const auto rec = recording_of(7.8125f, beats);
    std::ostringstream csv;
    ASSERT_TRUE(write_csv(csv, *rec, {0, 0}));
    const Written rr = rr_of(*rec);
    const Written time_rr = time_rr_of(*rec);
    ASSERT_TRUE(rr.result);
    ASSERT_TRUE(time_rr.result);

    std::istringstream csv_rows(csv.str());
    std::istringstream rr_lines(rr.bytes);
    std::istringstream time_lines(time_rr.bytes);
    for (const auto& [interval, cls] : beats) {
        SCOPED_TRACE(interval);
        const std::string expected = interval_text((interval & 0x1FF) * 7.8125);
        std::string row, line, time_line;
        ASSERT_TRUE(std::getline(csv_rows, row));
        ASSERT_TRUE(std::getline(rr_lines, line));
        ASSERT_TRUE(std::getline(time_lines, time_line));
        const std::string cell = row.substr(0, row.find(','));
        EXPECT_EQ(cell.substr(cell.find_first_not_of(' ')), expected);
        EXPECT_EQ(line, expected);
        const auto tab = time_line.find('\t');
        EXPECT_EQ(time_line.substr(tab + 1, time_line.find('\t', tab + 1) - tab - 1), expected);
    }
}

TEST(SeriesWriter, TimeIsTheIntervalTextOfTheSumInSeconds) {
    // The time column of each beat against the general rule, under calibrations whose
    // products are whole ten-thousandths, exact halves or quarters of one, or neither.
    const float units[] = {7.8125f, 3.90625f, 1.953125f, 0.9765625f, 4.0f, 1.0f, -7.8125f,
                           -3.90625f, 0.1f, 1.0f / 3.0f, 1e6f, 3e-7f, 2.5e-5f, 1.5e-4f, 123456.79f,
                           0x1p-16f, -0x1p-16f,
                           // Where the exact integer time gives way to the general rule:
                           // times past 64 bits, and rounding shifts past 100 bits.
                           3e38f, -1e20f, 1e15f, 1e-30f, 0x1p-149f, 1e-38f};
    for (const float unit : units) {
        SCOPED_TRACE(unit);
        auto rec = recording_of(unit, {});
        std::int64_t sum = 0;
        std::string expected;
        for (int i = 0; i < 3000; ++i) {
            const int interval = (i * 37 + i / 7) % 512;
            rec->beats.rr_interval[static_cast<std::size_t>(i)] = interval;
            sum += interval;
            const double ms = static_cast<double>(sum) * unit;
            expected += seconds_text(interval_text(ms)) + "\t" +
                        interval_text(static_cast<double>(interval) * unit) + "\tN\n";
        }
        rec->beats.beat_count = 3000;
        const Written t = time_rr_of(*rec);
        ASSERT_TRUE(t.result);
        EXPECT_EQ(t.bytes, expected);
    }
}

TEST(SeriesWriter, TimeOfAFullTableIsExact) {
    // 200000 beats of 511 units: a float or running double sum would drift; the integer sum
    // times the calibration is exact (102200000 * 7.8125 = 798437500 ms).
    auto rec = recording_of(7.8125f, {});
    rec->beats.beat_count = recording::MAX_BEATS;
    rec->beats.rr_interval.fill(511);
    const Written t = time_rr_of(*rec);
    ASSERT_TRUE(t.result);
    const std::string last = "798437.5000000\t3992.1875\tN\n";
    ASSERT_GE(t.bytes.size(), last.size());
    EXPECT_EQ(t.bytes.substr(t.bytes.size() - last.size()), last);
    EXPECT_EQ(std::count(t.bytes.begin(), t.bytes.end(), '\n'), recording::MAX_BEATS);
}

TEST(SeriesWriter, TimeKeepsItsTextWhereTheSumOutgrowsTheExactInteger) {
    // Large calibrations that are powers of two: the time in whole ten-millionths of a
    // second grows past eight digits of whole seconds, then past 64 bits, and goes on by
    // the general rule. Runs of a few beats, as a streamed recording may come, and long
    // runs: the switch may fall inside a run or between two.
    struct Case {
        float unit;
        std::size_t beats;
        std::size_t run;
    };
    const Case cases[] = {
        {0x1p20f, 2000, 3},   {0x1p20f, 2000, 4096},   {-0x1p20f, 2000, 5},
        {0x1p25f, 120000, 7}, {0x1p25f, 120000, 4096}, {0x1p13f, 3000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.unit << " ms per unit, runs of " << c.run);
        const auto rec = recording_of(c.unit, {});
        std::ostringstream out;
        const auto rows = time_rr_row_writer(out, *rec, {});
        std::string expected;
        std::int64_t sum = 0;
        std::vector<std::int32_t> rr;
        std::vector<std::int32_t> cls;
        for (std::size_t i = 0; i < c.beats; ++i) {
            const auto interval = static_cast<std::int32_t>(511 - (i * 7) % 40);
            rr.push_back(interval);
            cls.push_back(0);
            sum += interval;
            // Exact in a double: the calibration is a power of two.
            expected += seconds_text(interval_text(static_cast<double>(sum) * c.unit)) + "\t" +
                        interval_text(static_cast<double>(interval) * c.unit) + "\tN\n";
            if (rr.size() == c.run || i + 1 == c.beats) {
                ASSERT_TRUE(rows->add({rr, cls}));
                rr.clear();
                cls.clear();
            }
        }
        rows->finish();
        EXPECT_EQ(out.str(), expected);
    }
}

// Counts the lines that reach it and keeps only the last few bytes: a long output without
// holding it.
class TailSink final : public std::streambuf {
public:
    std::size_t lines = 0;
    std::string tail;

protected:
    int_type overflow(int_type ch) override {
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            const char c = traits_type::to_char_type(ch);
            xsputn(&c, 1);
        }
        return traits_type::not_eof(ch);
    }
    std::streamsize xsputn(const char* p, std::streamsize n) override {
        const std::string_view bytes(p, static_cast<std::size_t>(n));
        lines += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        tail.append(bytes);
        if (tail.size() > 256) {
            tail.erase(0, tail.size() - 256);
        }
        return n;
    }
};

TEST(SeriesWriter, TimeStaysExactPastTwoToTheTwentyNineUnits) {
    // 1,200,000 beats, run by run as a streamed recording comes: 1,199,999 of 511 units and
    // one of 310, 613199799 units in all, at 7.99999952316284 ms per unit (mantissa all
    // ones). The exact time is 4905598099.603550434... ms, 4905598.0996036 s to seven
    // decimals; the double product of the sum, 4905598099.6035499..., would give ...035.
    const float unit = bits(0x40FFFFFFu);
    constexpr std::size_t kBeats = 1200000;
    constexpr std::int64_t kUnits = 613199799;
    ASSERT_GT(kUnits, std::int64_t{1} << 29);
    ASSERT_EQ(seconds_text(interval_text(static_cast<double>(kUnits) * unit)), "4905598.0996035");

    auto rec = recording_of(unit, {});
    TailSink sink;
    std::ostream out(&sink);
    const auto rows = time_rr_row_writer(out, *rec, {});
    std::vector<std::int32_t> rr(4096, 511);
    const std::vector<std::int32_t> cls(4096, 0);
    for (std::size_t done = 0; done < kBeats;) {
        const std::size_t n = std::min(rr.size(), kBeats - done);
        if (done + n == kBeats) {
            rr[n - 1] = 310;
        }
        ASSERT_TRUE(rows->add({std::span(rr).first(n), std::span(cls).first(n)}));
        done += n;
    }
    rows->finish();
    EXPECT_EQ(sink.lines, kBeats);
    const std::string last = "\n4905598.0996036\t" + interval_text(310.0 * unit) + "\tN\n";
    EXPECT_TRUE(sink.tail.ends_with(last)) << sink.tail;
}

}  // namespace
}  // namespace rr::series
