#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rr::display {

/// The time of day at which a recording started, from its patient record's start time
/// (st_tim, the field's text up to its first NUL): seconds since midnight for "H:MM",
/// "HH:MM" or "HH:MM:SS" on a 24-hour clock (spaces around it allowed, as a fixed-width
/// field may be padded), nothing for anything else: an empty field, a date, "9.30", "25:00",
/// "9:30 pm". Nothing is guessed: a start time read wrongly would put every beat at the wrong
/// hour of the patient's day.
std::optional<std::int32_t> start_time_of_day(std::string_view st_tim);

}  // namespace rr::display
