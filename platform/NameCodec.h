// The mapping between the system's name bytes and texts: UTF-8, with every byte that is not
// part of a valid sequence carried as the lone code unit 0xDC00 + byte, so names round-trip.
// Encoding also takes a control character carried that way (0xDC01..0xDC1F, 0xDC7F, as result
// lines hold them) back to its byte, so a folder named in a result line can still be opened.
#pragma once

#include "platform/Text.h"

#include <string>
#include <string_view>

Text BytesToText(std::string_view bytes);
void AppendBytesAsText(std::string_view bytes, Text& out);
std::string TextToBytes(TextView text);
// The undecodable byte (0x80..0xFF) carried at text[i], or -1 when there is none: the second
// half of a character beyond the BMP is that character.
int CarriedByte(TextView text, size_t i);
