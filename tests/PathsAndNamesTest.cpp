#include "platform/NameCodec.h"
#include "platform/Utf8.h"
#include "support/PathHelpers.h"
#include "support/PersonText.h"

#include <gtest/gtest.h>

TEST(NameCodec, EveryNameRoundTripsAndUndecodableBytesBecomeLoneCodeUnits) {
    struct Case {
        std::string bytes;
        Text text;
    } cases[] = {
        {"plain", u"plain"},
        {"日本語", u"日本語"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a\xFF"
         "b",
         u"a\xDCFF"
         u"b"},
        {"\xC0\xAF", u"\xDCC0\xDCAF"},           // overlong "/"
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"}, // an encoded surrogate
        {"\xE6\x97", u"\xDCE6\xDC97"},           // cut short
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BytesToText(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(TextToBytes(c.text), c.bytes) << c.bytes;
    }
    // A lone code unit no name produces still encodes to something valid; a control character
    // as a result line carries it is its byte again.
    EXPECT_EQ(TextToBytes(u"\xD800"), "\xEF\xBF\xBD");
    EXPECT_EQ(TextToBytes(u"a\xDC0A\xDC01\xDC1F\xDC7F\xDC20"), "a\n\x01\x1F\x7F\xEF\xBF\xBD");
}

// The bytes of each length's bounds; a surrogate as its own three bytes, which the history's
// stored names hold for a lone one.
TEST(Utf8, CodePointsBecomeTheirBytesAndASurrogateItsOwnThree) {
    const struct {
        char32_t code;
        std::string bytes;
    } cases[] = {
        {0x00, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD800, "\xED\xA0\x80"},
        {0xDFFF, "\xED\xBF\xBF"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendUtf8(c.code, out);
        EXPECT_EQ(out, c.bytes) << static_cast<uint32_t>(c.code);
    }
}

TEST(PathHelpers, TrailingSeparatorAndAbsoluteFolders) {
    EXPECT_EQ(EnsureTrailingSeparator(u""), u"");
    EXPECT_EQ(EnsureTrailingSeparator(u"/data"), u"/data/");
    EXPECT_EQ(EnsureTrailingSeparator(u"/data/"), u"/data/");
    EXPECT_EQ(EnsureTrailingSeparator(u"/"), u"/");
    EXPECT_EQ(NormalFolder(u" \t/Data\u3000"), u"/Data/");
    EXPECT_EQ(NormalFolder(u"   "), u"");

    const Text cwd = u"/home/u";
    struct Case {
        Text given, absolute;
    } cases[] = {
        {u".", u"/home/u/"},
        {u"sub", u"/home/u/sub/"},
        {u"./a//b/.", u"/home/u/a/b/"},
        {u"../x", u"/home/u/../x/"},
        {u"/abs/", u"/abs/"},
        {u"/", u"/"},
        {u"data ", u"/home/u/data /"},
        {u" /abs", u"/home/u/ /abs/"},
    };
    for (const Case& c : cases) EXPECT_EQ(AbsoluteFolder(c.given, cwd), c.absolute);
}

TEST(PersonText, ControlCharactersShowAsPicturesAndUndecodableBytesAsThemselves) {
    struct Case {
        Text text;
        std::string shown;
    } cases[] = {
        {u"plain/", "plain/"},
        {u"a\nb", "a\xE2\x90\x8A"
                  "b"},
        {u"a\xDC0A"
         u"b",
         "a\xE2\x90\x8A"
         "b"},
        {u"\x7F\xDC7F", "\xE2\x90\xA1\xE2\x90\xA1"},
        {u"x\xDCFF", "x\xFF"},
        {u"\U00010401", "\xF0\x90\x90\x81"}, // D801 DC01: a character, no control
    };
    for (const Case& c : cases) EXPECT_EQ(PersonText(c.text), c.shown);
}

TEST(PersonText, TerminalSafeShowsC1ControlsAndLoneBytesAsEscapes) {
    struct Case {
        std::string given, shown;
    } cases[] = {
        {"plain \xE2\x90\x8A", "plain \xE2\x90\x8A"}, // a Control Picture stays
        {"a\xC2\x9B"
         "31m",
         "a\\u009B31m"},                                        // CSI as a character
        {"\xC2\x80\xC2\x9F\xC2\xA0", "\\u0080\\u009F\xC2\xA0"}, // NBSP is no control
        {"b\x9B"
         "2J",
         "b\\x9B2J"},                               // CSI as a lone byte
        {"\xFF\x80\xE2\x82", "\xFF\\x80\xE2\\x82"}, // only 0x80..0x9F are escaped
        {"\xF0\x90\x90\x81", "\xF0\x90\x90\x81"},
    };
    for (const Case& c : cases) EXPECT_EQ(TerminalSafe(c.given), c.shown) << c.given;
}
