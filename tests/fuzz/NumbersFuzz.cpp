// The number readers and writers on arbitrary text: what they accept writes back and reads
// again to the same value, and the formatters never overrun.
#include "support/SizeText.h"
#include "support/TextHelpers.h"
#include "tests/fuzz/FuzzInput.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Text text = Utf16Units(data, size);

    int32_t number = 0;
    if (TextToInt(text, &number)) {
        int32_t back = 0;
        if (!TextToInt(IntToText(number), &back) || back != number) std::abort();
    }

    const double value = TextToFloatDef(text, NAN);
    if (!std::isnan(value)) {
        if (!std::isfinite(value)) std::abort();
        const Text written = FloatToText(value);
        const double again = TextToFloatDef(written, NAN);
        if (std::isnan(again) || FloatToText(again) != written) std::abort();
        Text unit;
        SizeText(value, 0, unit);
    }

    // The same text as a format, with two numbers taken from the input.
    const int32_t first = size >= 4 ? static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                                           static_cast<uint32_t>(data[3]) << 24)
                                    : 0;
    FormatText(text, {first, number});
    Digits(first, static_cast<int32_t>(size % 40));
    return 0;
}
