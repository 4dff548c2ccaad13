/*
 * Splits an export's JSON into tokens, taking the bytes from the input a piece at a time. Next
 * skips blank space, picks the kind of token by its first byte and leaves the rest to ReadWord,
 * ReadNumber or ReadString. A string's bytes or a number's value stay in the lexer until the next
 * string or number, so the caller must take them before that. Only single tokens are checked here:
 * whether brackets match and commas are in place is left to the caller.
 */
#include "ncdu/JsonLexer.h"

#include "platform/Utf8.h"

#include <array>
#include <limits>

namespace {

// The bytes that end the plain run of a string: its quote, an escape, a control character.
constexpr auto kStringEnds = [] {
    std::array<bool, 256> ends{};
    for (int c = 0; c < 0x20; ++c) ends[static_cast<size_t>(c)] = true;
    ends['"'] = ends['\\'] = true;
    return ends;
}();

} // namespace

bool JsonLexer::Fail(const std::string& why) {
    static const std::string kCut = "the export is cut short";
    if (failure_.empty()) {
        // A read error comes before any other reason, and an early end before the reason passed
        // in: "tru" at the end is reported as cut short, not as "not JSON". A reason that already
        // starts with those words is kept, as it says more.
        failure_ = !input_.Failure().empty() ? input_.Failure()
                                             : "at byte " + std::to_string(input_.Offset()) + ": " +
                                                   (cut_ && why.rfind(kCut, 0) != 0 ? kCut : why);
    }
    return false;
}

bool JsonLexer::Next(Token* token) {
    // Blank space is skipped in place, a piece at a time.
    for (;;) {
        const std::string_view span = input_.Span();
        const char* at = span.data();
        const char* const end = at + span.size();
        while (at != end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t')) ++at;
        input_.Skip(static_cast<size_t>(at - span.data()));
        if (at != end || input_.Peek() < 0) break;
    }
    const int c = Get();
    switch (c) {
    case -1:
        // The end is a token here, not a failure, but Get has noted it: if the caller wanted more
        // and calls Fail, the message says the export is cut short.
        if (!input_.Failure().empty()) return Fail("");
        *token = Token::End;
        return true;
    case '[':
        *token = Token::BeginArray;
        return true;
    case ']':
        *token = Token::EndArray;
        return true;
    case '{':
        *token = Token::BeginObject;
        return true;
    case '}':
        *token = Token::EndObject;
        return true;
    case ',':
        *token = Token::Comma;
        return true;
    case ':':
        *token = Token::Colon;
        return true;
    case '"':
        *token = Token::String;
        return ReadString();
    case 't':
        *token = Token::True;
        return ReadWord("rue");
    case 'f':
        *token = Token::False;
        return ReadWord("alse");
    case 'n':
        *token = Token::Null;
        return ReadWord("ull");
    default:
        if (c == '-' || (c >= '0' && c <= '9')) {
            *token = Token::Number;
            return ReadNumber(c);
        }
        return Fail("not JSON");
    }
}

// The first letter is already read, and what follows is left to the next call: "truex" gives True,
// then fails at the x.
bool JsonLexer::ReadWord(const char* rest) {
    for (; *rest; ++rest)
        if (Get() != *rest) return Fail("not JSON");
    return true;
}

bool JsonLexer::ReadNumber(int first) {
    number_ = 0;
    negative_ = first == '-';
    fraction_ = false;
    int c = first;
    if (negative_) c = Get();
    if (c < '0' || c > '9') return Fail("a number without digits");
    number_ = static_cast<uint64_t>(c - '0');
    for (;;) {
        // The digits of a piece at once.
        const std::string_view span = input_.Span();
        size_t i = 0;
        for (; i < span.size() && span[i] >= '0' && span[i] <= '9'; ++i) {
            const uint64_t digit = static_cast<uint64_t>(span[i] - '0');
            // With 1844674407370955161 so far, a 5 still fits in 64 bits and a 6 does not. The
            // value then wraps, but fraction_ makes WholeNumber refuse it, and reading goes on so
            // that the token ends in the right place.
            if (number_ > (std::numeric_limits<uint64_t>::max() - digit) / 10) fraction_ = true;
            number_ = number_ * 10 + digit;
        }
        input_.Skip(i);
        if (i < span.size() || input_.Peek() < 0) break;
    }
    c = input_.Peek();
    if (c == '.') {
        fraction_ = true;
        Get();
        if (c = Get(); c < '0' || c > '9') return Fail("a number without digits");
        while ((c = input_.Peek()) >= '0' && c <= '9') Get();
    }
    // Even 1e3 is not a whole number here: the exponent is checked but not applied, so number_
    // stays 1.
    if (c == 'e' || c == 'E') {
        fraction_ = true;
        Get();
        c = Get();
        if (c == '+' || c == '-') c = Get();
        if (c < '0' || c > '9') return Fail("a number without digits");
        while ((c = input_.Peek()) >= '0' && c <= '9') Get();
    }
    return true;
}

bool JsonLexer::ReadHex(uint32_t* unit) {
    *unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int c = Get();
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return Fail("a bad \\u escape");
        *unit = *unit * 16 + digit;
    }
    return true;
}

bool JsonLexer::ReadEscape() {
    const int c = Get();
    switch (c) {
    case '"':
    case '\\':
    case '/':
        text_ += static_cast<char>(c);
        return true;
    case 'b':
        text_ += '\b';
        return true;
    case 'f':
        text_ += '\f';
        return true;
    case 'n':
        text_ += '\n';
        return true;
    case 'r':
        text_ += '\r';
        return true;
    case 't':
        text_ += '\t';
        return true;
    case 'u':
        break;
    default:
        return Fail("a bad escape in a string");
    }
    uint32_t code = 0;
    if (!ReadHex(&code)) return false;
    // Two escapes make one character above 0xFFFF, ten bits from each: D83D and DE00 give 0x1F600.
    // The low half must follow at once; without it there is no character to write as UTF-8.
    if (code >= 0xD800 && code < 0xDC00) {
        uint32_t low = 0;
        if (Get() != '\\' || Get() != 'u' || !ReadHex(&low) || low < 0xDC00 || low >= 0xE000)
            return Fail("a lone surrogate in a string");
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    } else if (code >= 0xDC00 && code < 0xE000) {
        return Fail("a lone surrogate in a string");
    }
    AppendUtf8(code, text_);
    return true;
}

bool JsonLexer::ReadString() {
    text_.clear();
    for (;;) {
        // The plain bytes of a piece at once: names are mostly plain.
        const std::string_view span = input_.Span();
        size_t plain = 0;
        while (plain < span.size() && !kStringEnds[static_cast<unsigned char>(span[plain])])
            ++plain;
        text_.append(span.data(), plain);
        input_.Skip(plain);
        // Longer than any name or path of a file system: damaged, not a name.
        if (text_.size() > longest_) return Fail("a string longer than any name");
        // The piece ran out inside the string, so go on with the next one; at the end of the
        // export Get returns -1 and the string is refused.
        if (plain == span.size() && input_.Peek() >= 0) continue;
        const int c = Get();
        if (c == '"') return true;
        if (c < 0) return Fail("the export is cut short inside a string");
        if (c < 0x20) return Fail("a control character in a string");
        // Neither the quote, the end nor a control character, so only the backslash is left.
        if (!ReadEscape()) return false;
    }
}
