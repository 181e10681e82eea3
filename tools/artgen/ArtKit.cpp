/*
 * Makes, shades and saves pictures for the generators. The noise starts in hash, which smoothNoise
 * blends into a continuous curve, and spunMetal uses both to colour a disc pixel by pixel. The
 * outline, text and shadow helpers work on paths or on a Graphics that the caller supplies. The
 * two save functions share one writer and report failure through their result, so callers have to
 * check it. No function here keeps state between calls, so they can be called in any order.
 */
#include "ArtKit.h"

namespace art
{
    // The true argument clears the pixels, so the image starts fully transparent. The software
    // type keeps them in ordinary memory instead of a native image.
    Image blank (int width, int height)
    {
        Image image (Image::ARGB, width, height, true, SoftwareImageType());
        return image;
    }

    // Returns true only if opening, encoding and the final flush all succeed. The old file is
    // deleted first, so a failed save can leave a partial file or none.
    static bool writeWith (ImageFileFormat& format, const Image& image, const File& file)
    {
        // FileOutputStream appends to an existing file, so without this a second run would add its
        // picture after the old one.
        file.deleteFile();
        FileOutputStream out (file);

        if (! out.openedOk())
            return false;

        if (! format.writeImageToStream (image, out))
            return false;

        // The stream buffers its output, so a write error may show up only here; the status is
        // meaningful after the flush.
        out.flush();
        return out.getStatus().wasOk();
    }

    bool savePng (const Image& image, const File& folder, const String& name)
    {
        PNGImageFormat png;
        return writeWith (png, image, folder.getChildFile (name));
    }

    bool saveJpeg (const Image& image, const File& folder, const String& name, float quality)
    {
        JPEGImageFormat jpeg;
        jpeg.setQuality (quality);
        // JPEG has no alpha channel, hence the conversion to RGB.
        return writeWith (jpeg, image.convertedToFormat (Image::RGB), folder.getChildFile (name));
    }

    float hash (int x, int y, int seed)
    {
        // Unsigned arithmetic makes negative coordinates and overflowing products wrap in a
        // defined way. All-zero input stays zero through the mixing and returns 0.
        auto h = (uint32) x * 0x8da6b343u ^ (uint32) y * 0xd8163841u ^ (uint32) seed * 0xcb1ab31fu;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        // Keeps 24 bits, which a float holds exactly, so the largest result is 16777215 / 16777216
        // and 1 is never reached.
        return (float) (h & 0xffffffu) / 16777216.0f;
    }

    float smoothNoise (float x, int seed)
    {
        // floor, not a plain cast, keeps the fraction in range below zero: -0.25 gives i = -1 and
        // f = 0.75.
        const auto i = (int) std::floor (x);
        const auto f = x - (float) i;
        // Eases the blend so that its slope is zero at whole numbers and neighbouring segments
        // join without a kink; f = 0.25 gives t = 0.15625.
        const auto t = f * f * (3.0f - 2.0f * f);
        return hash (i, 0, seed) * (1.0f - t) + hash (i + 1, 0, seed) * t;
    }

    Font font (float height, bool bold, float tracking)
    {
        Font f ("DejaVu Sans", height, bold ? Font::bold : Font::plain);
        f.setExtraKerningFactor (tracking);
        return f;
    }

    Font condensedFont (float height, bool bold, float tracking)
    {
        Font f ("DejaVu Sans Condensed", height, bold ? Font::bold : Font::plain);
        f.setExtraKerningFactor (tracking);
        return f;
    }

    // The point's x is the text's middle, left edge or right edge, depending on the justification;
    // its y is always the middle of the box.
    void textAt (Graphics& g, const String& text, Point<float> centre, const Font& f, Justification justification)
    {
        g.setFont (f);
        const auto h = f.getHeight();
        // One extra text height of width leaves slack against clipping.
        const auto w = f.getStringWidthFloat (text) + h;
        auto area = Rectangle<float> (w, h * 1.4f).withCentre (centre);

        if (justification.testFlags (Justification::left))
            area.setX (centre.x);
        else if (justification.testFlags (Justification::right))
            area.setX (centre.x - w);

        g.drawText (text, area, justification, false);
    }

    Point<float> polar (Point<float> centre, float radius, float degrees)
    {
        const auto a = degrees * pi / 180.0f;
        // Sine and cosine swap their usual places because 0 degrees is up, and y is subtracted
        // because it grows downwards: 90 degrees lands at centre.x + radius.
        return { centre.x + radius * std::sin (a), centre.y - radius * std::cos (a) };
    }

    Path lobedOutline (Point<float> centre, float rMin, float rMax, int lobes, float firstLobeDegrees)
    {
        Path p;
        constexpr int steps = 1440;

        for (int i = 0; i < steps; ++i)
        {
            const auto degrees = 360.0f * (float) i / (float) steps;
            // The phase makes one full turn per lobe. With 12 lobes, a crest at 0 degrees reaches
            // rMax and the valley at 15 degrees rMin. The exponent below 1 lifts the halfway value
            // from 0.5 to about 0.68, which widens the crests.
            const auto phase = (degrees - firstLobeDegrees) * pi / 180.0f * (float) lobes;
            // Rounded crests, narrower valleys.
            const auto swing = std::pow (0.5f + 0.5f * std::cos (phase), 0.55f);
            const auto point = polar (centre, rMin + (rMax - rMin) * swing, degrees);

            if (i == 0)
                p.startNewSubPath (point);
            else
                p.lineTo (point);
        }

        // The last point lies a quarter of a degree before the first; closing draws that final
        // piece.
        p.closeSubPath();
        return p;
    }

    Image spunMetal (int width, int height, Point<float> centre, float radius, float baseLevel, float sheen, int seed)
    {
        auto image = blank (width, height);
        const auto lightAngle = std::atan2 (lightDirection.y, lightDirection.x);

        shadePixels (image, [&] (int x, int y)
        {
            const auto dx = (float) x + 0.5f - centre.x;
            const auto dy = (float) y + 0.5f - centre.y;
            const auto r = std::sqrt (dx * dx + dy * dy);

            // Painting goes on for 1.5 pixels past the radius, so a cut at the radius itself still
            // falls on opaque metal.
            if (r > radius + 1.5f)
                return Colour();

            const auto theta = std::atan2 (dy, dx);
            // Concentric brushing: fine rings plus a slower swell.
            const auto rings = (hash ((int) (r * 2.3f), 7, seed) - 0.5f) * 10.0f
                               + (smoothNoise (r * 0.35f, seed + 1) - 0.5f) * 8.0f;
            // Conical sheen: bright streaks on the radius towards the light and
            // opposite it, a fainter pair across.
            const auto c = 0.5f + 0.5f * std::cos (2.0f * (theta - lightAngle));
            // The doubled angle gives c = 1 both towards the light and opposite it, where the full
            // sheen is added, and c = 0 across, where a quarter is.
            const auto streak = std::pow (c, 6.0f) * sheen + std::pow (1.0f - c, 8.0f) * sheen * 0.25f;
            // Upper part a little brighter overall.
            const auto tilt = -(dy / radius) * 10.0f - (dx / radius) * 4.0f;
            // The sum may leave the range 0 to 255; grey rounds and clamps it. The radius must not
            // be zero, since the tilt divides by it.
            return grey (baseLevel + rings + streak + tilt);
        });

        return image;
    }

    void castShadow (Graphics& g, const Path& path, float offset, int blurRadius, float alpha)
    {
        // An offset of 10 moves the shadow 6 right and 10 down. Only the shadow is drawn, so the
        // shape itself has to be painted afterwards.
        DropShadow (Colours::black.withAlpha (alpha), blurRadius,
                    { roundToInt (offset * 0.6f), roundToInt (offset) }).drawForPath (g, path);
    }
}
