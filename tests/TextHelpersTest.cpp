/*
 * Checks the text helpers against tables and single calls that pair an input with the exact
 * result. Splitting, trimming and case come first, then numbers to text and back, where the
 * accepted spellings and the limits of the range matter most. The tests share no state, so each
 * can run alone.
 */
#include "support/TextHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>

TEST(TextHelpers, SplitAtFirstWalksFieldByField) {
    struct Case {
        Text text, separator, head, rest;
    } cases[] = {
        {u"a,b,c", u",", u"a", u"b,c"},
        {u",abc", u",", u"", u"abc"},
        {u"abc,", u",", u"abc", u""},
        {u"abc", u",", u"abc", u""},
        {u"aXb", u"x", u"aXb", u""},
        {u"a,b", u"", u"a,b", u""},
        {u"name > 1/2", u" > ", u"name", u"1/2"},
    };
    // "junk" stands in `rest` before each call, so a helper that left it alone when the separator
    // is absent or empty would fail the rows expecting u"". The row "aXb" with "x" keeps the match
    // case-sensitive.
    for (const Case& c : cases) {
        Text rest = u"junk";
        EXPECT_EQ(SplitAtFirst(c.text, c.separator, &rest), c.head);
        EXPECT_EQ(rest, c.rest);
    }
    // The same variable as text and rest.
    Text fields = u"1/2/3";
    // The head and the remainder must both be taken from the old text before it is overwritten.
    // `fields` goes from "1/2/3" to "2/3", "3" and then empty, which is how a caller walks a list.
    EXPECT_EQ(SplitAtFirst(fields, u"/", &fields), u"1");
    EXPECT_EQ(SplitAtFirst(fields, u"/", &fields), u"2");
    EXPECT_EQ(SplitAtFirst(fields, u"/", &fields), u"3");
    EXPECT_EQ(fields, u"");
    // At the last separator: a name may hold " > ", the numbers after it never do.
    fields = u"a > b > 1/2";
    EXPECT_EQ(SplitAtLast(fields, u" > ", &fields), u"a > b");
    EXPECT_EQ(fields, u"1/2");
    // `fields` still holds "1/2" here, so the empty result below shows that a missing separator
    // clears the rest.
    EXPECT_EQ(SplitAtLast(u"a/b", u" > ", &fields), u"a/b");
    EXPECT_EQ(fields, u"");

    // The first "=" divides the pair and later ones belong to the value; without any "=" the value
    // is empty.
    EXPECT_EQ(SplitNameValue(u"a=b=c"), u"a");
    EXPECT_EQ(ValueOfPair(u"a=b=c"), u"b=c");
    EXPECT_EQ(ValueOfPair(u"abc"), u"");
    EXPECT_EQ(JoinNameValue(u" a ", u" b "), u" a = b ");
}

TEST(TextHelpers, CutTrimAndCase) {
    EXPECT_EQ(LeftText(u"abc", 5), u"abc");
    EXPECT_EQ(LeftText(u"abc", 0), u"");
    EXPECT_EQ(LeftText(u"abc", -1), u"");
    EXPECT_EQ(RightText(u"abc", 1), u"c");
    EXPECT_EQ(RightText(u"abc", 5), u"abc");
    EXPECT_EQ(RightText(u"abc", 0), u"");

    // U+3000 is the ideographic space. TrimWide takes it off the ends in any mix with blanks and
    // keeps the inner one, while TrimBlanks stops at it but does remove control characters such as
    // \x01.
    EXPECT_EQ(TrimWide(u"\u3000 \t\u3000a\u3000b \u3000\t\u3000"), u"a\u3000b");
    EXPECT_EQ(TrimWide(u" \u3000\t\r\n\u3000"), u"");
    EXPECT_EQ(TrimBlanks(u"\u3000 a \u3000"), u"\u3000 a \u3000");
    EXPECT_EQ(TrimBlanks(u"\t a\x01"), u"a");

    // Simple case mapping, full-width letters and letters beyond the BMP included.
    EXPECT_EQ(UpperText(u"abcßéｚ\U00010428"), u"ABCßÉＺ\U00010400");
}

// Exponents start at 1E15 and again below 0.0001, written without a plus sign or leading zeros.
// 1234567890123456 has 16 digits, so its last one is rounded away.
TEST(TextHelpers, FloatToTextUsesGeneralNotationWith15Digits) {
    struct Case {
        double value;
        Text text;
    } cases[] = {
        {0, u"0"},
        {4096, u"4096"},
        {999999999999999.0, u"999999999999999"},
        {1e15, u"1E15"},
        {9999999999999999.0, u"1E16"},
        {1234567890123456.0, u"1.23456789012346E15"},
        {-1, u"-1"},
        {0.5, u"0.5"},
        {0.001234, u"0.001234"},
        {0.0001, u"0.0001"},
        {0.00001, u"1E-5"},
        {123.456, u"123.456"},
        {1e300, u"1E300"},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToText(c.value), c.text) << c.value;
}

TEST(TextHelpers, TextToFloatDefReadsOnlyWholeNumbers) {
    struct Case {
        Text text;
        double value;
    } cases[] = {
        {u"", -1},           {u"12abc", -1}, {u"1,000", -1}, {u" 12 ", 12},  {u"1E3", 1000},
        {u"-2.5e-1", -0.25}, {u"+7", 7},     {u".5", 0.5},   {u"1.", 1},     {u"\t1", -1},
        {u"１", -1},         {u"1E", -1},    {u"E3", -1},    {u"1E400", -1}, {u"-", -1},
    };
    // No valid row equals -1, so the default can't be mistaken for a number read. Blanks around a
    // number pass, but a tab, a full-width digit or an overflow such as 1E400 gives the default.
    for (const Case& c : cases) EXPECT_EQ(TextToFloatDef(c.text, -1), c.value);
    // These come back exactly because 15 digits are enough for them; a double that needs 17 would
    // not.
    for (double x : {4096.0, 1e15, 123456789012345.0, 0.001234, 1.5e-7})
        EXPECT_EQ(TextToFloatDef(FloatToText(x), -1), x);
}

TEST(TextHelpers, IntegersAndFormats) {
    struct Case {
        Text text;
        bool ok;
        int32_t value;
    } cases[] = {
        {u"100", true, 100},
        {u"  -42", true, -42},
        {u"+7", true, 7},
        {u"$FF", true, 255},
        {u"x10", true, 16},
        {u"0X1f", true, 31},
        {u"-$10", true, -16},
        {u"2147483647", true, 2147483647},
        {u"-2147483648", true, INT32_MIN},
        {u"2147483648", false, 0},
        {u"$80000000", false, 0},
        {u"7 ", false, 0},
        {u"", false, 0},
        {u"   ", false, 0},
        {u"$", false, 0},
        {u"1a", false, 0},
        {u"\t1", false, 0},
        {u"--1", false, 0},
    };
    for (const Case& c : cases) {
        int32_t value = 0;
        EXPECT_EQ(TextToInt(c.text, &value), c.ok) << std::string(c.text.begin(), c.text.end());
        // The 0 in the failing rows is only filler: what `value` holds after a failure is left
        // open.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
    EXPECT_EQ(IntToText(-9000000000), u"-9000000000");
    // Every digit count, odd and even, and the ends of the range.
    for (auto [value, text] : {std::pair<int64_t, const char16_t*>{0, u"0"},
                               {7, u"7"},
                               {10, u"10"},
                               {99, u"99"},
                               {100, u"100"},
                               {-305, u"-305"},
                               {1234567890123, u"1234567890123"},
                               {INT64_MAX, u"9223372036854775807"},
                               {INT64_MIN, u"-9223372036854775808"}})
        EXPECT_EQ(IntToText(value), text);
    // The width is a minimum that counts the sign: 7 becomes "07", 123 stays whole at width 2, and
    // -5 at width 3 becomes "-05".
    EXPECT_EQ(Digits(7, 2) + Digits(2026, 4) + Digits(123, 2) + Digits(-5, 3), u"072026123-05");
    EXPECT_EQ(FormatText(u"SURVEY%d%d", {3, 5}), u"SURVEY35");
    EXPECT_EQ(FormatText(u"CPU%d", {2}), u"CPU2");
    EXPECT_EQ(FormatText(u"100%% %d", {-1}), u"100% -1");
    EXPECT_EQ(FormatText(u""), u"");
}
