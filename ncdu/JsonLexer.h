// The JSON tokens of an ncdu export, one at a time, read as the bytes come: a string's escapes
// undone into bytes (a \u escape into UTF-8), any other byte of it kept as it is, as ncdu writes
// names.
#pragma once

#include "ncdu/NcduExportInput.h"

#include <cstdint>
#include <string>

enum class Token {
    End,
    BeginArray,
    EndArray,
    BeginObject,
    EndObject,
    Comma,
    Colon,
    String,
    Number,
    True,
    False,
    Null
};

class JsonLexer {
  public:
    // Strings longer than `longest` bytes are refused: no name or path is.
    JsonLexer(NcduExportInput& input, size_t longest) : input_(input), longest_(longest) {}

    // False with Failure() set on bad input or a read error.
    // The largest whole number a field may hold: sizes beyond 2^63 bytes are no disk's.
    static constexpr uint64_t kMostWhole = uint64_t{1} << 63;

    bool Next(Token* token);
    const std::string& String() const { return text_; }
    // A number's value when it is a whole number from 0 to `most`; false otherwise.
    bool WholeNumber(uint64_t* value, uint64_t most = kMostWhole) const {
        *value = number_;
        return !negative_ && !fraction_ && number_ <= most;
    }
    bool Fail(const std::string& why);
    const std::string& Failure() const { return failure_; }

  private:
    // The next byte, or -1 at the end or on a failure. Also notes that the export ended where
    // more was wanted: whatever then fails, it is because the export is cut short.
    int Get() {
        const int c = input_.Get();
        if (c < 0) cut_ = true;
        return c;
    }
    bool ReadString();
    bool ReadNumber(int first);
    bool ReadWord(const char* rest);
    bool ReadEscape();
    bool ReadHex(uint32_t* unit);

    NcduExportInput& input_;
    const size_t longest_;
    std::string text_;
    uint64_t number_ = 0;
    bool negative_ = false;
    bool fraction_ = false; // a fraction or an exponent, or more digits than 2^64 holds
    bool cut_ = false;      // the export ended while a token or the next was wanted
    std::string failure_;
};
