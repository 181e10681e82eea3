#pragma once

#include <cstddef>
#include <cstdint>

namespace Utf8
{
    // Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above
    // U+10FFFF, no sequence cut short. JUCE's own check lets overlong forms
    // through, and its String then sizes such text wrongly: bytes from outside
    // (file names, state blocks) pass this before any juce::String is made.
    // A zero byte is a valid character here; callers that stop at one cut first.
    inline bool isValid (const char* text, size_t size) noexcept
    {
        const auto* bytes = reinterpret_cast<const uint8_t*> (text);
        size_t i = 0;

        auto isContinuation = [&] (size_t at) { return at < size && (bytes[at] & 0xc0) == 0x80; };

        while (i < size)
        {
            const auto lead = bytes[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            size_t length = 0;
            uint8_t low = 0x80, high = 0xbf;   // allowed range of the second byte

            if (lead >= 0xc2 && lead <= 0xdf)        length = 2;
            else if (lead == 0xe0)                   { length = 3; low = 0xa0; }
            else if (lead >= 0xe1 && lead <= 0xec)   length = 3;
            else if (lead == 0xed)                   { length = 3; high = 0x9f; }   // no surrogates
            else if (lead >= 0xee && lead <= 0xef)   length = 3;
            else if (lead == 0xf0)                   { length = 4; low = 0x90; }
            else if (lead >= 0xf1 && lead <= 0xf3)   length = 4;
            else if (lead == 0xf4)                   { length = 4; high = 0x8f; }   // up to U+10FFFF
            else                                     return false;                  // C0, C1, F5 to FF, or a stray continuation

            if (i + 1 >= size || bytes[i + 1] < low || bytes[i + 1] > high)
                return false;

            for (size_t k = 2; k < length; ++k)
                if (! isContinuation (i + k))
                    return false;

            i += length;
        }

        return true;
    }
}
