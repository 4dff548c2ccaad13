#include "support/PersonText.h"

#include "platform/NameCodec.h"

namespace {

char16_t ControlPicture(char16_t code) {
    return code == 0x7F ? char16_t{0x2421} : static_cast<char16_t>(0x2400 + code);
}

} // namespace

std::string PersonText(TextView text) {
    Text shown(text);
    for (size_t i = 0; i < shown.size(); ++i) {
        char16_t& u = shown[i];
        if ((u >= 0x01 && u <= 0x1F) || u == 0x7F) {
            u = ControlPicture(u);
        } else if (((u >= 0xDC01 && u <= 0xDC1F) || u == 0xDC7F) &&
                   !(i > 0 && shown[i - 1] >= 0xD800 && shown[i - 1] <= 0xDBFF)) {
            // Not the second half of a character beyond the BMP: a carried control character.
            u = ControlPicture(static_cast<char16_t>(u - 0xDC00));
        }
    }
    return TextToBytes(shown);
}
