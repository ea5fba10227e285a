#pragma once

// Code page 932 as tables, generated from Python's codec by tools/make_cp932_table.py.

#include <array>
#include <cstddef>
#include <cstdint>

namespace rr::display::cp932 {

/// A byte that is no character on its own: a lead byte, or a byte without a character.
inline constexpr std::uint16_t kNoCharacter = 0xFFFF;

inline constexpr unsigned kFirstLead = 0x81;
inline constexpr unsigned kLastLead = 0xFC;
inline constexpr unsigned kFirstTrail = 0x40;
inline constexpr unsigned kLastTrail = 0xFC;
inline constexpr std::size_t kLeads = kLastLead - kFirstLead + 1;
inline constexpr std::size_t kTrails = kLastTrail - kFirstTrail + 1;
inline constexpr std::size_t kPairs = kLeads * kTrails;

/// Each byte's character, or kNoCharacter.
extern const std::array<std::uint16_t, 256> kSingle;
/// The character of lead byte L and trail byte T at (L - kFirstLead) * kTrails + T -
/// kFirstTrail, or 0 where the pair is no character.
extern const std::array<std::uint16_t, kPairs> kDouble;

}  // namespace rr::display::cp932
