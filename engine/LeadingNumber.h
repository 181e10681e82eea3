#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

namespace LeadingNumber
{
    // The leading decimal number of `text`, narrowed to single precision; 0
    // when the text does not start with one or when the number is not finite
    // as a float. A decimal number here is: an optional sign, digits with at
    // most one point among them (at least one digit in all), and an optional
    // exponent ("e" or "E", an optional sign, at least one digit). Whatever
    // follows is ignored, so "3.5abc" reads 3.5 and "1e" reads 1.
    //
    // JUCE's getDoubleValue also takes "nan" and "inf", and strtod reads the
    // point of the current locale: neither may decide what a stored file holds.
    // std::from_chars is locale-free, and it only ever sees the part checked here.
    inline float read (const char* text, size_t size) noexcept
    {
        size_t i = 0;

        auto isDigit = [&] (size_t at) { return at < size && text[at] >= '0' && text[at] <= '9'; };

        if (i < size && (text[i] == '+' || text[i] == '-'))
            ++i;

        // from_chars takes a minus but not a plus.
        const auto* first = text + (size > 0 && text[0] == '+' ? 1 : 0);
        size_t digits = 0;

        for (; isDigit (i); ++i)
            ++digits;

        if (i < size && text[i] == '.')
            for (++i; isDigit (i); ++i)
                ++digits;

        if (digits == 0)
            return 0.0f;

        if (i < size && (text[i] == 'e' || text[i] == 'E'))
        {
            auto exponentEnd = i + 1;

            if (exponentEnd < size && (text[exponentEnd] == '+' || text[exponentEnd] == '-'))
                ++exponentEnd;

            if (isDigit (exponentEnd))
            {
                while (isDigit (exponentEnd))
                    ++exponentEnd;

                i = exponentEnd;
            }
        }

        double value = 0.0;
        const auto result = std::from_chars (first, text + i, value, std::chars_format::general);

        // Out of range: too large (not finite) or too small (0 as a float anyway).
        if (result.ec != std::errc() || result.ptr != text + i)
            return 0.0f;

        const auto narrowed = (float) value;
        return std::isfinite (narrowed) ? narrowed : 0.0f;
    }
}
