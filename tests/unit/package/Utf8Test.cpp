// The conversions between the program's UTF-8 and the system's UTF-16 are exact: what is
// not valid on one side converts to nothing, never to a look-alike.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "package/Utf8.h"

namespace kolvane {
namespace {

TEST(Utf8, ValidTextRoundTripsThroughUtf16) {
    const struct {
        const char* utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"plain ASCII \\:*", u"plain ASCII \\:*"},
        {"\u0141\u00F3d\u017A", u"\u0141\u00F3d\u017A"},  // two bytes each
        {"\u0414\u0435\u043C\u043E", u"\u0414\u0435\u043C\u043E"},
        {"\u6771\u4EAC", u"\u6771\u4EAC"},                    // three bytes each
        {"\U0001F600 \U0010FFFF", u"\U0001F600 \U0010FFFF"},  // a surrogate pair each
        {"\uFFFD\uE000\u007F", u"\uFFFD\uE000\u007F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_TRUE(IsUtf8(c.utf8));
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(Utf16ToUtf8(c.utf16), std::string(c.utf8));
        EXPECT_EQ(Utf16Length(c.utf8), c.utf16.size());
    }
}

TEST(Utf8, WhatIsNoUtf8ConvertsToNothing) {
    for (const char* bad : {
             "caf\xE9",                   // code page 1252
             "\xC3",                      // cut short
             "\xE6\x9D",                  // cut short
             "\xC0\xAF",                  // overlong "/", which would slip past a separator check
             "\xE0\x80\xAF",              // overlong "/" again
             "\xED\xA0\x80",              // a surrogate, alone
             "\xED\xA0\xBD\xED\xB8\x80",  // a surrogate pair written as two letters
             "\xF4\x90\x80\x80",          // past U+10FFFF
             "\xF8\x88\x80\x80\x80",
             "\x80 leads",
             "ok \xFF",
         }) {
        SCOPED_TRACE(testing::PrintToString(std::string(bad)));
        EXPECT_FALSE(IsUtf8(bad));
        EXPECT_EQ(Utf8ToUtf16(bad), std::nullopt);
        EXPECT_TRUE(IsUtf8(Utf8ForDisplay(std::string_view(bad))));
    }
}

TEST(Utf8, AZeroCharacterShowsAsAReplacementSoThatAMessageIsNotCutThere) {
    EXPECT_EQ(Utf8ForDisplay(std::string_view("*.exe\0x", 7)), "*.exe\uFFFDx");
    EXPECT_EQ(Utf8ForDisplay(std::u16string_view(u"\u0141\0", 2)), "\u0141\uFFFD");
    EXPECT_EQ(Utf8ForDisplay(std::string_view("tab\there")), "tab\there");
}

TEST(Utf8, LoneSurrogatesConvertToNothing) {
    for (const std::u16string& bad :
         {std::u16string(u"a\xD800"), std::u16string(u"\xDC00z"), std::u16string(u"\xDBFF\xDBFF"),
          std::u16string(u"\xDE00\xD83D")}) {
        EXPECT_EQ(Utf16ToUtf8(bad), std::nullopt);
        // A message can still name it.
        EXPECT_TRUE(IsUtf8(Utf8ForDisplay(bad)));
        EXPECT_NE(Utf8ForDisplay(bad).find("\uFFFD"), std::string::npos);
    }
}

}  // namespace
}  // namespace kolvane
