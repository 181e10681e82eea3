/*
 * Paints the empty front panel as one opaque 1920 x 1200 picture and, separately, a 960 x 600
 * mock-up with the control pictures laid over it. The panel starts as brushed metal written pixel
 * by pixel; a doubled transform then lets the remaining drawing work in design units. One table of
 * knob places feeds the shadows, the printed scales and the mock-up, so these stay aligned when a
 * knob moves. Other legends and controls have literal coordinates, which have to be changed by
 * hand in both places. Painting order matters, because later layers cover earlier ones.
 */
#include "Pictures.h"

// The front panel, drawn in the editor's 960 x 600 design units at twice the
// scale. Every control's place comes from the editor's layout table.
namespace art
{
    namespace
    {
        const Colour ink (0xffe9e7df);       // silk-screen legends
        const Colour softInk (0xffb4b2ab);   // minor ticks

        enum class Scale { zeroToTen, outputDb };

        // Centre and size are in design units. Size is the side of the square knob picture, so
        // half of it is the radius that the printed scale is built around. Only the title is
        // tested for null, which means that nothing is printed above the knob.
        struct KnobPlace
        {
            Point<float> centre;
            float size;
            const char* legend;
            const char* title;
            Scale scale;
        };

        // The order of the rows decides which frame each knob shows in the mock-up, because a
        // running counter picks it. For the panel the order is irrelevant as long as neighbours do
        // not overlap.
        const KnobPlace knobs[] = {
            { { 130.0f, 216.0f }, 115.0f, "88 Hz",   "LOW PASS",  Scale::zeroToTen },
            { { 841.0f, 216.0f }, 115.0f, "7.6 kHz", "HIGH PASS", Scale::zeroToTen },
            { { 305.0f, 101.0f }, 90.0f, "125 Hz",  nullptr, Scale::zeroToTen },
            { { 305.0f, 238.0f }, 90.0f, "175 Hz",  nullptr, Scale::zeroToTen },
            { { 305.0f, 375.0f }, 90.0f, "250 Hz",  nullptr, Scale::zeroToTen },
            { { 305.0f, 512.0f }, 90.0f, "350 Hz",  nullptr, Scale::zeroToTen },
            { { 482.0f, 101.0f }, 90.0f, "500 Hz",  nullptr, Scale::zeroToTen },
            { { 482.0f, 238.0f }, 90.0f, "700 Hz",  nullptr, Scale::zeroToTen },
            { { 482.0f, 375.0f }, 90.0f, "1 kHz",   nullptr, Scale::zeroToTen },
            { { 482.0f, 512.0f }, 90.0f, "1.4 kHz", nullptr, Scale::zeroToTen },
            { { 660.0f, 101.0f }, 90.0f, "2 kHz",   nullptr, Scale::zeroToTen },
            { { 660.0f, 238.0f }, 90.0f, "2.8 kHz", nullptr, Scale::zeroToTen },
            { { 660.0f, 375.0f }, 90.0f, "4 kHz",   nullptr, Scale::zeroToTen },
            { { 660.0f, 512.0f }, 90.0f, "5.6 kHz", nullptr, Scale::zeroToTen },
            { { 840.0f, 376.0f }, 90.0f, "WET / DRY", nullptr, Scale::zeroToTen },
            { { 839.0f, 512.0f }, 60.0f, "OUTPUT dB", nullptr, Scale::outputDb },
        };

        // The output knob turns over filmstrip frames 16 to 44, that is from
        // -70 to +70 degrees; its parameter runs from -12 to +12 dB with a
        // skew of 0.4 and the output stage doubles it.
        float outputDbToDegrees (float db)
        {
            // The level becomes a linear gain and is halved to take off the doubling of the output
            // stage. For example, +18 dB is a gain of 7.94, so the parameter behind it is 3.97.
            const auto value = std::pow (10.0f, db / 20.0f) * 0.5f;
            // The parameter's ends as gains: 10^(-12/20) and 10^(12/20). At -6 dB the value is
            // 0.2506, slightly under this minimum, and without the clamp at zero the fractional
            // power of a negative number would be NaN.
            const auto minimum = 0.25118864f, maximum = 3.9810719f;
            // -6 dB lies a hair below the lowest gain (-5.98 dB): it marks the stop.
            const auto proportion = std::pow (jmax (0.0f, (value - minimum) / (maximum - minimum)), 0.4f);
            // At 0 dB the value 0.5 gives a proportion of 0.067, which the skew lifts to 0.34, so
            // the mark lands near -23 degrees. Likewise +6 dB lands near +4 and +12 dB near +33,
            // so equal steps in dB are not equal steps in angle.
            return -70.0f + 140.0f * proportion;
        }

        void brushedMetal (Image& image)
        {
            // These are real pixels, not design units, because the metal is painted before the
            // doubled transform exists.
            const auto w = (float) image.getWidth(), h = (float) image.getHeight();

            shadePixels (image, [&] (int x, int y)
            {
                const auto fx = (float) x, fy = (float) y;
                // Both terms depend on the row alone, so each value runs unbroken across the full
                // width and reads as a brush line.
                const auto line = (hash (0, y, 5) - 0.5f) * 6.0f
                                  + (smoothNoise ((float) y * 0.21f, 6) - 0.5f) * 5.0f;
                // The noise changes slowly along x, one step per 70 pixels, while the large offset
                // per row makes neighbouring rows sample distant places, so the streaks do not
                // join up vertically.
                const auto streak = (smoothNoise (fx / 70.0f + (float) y * 31.7f, 7) - 0.5f) * 5.0f;
                const auto grain = (hash (x, y, 8) - 0.5f) * 2.5f;
                // Broad light from the upper left, a faint band of sheen.
                const auto light = 15.0f - 26.0f * (0.55f * fx / w + 0.45f * fy / h);
                // A bell curve across x, centred at 32 percent of the width. It adds 7 at its peak
                // and about 2.6 at a distance of 22 percent of the width.
                const auto sheen = 7.0f * std::exp (-std::pow ((fx - 0.32f * w) / (0.22f * w), 2.0f));
                // The light term runs from +15 at the top left to -11 at the bottom right, so the
                // base of 50 drifts from about 65 to 39 before texture and sheen. Green and blue
                // get slightly more than red, which cools the grey.
                const auto v = 50.0f + line + streak + grain + light + sheen;
                return Colour (clampByte (v), clampByte (v + 1.0f), clampByte (v + 3.0f));
            });
        }

        void panelBevel (Graphics& g)
        {
            // Light edges at the top and left and dark ones at the bottom and right make the panel
            // look raised under the same upper-left light as the metal. Each strip is 1.5 units,
            // which is 3 pixels in the finished picture.
            g.setColour (Colours::white.withAlpha (0.22f));
            g.fillRect (0.0f, 0.0f, 960.0f, 1.5f);
            g.fillRect (0.0f, 0.0f, 1.5f, 600.0f);
            g.setColour (Colours::black.withAlpha (0.55f));
            g.fillRect (0.0f, 598.5f, 960.0f, 1.5f);
            g.fillRect (958.5f, 0.0f, 1.5f, 600.0f);
        }

        void knobShadow (Graphics& g, const KnobPlace& k)
        {
            Path disc;
            // Slightly smaller than the knob picture, so the disc that casts the shadow stays
            // hidden under the knob.
            disc.addEllipse (Rectangle<float> (k.size * 0.98f, k.size * 0.98f).withCentre (k.centre));
            // The knob picture is drawn from the slider's top-left corner.
            castShadow (g, disc, 4.0f, 7, 0.7f);
        }

        void tick (Graphics& g, Point<float> c, float r0, float r1, float degrees, float thickness)
        {
            g.drawLine (Line<float> (polar (c, r0, degrees), polar (c, r1, degrees)), thickness);
        }

        void scale (Graphics& g, const KnobPlace& k)
        {
            // Ticks start 2 units outside this radius, so the knob picture laid over the panel
            // does not cover them.
            const auto r = k.size * 0.5f;

            if (k.scale == Scale::zeroToTen)
            {
                const auto numberFont = condensedFont (k.size > 100.0f ? 11.5f : 10.5f, true);

                for (int i = 0; i <= 20; ++i)
                {
                    // Twenty-one ticks run from -150 to +150 degrees, the same sweep as knobFrame.
                    // One step of 15 degrees is three filmstrip frames, so the number 5 at i = 10
                    // sits at 0 degrees, where frame 30 points.
                    const auto degrees = -150.0f + 15.0f * (float) i;
                    g.setColour (i % 2 == 0 ? ink : softInk);
                    tick (g, k.centre, r + 2.0f, r + (i % 2 == 0 ? 7.0f : 5.0f), degrees, i % 2 == 0 ? 1.2f : 0.8f);

                    if (i % 2 == 0)
                    {
                        g.setColour (ink);
                        textAt (g, String (i / 2), polar (k.centre, r + 14.5f, degrees), numberFont);
                    }
                }

                g.setColour (ink);
                textAt (g, k.legend, k.centre.translated (0.0f, r + 16.0f), condensedFont (10.0f, true, 0.04f));
            }
            else
            {
                // These are levels after the output stage, not parameter values; outputDbToDegrees
                // converts them. The two arrays are read with the same index and must keep the
                // same length and order.
                const float marks[] = { -6.0f, 0.0f, 6.0f, 12.0f, 18.0f };
                const char* texts[] = { "-6", "0", "+6", "+12", "+18" };

                for (int i = 0; i < 5; ++i)
                {
                    const auto degrees = outputDbToDegrees (marks[i]);
                    g.setColour (ink);
                    tick (g, k.centre, r + 2.0f, r + 7.0f, degrees, 1.2f);
                    textAt (g, texts[i], polar (k.centre, r + 17.5f, degrees), condensedFont (10.0f, true));
                }

                // Minor ticks every 3 dB in between.
                g.setColour (softInk);
                // The loop visits -3, 3, 9 and 15, each midway in dB between two numbered marks,
                // and stops before it would reach 21.
                for (float db = -3.0f; db < 18.0f; db += 6.0f)
                    tick (g, k.centre, r + 2.0f, r + 5.0f, outputDbToDegrees (db), 0.8f);

                g.setColour (ink);
                textAt (g, k.legend, k.centre.translated (0.0f, r + 11.0f), condensedFont (10.0f, true, 0.04f));
            }

            if (k.title != nullptr)
            {
                g.setColour (ink);
                textAt (g, k.title, k.centre.translated (0.0f, -r - 28.0f), condensedFont (12.0f, true, 0.12f));
            }
        }

        // The cross looks the same after a quarter turn, so only angles from 0 up to 90 degrees
        // give visibly different screws.
        void screw (Graphics& g, Point<float> c, float slotDegrees)
        {
            const auto r = 6.5f;
            Path head;
            head.addEllipse (Rectangle<float> (2 * r, 2 * r).withCentre (c));
            castShadow (g, head, 1.5f, 3, 0.8f);
            g.setGradientFill (ColourGradient (Colour (0xffd9dbdd), c.x - r, c.y - r, Colour (0xff55585c), c.x + r, c.y + r, false));
            g.fillPath (head);
            g.setColour (Colour (0xff2a2c2f));
            g.strokePath (head, PathStrokeType (0.5f));

            // Cross recess: dark slot, lit lower-right walls.
            for (int i = 0; i < 2; ++i)
            {
                const auto degrees = slotDegrees + 90.0f * (float) i;
                // Both ends are taken from the centre in opposite directions, so one line makes a
                // full arm and two turns of the loop make the cross.
                const Line<float> slot (polar (c, r * 0.7f, degrees), polar (c, r * 0.7f, degrees + 180.0f));
                // The light line is wider and shifted down and right, and it has to be drawn
                // before the dark slot, which then leaves only a thin lit edge showing.
                g.setColour (Colours::white.withAlpha (0.45f));
                g.drawLine (slot.getStart().x + 0.35f, slot.getStart().y + 0.35f, slot.getEnd().x + 0.35f, slot.getEnd().y + 0.35f, 1.8f);
                g.setColour (Colour (0xff17181a));
                g.drawLine (slot, 1.5f);
            }
        }

        void helpMark (Graphics& g, Point<float> c)
        {
            const auto r = 10.0f;
            Path disc;
            disc.addEllipse (Rectangle<float> (2 * r, 2 * r).withCentre (c));
            castShadow (g, disc, 1.5f, 3, 0.7f);
            g.setGradientFill (ColourGradient (Colour (0xff4fc25c), c.x - r, c.y - r, Colour (0xff17702a), c.x + r, c.y + r, false));
            g.fillPath (disc);
            g.setColour (Colour (0xff0c3d16));
            g.strokePath (disc, PathStrokeType (0.7f));
            g.setColour (Colours::white);
            textAt (g, "?", c.translated (0.0f, 0.3f), font (14.0f, true));
        }

        void lettering (Graphics& g)
        {
            const Point<float> c { 480.0f, 19.0f };
            const auto title = font (17.0f, true, 0.32f);
            // Engraved look: a dark line under the light letters.
            g.setColour (Colours::black.withAlpha (0.6f));
            textAt (g, "KERROW QAM", c.translated (0.5f, 0.7f), title);
            g.setColour (ink);
            textAt (g, "KERROW QAM", c, title);

            g.setColour (softInk);
            // The two rules sit 128 units either side of the title's centre at 480, so they must
            // move together with it.
            g.fillRect (Rectangle<float> (72.0f, 0.8f).withCentre ({ 352.0f, 19.0f }));
            g.fillRect (Rectangle<float> (72.0f, 0.8f).withCentre ({ 608.0f, 19.0f }));

            g.setColour (ink);
            textAt (g, "VANTREL", { 480.0f, 589.0f }, font (10.0f, true, 0.45f));
        }

        void legends (Graphics& g)
        {
            g.setColour (ink);
            const auto small = condensedFont (10.0f, true, 0.08f);
            textAt (g, "ODD / EVEN", { 840.0f, 55.0f }, small);

            // Where the lever points: left sums every band on both channels,
            // right splits them between left and right.
            const auto side = condensedFont (9.5f, true, 0.04f);
            textAt (g, "ALL", { 810.0f, 80.5f }, side);
            textAt (g, "L/R", { 869.0f, 80.5f }, side);
            textAt (g, "DELAY", { 910.0f, 44.0f }, small);
            textAt (g, "L", { 889.0f, 66.0f }, small);
            textAt (g, "R", { 889.0f, 90.0f }, small);
            textAt (g, "ENGAGE", { 755.0f, 444.0f }, small);
            textAt (g, "NOISE", { 925.0f, 501.0f }, small);
            textAt (g, "PATTERN", { 130.0f, 343.0f }, small);
            textAt (g, "LEVEL", { 45.0f, 430.0f }, small);
            textAt (g, "TARGET", { 130.0f, 450.0f }, small);
            textAt (g, "MORPH", { 130.0f, 521.0f }, small);
        }
    }

    Image backdrop()
    {
        // The metal fills the whole area, so no alpha channel is needed. The conversion comes
        // before the Graphics is created, because drawing has to go to the converted image.
        auto image = blank (1920, 1200).convertedToFormat (Image::RGB);
        brushedMetal (image);

        Graphics g (image);
        // From here on one unit is two pixels. Applying this before panelBevel is what makes its
        // 960 x 600 rectangles reach the picture's edges.
        g.addTransform (AffineTransform::scale (2.0f));
        panelBevel (g);

        // All shadows go down before any scale, so the shadow of one knob cannot darken the ticks
        // or legend of another.
        for (const auto& k : knobs)
            knobShadow (g, k);

        for (const auto& k : knobs)
            scale (g, k);

        legends (g);
        lettering (g);

        // The four screws mirror each other, 11 units from the sides and 48 from the top and
        // bottom, and only their slot angles differ.
        screw (g, { 11.0f, 48.0f }, 20.0f);
        screw (g, { 949.0f, 48.0f }, 65.0f);
        screw (g, { 11.0f, 552.0f }, 40.0f);
        screw (g, { 949.0f, 552.0f }, 5.0f);

        helpMark (g, { 923.0f, 20.0f });
        return image;
    }
}

namespace art
{
    Image previewPanel (const Image& panel, const Image& base)
    {
        auto image = blank (960, 600);
        Graphics g (image);
        // Needed because sources are shrunk a lot here: the panel to half its size and a
        // 1350-pixel lamp to 30.
        g.setImageResamplingQuality (Graphics::highResamplingQuality);
        g.drawImage (panel, { 0.0f, 0.0f, 960.0f, 600.0f });

        // Takes the centre of a control and stretches the picture to the given size without
        // keeping its proportions, so callers are responsible for width and height.
        const auto place = [&] (const Image& picture, float cx, float cy, float w, float h)
        {
            g.drawImage (picture, { cx - w * 0.5f, cy - h * 0.5f, w, h }, RectanglePlacement::stretchToFit);
        };

        int frame = 0;
        for (const auto& k : knobs)
        {
            // Steps of 7 spread the knobs over different positions while staying in range: 0 to 60
            // for ordinary knobs, 16 to 44 for the output knob. That one is at index 15, so 105 %
            // 29 = 18 gives frame 34, or +20 degrees.
            const auto f = k.scale == Scale::outputDb ? 16 + (frame * 7) % 29 : (frame * 7) % 61;
            place (knobFrame (base, f).rescaled ((int) k.size, (int) k.size, Graphics::highResamplingQuality),
                   k.centre.x, k.centre.y, k.size, k.size);
            ++frame;
        }

        place (whiteLever (false), 840, 80, 33, 33);
        place (blackLever (true), 755, 480, 40, 50);
        place (lamp (1350, 1350, Colour (60, 235, 80), true), 110, 370, 30, 30);
        place (lamp (1350, 1350, Colour (60, 235, 80), false), 150, 370, 30, 30);
        place (lamp (1350, 1350, Colour (60, 235, 80), false), 110, 410, 30, 30);
        place (lamp (1350, 1350, Colour (60, 235, 80), false), 150, 410, 30, 30);
        place (lamp (90, 89, Colour (255, 140, 20), true), 925, 525, 30, 30);
        place (abSelector (true), 230, 19, 36, 20);
        place (abCopy ('B', false), 259, 19, 20, 20);
        place (floppy (52, 51, false), 24.2f, 18.5f, 24.4f, 25.3f);
        place (floppy (51, 51, true), 199.8f, 18.5f, 24.4f, 25.3f);
        place (arrow (true), 179.2f, 18.5f, 20, 25.3f);
        place (arrow (false), 44.8f, 18.5f, 20, 25.3f);

        g.setColour (Colour (0xff006400));
        g.fillRect (898, 56, 25, 20);
        g.fillRect (898, 80, 25, 20);
        g.setColour (Colours::green.withAlpha (0.5f));
        // A translucent ring over the first knob, worked out from a 115-unit square at (73, 161):
        // the inset is 4 percent of the side, the diameter is what remains and the line is 5
        // percent thick.
        g.drawEllipse (Rectangle<float> (73 + 4.6f, 159 + 2 + 4.6f, 105.8f, 105.8f), 5.75f);
        return image;
    }
}
