#include "display/cp932.h"

#include <string>

#include <gtest/gtest.h>

namespace rr::display {
namespace {

TEST(Cp932, DecodesTextsAsWindowsWritesThem) {
    const struct {
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"", ""},
        {"Doe, Jane\\", "Doe, Jane\\"},                              // 5C is the backslash
        {"\x8E\x52\x93\x63\x91\xBE\x98\x59", "山田太郎"},            // double-byte kanji
        {"\x95\x5C\x83\x5C", "表ソ"},                                // trail byte 5C
        {"\xD4\xCF\xC0\xDE", "ﾔﾏﾀﾞ"},                                // half-width katakana
        {"\x87\x40\x87\x54\x87\x8A", "①Ⅰ㈱"},                        // NEC row 13
        {"\xFA\x40\xED\x40", "ⅰ纊"},                                 // IBM and NEC-selected IBM
        {"\x80\xA0\xFD\xFE\xFF", "\u0080\uF8F0\uF8F1\uF8F2\uF8F3"},  // as Python maps them
        {"\xF0\x40", "\uE000"},                                      // user-defined area
        // A lead byte alone, or with a byte that makes no character with it, is one U+FFFD
        // and the byte after it is read afresh.
        {"\x8E", "\uFFFD"},
        {"A\x8E\x0A"
         "B",
         "A\uFFFD\nB"},
        {"\x81\x7F\x8E\x52", "\uFFFD\x7F山"},
        {"\x85\x40", "\uFFFD@"},
        {"\xEB\x40", "\uFFFD@"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp932_to_utf8(c.bytes), c.utf8) << c.utf8;
    }
}

}  // namespace
}  // namespace rr::display
