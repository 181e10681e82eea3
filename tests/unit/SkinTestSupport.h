/*
 * Gives the skin tests ways to draw into an image, load an embedded picture and compare pixels.
 * Drawing goes through a callback, and stretched uses the same path to make a reference.
 * Comparisons are exact, with no tolerance, and opaqueArea is a comparison with an empty image.
 * The functions keep no state of their own, but loaded pictures come from JUCE's shared image
 * cache.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <BinaryData.h>

#include <functional>

// Rendering helpers for the skin tests: everything draws into software images,
// so no display is needed.
namespace skintest
{
    // Starts from a cleared image, so whatever the callback leaves undrawn stays transparent. A
    // width or height below 1 becomes 1, as an image needs at least one pixel.
    inline juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& draw)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true,
                           juce::SoftwareImageType());
        juce::Graphics g (image);
        draw (g);
        return image;
    }

    // Images of different size are unequal, and the size check must come first because the loops
    // use the size of a for both.
    inline bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                    return false;

        return true;
    }

    // Looks at alpha alone and stops at the first visible pixel. An image without pixels counts as
    // blank.
    inline bool isBlank (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;

        return true;
    }

    // Bounds of the pixels where two renders differ (empty when they agree).
    inline juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
    {
        // The limits start inverted, so the first difference replaces all four; right still at -1
        // means that none was found.
        int left = a.getWidth(), top = a.getHeight(), right = -1, bottom = -1;

        // The loops follow the size of a, so both images should have the same size.
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }

        // Right and bottom are inclusive, hence the + 1: a single difference at (3, 4) gives the
        // rectangle (3, 4, 1, 1).
        return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
    }

    // Bounds of the pixels that are not fully transparent.
    inline juce::Rectangle<int> opaqueArea (const juce::Image& image)
    {
        return differingArea (image, juce::Image (juce::Image::ARGB, image.getWidth(), image.getHeight(), true,
                                                  juce::SoftwareImageType()));
    }

    // Repeated calls can return the same cached pixels, so do not draw into the result.
    inline juce::Image picture (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }

    // A picture drawn stretched over (0, 0, w, h), as a reference.
    inline juce::Image stretched (const juce::Image& picture, int width, int height)
    {
        // The scale is target over source: a picture 100 wide drawn at width 50 is scaled by 0.5.
        return render (width, height, [&] (juce::Graphics& g)
        {
            g.drawImageTransformed (picture,
                                    juce::AffineTransform::scale ((float) width / (float) picture.getWidth(),
                                                                  (float) height / (float) picture.getHeight()),
                                    false);
        });
    }

    // The framework's default rotary angles, as a fresh slider holds them.
    inline juce::Slider::RotaryParameters defaultAngles()
    {
        return juce::Slider().getRotaryParameters();
    }
}
