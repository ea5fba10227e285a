// The recording's start time of day from the patient record's st_tim text.

#include "display/clock_time.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "recording/recording.h"

namespace rr::display {
namespace {

struct ClockCase {
    std::string_view text;
    std::optional<std::int32_t> seconds;
};

constexpr std::int32_t hms(int h, int m, int s) {
    return (h * 60 + m) * 60 + s;
}

TEST(StartTimeOfDay, ByTable) {
    const ClockCase cases[] = {
        {"9:05", hms(9, 5, 0)},
        {"09:05", hms(9, 5, 0)},
        {"23:59:59", hms(23, 59, 59)},
        {"0:00", 0},
        {"00:00:00", 0},
        {"14:30:07", hms(14, 30, 7)},
        {"  8:15  ", hms(8, 15, 0)},  // a padded field
        {"1:02:03", hms(1, 2, 3)},    // H:MM:SS reads too
        // Not a time of day on a 24-hour clock.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"24:00", std::nullopt},
        {"12:60", std::nullopt},
        {"12:30:60", std::nullopt},
        {"9:5", std::nullopt},
        {"123:00", std::nullopt},
        {"12:345", std::nullopt},
        {"12:30:5", std::nullopt},
        {"12:30:", std::nullopt},
        {":30", std::nullopt},
        {"9.30", std::nullopt},
        {"9:30 pm", std::nullopt},
        {"9:30am", std::nullopt},
        {"2024/01/02", std::nullopt},
        {"x9:30", std::nullopt},
        {"-1:30", std::nullopt},
        {"+9:30", std::nullopt},
        {"9 :30", std::nullopt},
        {"12:30:45:00", std::nullopt},
        {"\x82\x50\x82\x51:30", std::nullopt},  // full-width digits in code page 932
    };
    for (const ClockCase& c : cases) {
        EXPECT_EQ(start_time_of_day(c.text), c.seconds) << '"' << c.text << '"';
    }
}

TEST(StartTimeOfDay, ReadsTheFieldAsTheRecordingKeepsIt) {
    // The field's text ends at its first NUL; what follows it is not part of the time.
    constexpr char field[] = {'7', ':', '4', '5', '\0', '9', '9', '\0'};
    EXPECT_EQ(start_time_of_day(recording::field_text(field)), hms(7, 45, 0));
}

}  // namespace
}  // namespace rr::display
