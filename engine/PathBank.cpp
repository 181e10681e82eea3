/*
 * Filters each input channel through all paths at once, with coefficients and states stored one
 * row per quantity and one column per path. setSection and setGain fill a path's column; process
 * then walks the columns four at a time through processRegister, which exists in an SSE and a
 * scalar form with the same arithmetic. The filter states are all that carries over from one call
 * to the next, so cutting a block into several calls continues the recursion, apart from the snap
 * that ends each call.
 */
#include "PathBank.h"

#include <algorithm>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define KERROW_QAM_PATH_BANK_SSE 1
#else
 #define KERROW_QAM_PATH_BANK_SSE 0
#endif

// Every multiply, add and subtract below must round exactly as the scalar
// filter's do: this unit is compiled with -ffp-contract=off, and the
// intrinsics spell out the scalar filter's order of operations.

void PathBank::setSection (int path, int section, const float* sectionCoefficients) noexcept
{
    // The enum keeps each section's five values in the order b0, b1, b2, a1, a2, so an offset from
    // b0 finds the row: section 1 with k = 3 lands on a1Second. Reordering the enum would break
    // this.
    const auto first = section == 0 ? b0First : b0Second;

    for (int k = 0; k < 5; ++k)
        coefficients[(size_t) (first + k)][(size_t) path] = sectionCoefficients[k];
}

void PathBank::setGain (int path, float newGain) noexcept
{
    coefficients[gain][(size_t) path] = newGain;
}

void PathBank::reset() noexcept
{
    for (auto& channel : states)
        for (auto& state : channel)
            state.fill (0.0f);
}

// Outputs must not overlap inputs: every register reads the input from its start, after earlier
// registers have already written their paths.
void PathBank::process (const float* const* inputs, const Outputs& outputs, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    numChannels = std::min (numChannels, (int) maxChannels);

    // Both channels of a register run in one loop: eight independent
    // recursions keep the core busy while each waits on its own latency.
    for (int reg = 0; reg < numRegisters; ++reg)
    {
        // The channel count is a template argument so that the per-channel loops have a fixed
        // length. A count of zero or less does nothing and leaves the states alone.
        if (numChannels == 2)
            processRegister<2> (reg, inputs, outputs, 0, numSamples);
        else if (numChannels == 1)
            processRegister<1> (reg, inputs, outputs, 0, numSamples);
    }
}

#if KERROW_QAM_PATH_BANK_SSE

template <int channels>
void PathBank::processRegister (int reg, const float* const* inputs, const Outputs& outputs, int firstChannel, int numSamples) noexcept
{
    // Register 3 starts at lane 12. Rows are 16 floats long and the arrays 16-byte aligned, so
    // every multiple of four meets the alignment that _mm_load_ps and _mm_store_ps demand.
    const auto lane0 = (size_t) (reg * lanesPerRegister);
    auto coefficient = [&] (int k) { return _mm_load_ps (&coefficients[(size_t) k][lane0]); };

    const auto g = coefficient (gain);
    const auto b0a = coefficient (b0First), b1a = coefficient (b1First), b2a = coefficient (b2First);
    const auto a1a = coefficient (a1First), a2a = coefficient (a2First);
    const auto b0b = coefficient (b0Second), b1b = coefficient (b1Second), b2b = coefficient (b2Second);
    const auto a1b = coefficient (a1Second), a2b = coefficient (a2Second);

    // The states live in locals while the samples run and go back to the members only in the
    // closing loop.
    __m128 s[(size_t) channels][(size_t) numStates];
    const float* in[(size_t) channels];
    float* out[(size_t) channels][(size_t) lanesPerRegister];

    for (int c = 0; c < channels; ++c)
    {
        for (int k = 0; k < numStates; ++k)
            s[c][k] = _mm_load_ps (&states[(size_t) (firstChannel + c)][(size_t) k][lane0]);

        in[c] = inputs[(size_t) (firstChannel + c)];

        for (int lane = 0; lane < lanesPerRegister; ++lane)
        {
            const auto path = (int) lane0 + lane;
            // Lanes 14 and 15 have no path and no output buffer; the null pointer makes the stores
            // below skip them.
            out[c][lane] = path < numPaths ? outputs[(size_t) path][(size_t) (firstChannel + c)] : nullptr;
        }
    }

    // One sample through the gain and both sections, on four paths at once.
    auto step = [&] (__m128 x, __m128* st)
    {
        const auto u = _mm_mul_ps (x, g);
        const auto ya = _mm_add_ps (_mm_mul_ps (u, b0a), st[s1First]);
        // s1 takes the s2 left by the previous sample, so it must be updated before s2 is
        // overwritten.
        st[s1First] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (u, b1a), _mm_mul_ps (ya, a1a)), st[s2First]);
        st[s2First] = _mm_sub_ps (_mm_mul_ps (u, b2a), _mm_mul_ps (ya, a2a));
        const auto yb = _mm_add_ps (_mm_mul_ps (ya, b0b), st[s1Second]);
        st[s1Second] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (ya, b1b), _mm_mul_ps (yb, a1b)), st[s2Second]);
        st[s2Second] = _mm_sub_ps (_mm_mul_ps (ya, b2b), _mm_mul_ps (yb, a2b));
        return yb;
    };

    int i = 0;

    // Four samples at a time, turned from four paths per register into four
    // samples per path for the path buffers.
    for (; i + 4 <= numSamples; i += 4)
    {
        __m128 y[(size_t) channels][4];

        for (int t = 0; t < 4; ++t)
            for (int c = 0; c < channels; ++c)
                y[c][t] = step (_mm_set1_ps (in[c][i + t]), s[c]);

        for (int c = 0; c < channels; ++c)
        {
            // Before this, y[c][t] holds four paths at time t; after it, y[c][lane] holds four
            // consecutive samples of one path, ready for a single store. The store is the
            // unaligned one because i and the caller's pointers promise no alignment.
            _MM_TRANSPOSE4_PS (y[c][0], y[c][1], y[c][2], y[c][3]);

            for (int lane = 0; lane < lanesPerRegister; ++lane)
                if (out[c][lane] != nullptr)
                    _mm_storeu_ps (out[c][lane] + i, y[c][lane]);
        }
    }

    // The zero to three samples left over: of 10 samples, 8 go through the loop above and 2
    // through this one.
    for (; i < numSamples; ++i)
    {
        for (int c = 0; c < channels; ++c)
        {
            alignas (16) float y[lanesPerRegister];
            _mm_store_ps (y, step (_mm_set1_ps (in[c][i]), s[c]));

            for (int lane = 0; lane < lanesPerRegister; ++lane)
                if (out[c][lane] != nullptr)
                    out[c][lane][i] = y[lane];
        }
    }

    // JUCE's snap at the end of a block: a state within ±1e-8 (or not a
    // number) becomes +0, lane by lane.
    const auto below = _mm_set1_ps (-1.0e-8f), above = _mm_set1_ps (1.0e-8f);

    for (int c = 0; c < channels; ++c)
    {
        for (int k = 0; k < numStates; ++k)
        {
            // Both comparisons are false for a NaN, so its mask is zero and the state restarts
            // from 0 instead of spoiling every later sample.
            const auto keep = _mm_or_ps (_mm_cmplt_ps (s[c][k], below), _mm_cmpgt_ps (s[c][k], above));
            _mm_store_ps (&states[(size_t) (firstChannel + c)][(size_t) k][lane0], _mm_and_ps (s[c][k], keep));
        }
    }
}

#else

// The same arithmetic one lane at a time, for machines without SSE.
template <int channels>
void PathBank::processRegister (int reg, const float* const* inputs, const Outputs& outputs, int firstChannel, int numSamples) noexcept
{
    // The second bound ends register 3 after lane 13, so no idle lane is computed here.
    for (int lane = reg * lanesPerRegister; lane < (reg + 1) * lanesPerRegister && lane < numPaths; ++lane)
    {
        const auto l = (size_t) lane;
        auto k = [&] (int which) { return coefficients[(size_t) which][l]; };

        for (int c = firstChannel; c < firstChannel + channels; ++c)
        {
            auto& st = states[(size_t) c];
            auto s1a = st[s1First][l], s2a = st[s2First][l], s1b = st[s1Second][l], s2b = st[s2Second][l];
            const auto* in = inputs[(size_t) c];
            auto* out = outputs[(size_t) lane][(size_t) c];

            for (int i = 0; i < numSamples; ++i)
            {
                const auto u = in[i] * k (gain);
                const auto ya = u * k (b0First) + s1a;
                s1a = u * k (b1First) - ya * k (a1First) + s2a;
                s2a = u * k (b2First) - ya * k (a2First);
                const auto yb = ya * k (b0Second) + s1b;
                s1b = ya * k (b1Second) - yb * k (a1Second) + s2b;
                s2b = ya * k (b2Second) - yb * k (a2Second);
                out[i] = yb;
            }

            // Written as a negated test so that a NaN, which fails both comparisons, is cleared
            // too.
            for (auto* state : { &s1a, &s2a, &s1b, &s2b })
                if (! (*state < -1.0e-8f || *state > 1.0e-8f))
                    *state = 0.0f;

            st[s1First][l] = s1a; st[s2First][l] = s2a; st[s1Second][l] = s1b; st[s2Second][l] = s2b;
        }
    }
}

#endif
