#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace rr::recording {

/// The class of one beat, as the 3 high bits of its beat word carry it.
enum class BeatClass : std::int32_t {
    Normal = 0,
    Other = 1,
    Ve = 2,
    Unclassified = 3,
    Sve = 4,
    NonBeat = 5,
    Unknown = 6,
    Artifact = 7,
};

struct BeatClassInfo {
    BeatClass code;
    std::string_view full_name;
    std::string_view initial;
};

// The initials are not all first letters: NON_BEAT is "B" and UNKNOWN is "K",
// so that no two classes share one.
inline constexpr std::array<BeatClassInfo, 8> kBeatClasses{{
    /* 0 */ {BeatClass::Normal, "NORMAL", "N"},
    /* 1 */ {BeatClass::Other, "OTHER", "O"},
    /* 2 */ {BeatClass::Ve, "VE", "V"},
    /* 3 */ {BeatClass::Unclassified, "UNCLASSIFIED", "U"},
    /* 4 */ {BeatClass::Sve, "SVE", "S"},
    /* 5 */ {BeatClass::NonBeat, "NON_BEAT", "B"},
    /* 6 */ {BeatClass::Unknown, "UNKNOWN", "K"},
    /* 7 */ {BeatClass::Artifact, "ARTIFACT", "A"},
}};

/// The table entry of a class code; only the low three bits count, as in the file.
constexpr const BeatClassInfo& beat_class_info(std::int32_t code) {
    return kBeatClasses[static_cast<std::size_t>(code & 7)];
}

}  // namespace rr::recording
