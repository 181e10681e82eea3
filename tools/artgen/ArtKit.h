#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

// Small drawing kit shared by the picture generators. Everything here is
// deterministic: noise comes from integer hashes, never from a clock.
namespace art
{
    using namespace juce;

    constexpr float pi = MathConstants<float>::pi;

    // Every picture is lit from the upper left.
    const Point<float> lightDirection { -0.70710678f, -0.70710678f };

    Image blank (int width, int height);
    bool savePng (const Image& image, const File& folder, const String& name);
    bool saveJpeg (const Image& image, const File& folder, const String& name, float quality);

    // Uniform value in [0, 1) from integer coordinates and a seed.
    float hash (int x, int y, int seed);
    // Smooth one-dimensional value noise in [0, 1).
    float smoothNoise (float x, int seed);

    Font font (float height, bool bold, float tracking = 0.0f);
    Font condensedFont (float height, bool bold, float tracking = 0.0f);

    // Draws text centred on a point.
    void textAt (Graphics& g, const String& text, Point<float> centre, const Font& f,
                 Justification justification = Justification::centred);

    // Point at `radius` from `centre`, `degrees` clockwise from straight up.
    Point<float> polar (Point<float> centre, float radius, float degrees);

    // A closed outline whose radius swings between rMin and rMax in `lobes`
    // rounded lobes, the first centred at `firstLobeDegrees` clockwise from up.
    Path lobedOutline (Point<float> centre, float rMin, float rMax, int lobes, float firstLobeDegrees);

    // A spun-metal disc texture (concentric brushing with a conical sheen
    // towards the light), as an image of the given size; pixels outside the
    // disc are left transparent.
    Image spunMetal (int width, int height, Point<float> centre, float radius, float baseLevel,
                     float sheen, int seed);

    // Soft shadow of a path, cast down and to the right (away from the light).
    void castShadow (Graphics& g, const Path& path, float offset, int blurRadius, float alpha);

    // Writes each pixel of `image` from fn (x, y) -> Colour (not premultiplied).
    template <typename Fn>
    void shadePixels (Image& image, Fn&& fn)
    {
        Image::BitmapData data (image, Image::BitmapData::readWrite);

        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                data.setPixelColour (x, y, fn (x, y));
    }

    inline uint8 clampByte (float v)    { return (uint8) jlimit (0, 255, (int) std::lround (v)); }
    inline Colour grey (float level, float alpha = 1.0f)
    {
        const auto v = clampByte (level);
        return Colour (v, v, v, alpha);
    }
}
