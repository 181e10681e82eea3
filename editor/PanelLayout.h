#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

// Where the panel puts its children: rows of centres and sizes in the 960 x 600
// design space, scaled to the panel's size in integers with truncating
// division. The children that do not follow the one rule have functions of
// their own below.
namespace PanelLayout
{
    constexpr int designWidth = 960, designHeight = 600;

    struct DesignRect
    {
        int cx, cy, w, h;
    };

    // w' = W w / 960, h' = H h / 600, x = W cx / 960 - w' / 2, y = H cy / 600 - h' / 2.
    inline juce::Rectangle<int> scaled (DesignRect r, int W, int H) noexcept
    {
        const int w = W * r.w / designWidth, h = H * r.h / designHeight;
        return { W * r.cx / designWidth - w / 2, H * r.cy / designHeight - h / 2, w, h };
    }

    constexpr DesignRect lowPassKnob   { 130, 216, 115, 115 };
    constexpr DesignRect highPassKnob  { 841, 216, 115, 115 };
    constexpr DesignRect wetDryKnob    { 840, 376, 90, 90 };
    constexpr DesignRect outputGainKnob { 839, 512, 60, 60 };
    constexpr DesignRect oddEvenSwitch { 840, 80, 33, 33 };
    constexpr DesignRect leftDelay     { 910, 66, 25, 20 };
    constexpr DesignRect rightDelay    { 910, 90, 25, 20 };
    constexpr DesignRect presetBar     { 112, 18, 200, 23 };
    constexpr DesignRect morphTarget   { 130, 470, 140, 20 };
    constexpr DesignRect morphSlider   { 130, 500, 135, 20 };
    constexpr DesignRect menuButton    { 923, 20, 22, 22 };
    constexpr DesignRect aButton       { 110, 370, 30, 30 };
    constexpr DesignRect aLabel        { 80, 370, 30, 30 };
    constexpr DesignRect bButton       { 150, 370, 30, 30 };
    constexpr DesignRect bLabel        { 180, 370, 30, 30 };
    constexpr DesignRect cButton       { 110, 410, 30, 30 };
    constexpr DesignRect cLabel        { 80, 410, 30, 30 };
    constexpr DesignRect randButton    { 150, 410, 30, 30 };
    constexpr DesignRect randLabel     { 190, 410, 50, 30 };
    constexpr DesignRect noiseButton   { 925, 525, 30, 30 };
    constexpr DesignRect bypassSwitch  { 755, 480, 40, 50 };
    constexpr DesignRect levelMeter    { 45, 370, 40, 100 };
    constexpr DesignRect aboutPanel    { 480, 300, 400, 250 };

    // The bar painted under the morph slider (a little narrower than it).
    constexpr DesignRect morphBar      { 130, 500, 132, 20 };

    // Band knobs in frequency order: four rows per column, 125 Hz at the top left.
    constexpr int bandColumns[3] = { 305, 482, 660 };
    constexpr int bandRows[4] = { 101, 238, 375, 512 };
    constexpr int numBands = 12;

    constexpr DesignRect bandKnob (int band) noexcept
    {
        return { bandColumns[band / 4], bandRows[band % 4], 90, 90 };
    }

    // The L/R captions beside the band knobs, in member order: the left
    // channel's bands (125, 500, 2000 Hz; 250, 1000, 4000 Hz) carry "L", the
    // right channel's the others.
    struct CaptionPlace
    {
        const char* text;
        int cx;
        int row;   // 0 to 3, the band-knob row it stands in
    };

    constexpr CaptionPlace lrCaptions[12] = {
        { "L", 230, 0 }, { "L", 407, 0 }, { "L", 585, 0 },
        { "L", 230, 2 }, { "L", 407, 2 }, { "L", 585, 2 },
        { "R", 230, 1 }, { "R", 407, 1 }, { "R", 585, 1 },
        { "R", 230, 3 }, { "R", 407, 3 }, { "R", 585, 3 },
    };

    // A caption sits a little below the middle of its knob's height: its centre
    // is the knob's top plus the knob's height / 1.92, truncated, in single precision.
    inline juce::Rectangle<int> lrCaption (int index, int W, int H) noexcept
    {
        const auto& place = lrCaptions[index];
        const int kh = H * 90 / designHeight;
        const int knobTop = H * bandRows[place.row] / designHeight - kh / 2;
        const int lh = H * 24 / designHeight;
        const int T = (int) ((float) knobTop + (float) kh / 1.92f);
        const auto general = scaled ({ place.cx, bandRows[place.row], 24, 24 }, W, H);
        return general.withY (T - lh / 2);
    }

    // The A/B buttons hang from fractions of the panel's size, in single precision.
    inline juce::Rectangle<int> fractionPlaced (float fractionX, int dw, int dh, int W, int H) noexcept
    {
        const auto Wf = (float) W, Hf = (float) H;
        const int w = (int) (Wf * (float) dw / (float) designWidth);
        const int h = (int) (Hf * (float) dh / (float) designHeight);
        const int cx = (int) (Wf * fractionX);
        const int cy = (int) (Hf * 0.033f);
        return { cx - w / 2, cy - h / 2, w, h };
    }

    inline juce::Rectangle<int> abToggle (int W, int H) noexcept      { return fractionPlaced (0.24f, 36, 20, W, H); }
    inline juce::Rectangle<int> abCopyButton (int W, int H) noexcept  { return fractionPlaced (0.27f, 20, 20, W, H); }

    // The captions' font height: 17 % of the band knobs' height.
    inline float captionFontHeight (int bandKnobHeight) noexcept
    {
        return juce::jlimit (0.1f, 10000.0f, (float) (bandKnobHeight * 17) * 0.01f);
    }

    // The green rings' boxes: the knobs' own sizes.
    inline juce::Point<float> passRingSize (int W, int H) noexcept
    {
        return { (float) (W * 115 / designWidth), (float) (H * 115 / designHeight) };
    }

    inline juce::Point<float> wetDryRingSize (int W, int H) noexcept
    {
        return { (float) (W * 90 / designWidth), (float) (H * 90 / designHeight) };
    }

    // A picture's rectangle for paint: the same rule in single precision, not rounded.
    inline juce::Rectangle<float> paintedRect (DesignRect r, int W, int H) noexcept
    {
        const float w = (float) (W * r.w) / (float) designWidth;
        const float h = (float) (H * r.h) / (float) designHeight;
        const float x = (float) (W * r.cx) / (float) designWidth - 0.5f * w;
        const float y = (float) (H * r.cy) / (float) designHeight - 0.5f * h;
        return { x, y, w, h };
    }

    // The morph bar: its size in double precision rounded to single, its
    // corner as the placement rule has it.
    inline juce::Rectangle<float> morphBarRect (int W, int H) noexcept
    {
        const auto w = (float) ((double) W * 132.0 / 960.0);
        const auto h = (float) ((double) H * 20.0 / 600.0);
        const float x = (float) (W * morphBar.cx) / (float) designWidth - 0.5f * w;
        const float y = (float) (H * morphBar.cy) / (float) designHeight - 0.5f * h;
        return { x, y, w, h };
    }

    //==============================================================================
    // The window: from 960 x 600 up to the smaller of the displays' union
    // height + 300 and its width, at the ratio 1.6.
    constexpr double aspectRatio = (double) designWidth / (double) designHeight;

    // When the displays report nothing (a host without a screen description)
    // the limit would be zero: a 4K screen's width stands in for it.
    constexpr int fallbackMaximumSize = 3840;

    inline int maximumSize (juce::Rectangle<int> displaysUnion) noexcept
    {
        if (displaysUnion.getWidth() <= 0 || displaysUnion.getHeight() <= 0)
            return fallbackMaximumSize;

        return std::min (displaysUnion.getHeight() + 300, displaysUnion.getWidth());
    }
}
