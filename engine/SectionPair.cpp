/*
 * Filters one or two channels in place through two cascaded sections and a gain. Coefficients and
 * gain hold still during a call, while four state values per channel carry over to the next, so
 * consecutive blocks join seamlessly until a reset clears them.
 */
#include "SectionPair.h"

#include <algorithm>

// Compiled with -ffp-contract=off: every product and sum rounds on its own,
// in the scalar filter's order.

void SectionPair::setSection (int section, const float* sectionCoefficients) noexcept
{
    std::copy (sectionCoefficients, sectionCoefficients + 5, coefficients[(size_t) section].begin());
}

void SectionPair::reset() noexcept
{
    for (auto& channel : states)
        channel.fill (0.0f);
}

void SectionPair::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (numChannels >= 2)
        processChannels<2> (channels, numSamples);
    else if (numChannels == 1)
        processChannels<1> (channels, numSamples);
}

template <int numProcessed>
void SectionPair::processChannels (float* const* channels, int numSamples) noexcept
{
    const auto [b0, b1, b2, a1, a2] = coefficients[0];
    const auto [c0, c1, c2, d1, d2] = coefficients[1];
    const auto g = gain;

    // Local copies can stay in registers: the sample writes go through float pointers that might
    // alias the members.
    std::array<std::array<float, 4>, (size_t) numProcessed> s;
    std::array<float*, (size_t) numProcessed> data;

    for (size_t c = 0; c < (size_t) numProcessed; ++c)
    {
        s[c] = states[c];
        data[c] = channels[c];
    }

    for (int i = 0; i < numSamples; ++i)
    {
        for (size_t c = 0; c < (size_t) numProcessed; ++c)
        {
            auto& st = s[c];
            const auto x = data[c][i];
            const auto y = (x * b0) + st[0];
            // Reads st[1] before the next line replaces it, so the term keeps its extra sample of
            // delay.
            st[0] = (x * b1) - (y * a1) + st[1];
            st[1] = (x * b2) - (y * a2);
            const auto z = (y * c0) + st[2];
            st[2] = (y * c1) - (z * d1) + st[3];
            st[3] = (y * c2) - (z * d2);
            data[c][i] = z * g;
        }
    }

    for (size_t c = 0; c < (size_t) numProcessed; ++c)
    {
        // The negated test is also true for NaN, so a NaN state becomes 0 instead of reaching the
        // next call.
        for (auto& value : s[c])
            if (! (value < -1.0e-8f || value > 1.0e-8f))
                value = 0.0f;

        states[c] = s[c];
    }
}
