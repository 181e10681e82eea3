/*
 * Checks the embedded pictures and the knob filmstrip by decoding them and probing their pixels,
 * without stored reference images. A table of expected sizes and formats drives the decoding test.
 * The filmstrip tests fetch frames by index and measure where the bright dot sits. The others read
 * alpha and colour at chosen points, or count visible pixels that fall outside a shape. The tests
 * pass nothing to one another, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "SkinTestSupport.h"

#include "KnobFilmstrip.h"

using namespace skintest;

namespace
{
    // One row of expectations. The pointers refer to static data that the row does not own, and
    // width and height are in pixels.
    struct PictureCase
    {
        const char* name;
        const char* data;
        int size;
        int width, height;
        // Selects the signature to look for and whether an alpha channel is required; false means
        // JPEG.
        bool png;
    };

    // The decoding test walks this table, so a new picture is checked there once it has a row with
    // its exact pixel size.
    const PictureCase pictures[] = {
        { "lever_black_on", BinaryData::lever_black_on_png, BinaryData::lever_black_on_pngSize, 115, 145, true },
        { "lever_black_off", BinaryData::lever_black_off_png, BinaryData::lever_black_off_pngSize, 115, 145, true },
        { "lever_white_on", BinaryData::lever_white_on_png, BinaryData::lever_white_on_pngSize, 943, 860, true },
        { "lever_white_off", BinaryData::lever_white_off_png, BinaryData::lever_white_off_pngSize, 943, 860, true },
        { "ab_select_a", BinaryData::ab_select_a_png, BinaryData::ab_select_a_pngSize, 50, 33, true },
        { "ab_select_b", BinaryData::ab_select_b_png, BinaryData::ab_select_b_pngSize, 50, 33, true },
        { "ab_copy_b_lit", BinaryData::ab_copy_b_lit_png, BinaryData::ab_copy_b_lit_pngSize, 54, 54, true },
        { "ab_copy_b_unlit", BinaryData::ab_copy_b_unlit_png, BinaryData::ab_copy_b_unlit_pngSize, 54, 54, true },
        { "ab_copy_a_lit", BinaryData::ab_copy_a_lit_png, BinaryData::ab_copy_a_lit_pngSize, 54, 54, true },
        { "ab_copy_a_unlit", BinaryData::ab_copy_a_unlit_png, BinaryData::ab_copy_a_unlit_pngSize, 54, 54, true },
        { "ring_black", BinaryData::ring_black_png, BinaryData::ring_black_pngSize, 350, 350, true },
        { "ring_green", BinaryData::ring_green_png, BinaryData::ring_green_pngSize, 350, 350, true },
        { "cap_metal", BinaryData::cap_metal_png, BinaryData::cap_metal_pngSize, 350, 350, true },
        { "lamp_on", BinaryData::lamp_on_png, BinaryData::lamp_on_pngSize, 1350, 1350, true },
        { "lamp_off", BinaryData::lamp_off_png, BinaryData::lamp_off_pngSize, 1350, 1350, true },
        { "noise_on", BinaryData::noise_on_png, BinaryData::noise_on_pngSize, 90, 89, true },
        { "preset_save", BinaryData::preset_save_png, BinaryData::preset_save_pngSize, 52, 51, true },
        { "preset_save_as", BinaryData::preset_save_as_png, BinaryData::preset_save_as_pngSize, 51, 51, true },
        { "preset_red_dot", BinaryData::preset_red_dot_png, BinaryData::preset_red_dot_pngSize, 50, 50, true },
        { "preset_next", BinaryData::preset_next_png, BinaryData::preset_next_pngSize, 13, 22, true },
        { "preset_previous", BinaryData::preset_previous_png, BinaryData::preset_previous_pngSize, 13, 22, true },
        { "backdrop", BinaryData::backdrop_jpg, BinaryData::backdrop_jpgSize, 1920, 1200, false },
    };

    // Compares the leading bytes with a file signature and returns false at the first mismatch.
    bool startsWith (const char* data, int size, std::initializer_list<unsigned char> magic)
    {
        // Must come before the loop: a 3-byte picture tested against the four PNG bytes would
        // otherwise be read past its end.
        if (size < (int) magic.size())
            return false;

        int i = 0;
        // The data is plain char, which may be signed: 0x89 would then read as -119 and not equal
        // 137, hence the cast in the comparison.
        for (auto byte : magic)
            if ((unsigned char) data[i++] != byte)
                return false;

        return true;
    }
}

TEST (SkinPictures, EveryPictureDecodesAtItsSizeAndFormat)
{
    for (const auto& p : pictures)
    {
        // Adds the picture's name to failure messages, which would otherwise show the same source
        // line for whichever row failed.
        SCOPED_TRACE (p.name);
        // The false makes the stream read the embedded bytes in place instead of copying them,
        // which works because they outlive it.
        juce::MemoryInputStream stream (p.data, (size_t) p.size, false);
        // The decoder is chosen from the content of the stream, so success alone does not tell PNG
        // from JPEG; the signature checks below do that.
        const auto image = juce::ImageFileFormat::loadFrom (stream);

        // A failed assertion leaves the whole test, so the rows after an undecodable picture are
        // not visited, while a wrong size lets the loop go on.
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), p.width);
        EXPECT_EQ (image.getHeight(), p.height);

        if (p.png)
        {
            EXPECT_TRUE (startsWith (p.data, p.size, { 0x89, 'P', 'N', 'G' }));
            // This is about the pixel format, not about a pixel being transparent;
            // TransparencyWherePartsAskForIt looks at actual alpha values.
            EXPECT_TRUE (image.hasAlphaChannel());
        }
        else
        {
            EXPECT_TRUE (startsWith (p.data, p.size, { 0xff, 0xd8, 0xff }));
        }
    }
}

TEST (SkinPictures, FilmstripHasSixtyOneSquareFramesThatDifferOnlyByTheDot)
{
    // Serves as the reference for the centre pixel of the other frames.
    const auto first = knobfilmstrip::fetch (0);

    for (int k = 0; k < knobfilmstrip::numFrames; ++k)
    {
        SCOPED_TRACE (k);
        const auto frame = knobfilmstrip::fetch (k);
        ASSERT_TRUE (frame.isValid());
        EXPECT_EQ (frame.getWidth(), 300);
        EXPECT_EQ (frame.getHeight(), 300);
        EXPECT_TRUE (frame.hasAlphaChannel());
        // Transparent outside the collar disc.
        EXPECT_EQ (frame.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (frame.getPixelAt (299, 299).getAlpha(), 0);
        // The cap's centre is the same in every frame.
        EXPECT_EQ (frame.getPixelAt (150, 150), first.getPixelAt (150, 150));
    }
}

// The dot of frame k stands at about (5k - 150) degrees clockwise from up:
// find the brightest small blob outside the cap and check its direction.
TEST (SkinPictures, FilmstripDotTurnsFiveDegreesPerFrame)
{
    // Both ends, the middle and two frames between: the expected angles are -150, -70, 0, 70 and
    // 150 degrees. They stay clear of 180, so the result of atan2 needs no wrapping.
    for (int k : { 0, 16, 30, 44, 60 })
    {
        SCOPED_TRACE (k);
        const auto frame = knobfilmstrip::fetch (k);
        double sx = 0, sy = 0, n = 0;

        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x)
            {
                // Offsets run from the frame's centre to the pixel's centre. The half pixel keeps
                // them symmetric: columns 149 and 150 give -0.5 and 0.5.
                const auto dx = x + 0.5 - 150.0, dy = y + 0.5 - 150.0;
                const auto r = std::sqrt (dx * dx + dy * dy);
                const auto c = frame.getPixelAt (x, y);

                // The ring between radius 95 and 118 is where the dot is looked for, and the
                // brightness limit drops the darker pixels in that ring.
                if (r > 95 && r < 118 && c.getBrightness() > 0.7f)
                {
                    sx += dx;
                    sy += dy;
                    n += 1;
                }
            }

        // Requires a blob of more than 20 pixels, and also keeps the division below from running
        // with n at zero.
        ASSERT_GT (n, 20.0);
        // The mean offset points at the dot. Passing x first and y negated makes up zero and
        // clockwise positive, as y grows downwards: an offset of (0, -106) gives 0 degrees and
        // (106, 0) gives 90.
        const auto degrees = std::atan2 (sx / n, -sy / n) * 180.0 / juce::MathConstants<double>::pi;
        // The tolerance is less than half of the 5 degree step, so a strip shifted by one frame
        // fails.
        EXPECT_NEAR (degrees, 5.0 * k - 150.0, 2.0);
    }
}

TEST (SkinPictures, TransparencyWherePartsAskForIt)
{
    using namespace BinaryData;

    // The black lever pointing sideways leaves its lower 55 rows empty.
    const auto off = picture (lever_black_off_png, lever_black_off_pngSize);
    // Rows 90 to 144, the last 55 of the 145.
    EXPECT_TRUE (isBlank (off.getClippedImage ({ 0, 90, 115, 55 })));
    // Without this, a completely empty picture would pass the check above.
    EXPECT_FALSE (isBlank (off.getClippedImage ({ 0, 0, 115, 90 })));

    // Thrown down, it reaches the bottom edge.
    const auto on = picture (lever_black_on_png, lever_black_on_pngSize);
    EXPECT_FALSE (isBlank (on.getClippedImage ({ 0, 140, 115, 5 })));

    // The white nut's corners are outside the hexagon.
    const auto white = picture (lever_white_on_png, lever_white_on_pngSize);
    // This point and the next mirror each other, two pixels in from opposite corners of the 943 by
    // 860 picture.
    EXPECT_EQ (white.getPixelAt (2, 2).getAlpha(), 0);
    EXPECT_EQ (white.getPixelAt (940, 857).getAlpha(), 0);
    EXPECT_EQ (white.getPixelAt (471, 200).getAlpha(), 255);

    // The rings have a transparent hole and are transparent outside.
    for (const auto& ring : { picture (ring_black_png, ring_black_pngSize), picture (ring_green_png, ring_green_pngSize) })
    {
        // The centre of a 350 pixel ring is (175, 175); the next two probes go straight up from
        // it, so the radius is 175 minus y.
        EXPECT_EQ (ring.getPixelAt (175, 175).getAlpha(), 0);
        EXPECT_EQ (ring.getPixelAt (175, 80).getAlpha(), 0);   // radius 95: inside the hole
        EXPECT_EQ (ring.getPixelAt (175, 60).getAlpha(), 255); // radius 115: on the ring
        EXPECT_EQ (ring.getPixelAt (2, 2).getAlpha(), 0);
    }

    // An exact colour can be expected because this pixel is fully opaque, so no rounding from
    // premultiplied alpha comes in.
    EXPECT_EQ (picture (ring_black_png, ring_black_pngSize).getPixelAt (175, 60), juce::Colour (29, 29, 27));
    EXPECT_EQ (picture (ring_green_png, ring_green_pngSize).getPixelAt (175, 60), juce::Colour (70, 115, 70));

    // The A/B pictures are opaque but for their rounded border.
    for (const auto& ab : { picture (ab_select_a_png, ab_select_a_pngSize), picture (ab_copy_a_unlit_png, ab_copy_a_unlit_pngSize) })
    {
        EXPECT_EQ (ab.getPixelAt (ab.getWidth() / 2, 3).getAlpha(), 255);
        // Half transparent is enough, since anti-aliasing may leave a little colour in the corner
        // pixel.
        EXPECT_LT (ab.getPixelAt (0, 0).getAlpha(), 128);
    }
}

// Nothing, not even a soft shadow, may show outside the shapes the pictures
// are cut to: a host draws them over the panel.
TEST (SkinPictures, NothingShowsOutsideTheKnobDiscOrTheLeverNut)
{
    // Passes pixel centres to the predicate and counts the pixels it rejects that have non-zero
    // alpha. Returning the count lets a failure report how many pixels stray.
    auto countVisibleOutside = [] (const juce::Image& image, const std::function<bool (float, float)>& inside)
    {
        int visible = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (! inside ((float) x + 0.5f, (float) y + 0.5f) && image.getPixelAt (x, y).getAlpha() > 0)
                    ++visible;

        return visible;
    };

    // The grey disc is about 296 pixels across in every frame.
    for (int frame : { 0, 30, 60 })
    {
        // The radius of 149.5 leaves about 1.5 pixels around the disc, yet still puts the frame's
        // outermost pixels outside: pixel (0, 150) has its centre 149.501 away.
        const auto knob = knobfilmstrip::fetch (frame);
        EXPECT_EQ (countVisibleOutside (knob, [] (float x, float y)
                                        { return juce::Point<float> (x, y).getDistanceFrom ({ 150.0f, 150.0f }) <= 149.5f; }), 0)
            << "frame " << frame;
    }

    // The hexagonal nut of the white lever, with a pixel of anti-aliasing.
    juce::Path hex;
    // The corners lie at a quarter and three quarters of the width (235.75 and 707.25 of 943) and
    // at half the height (430 of 860).
    hex.startNewSubPath (0.0f, 430.0f);
    hex.lineTo (235.75f, 0.0f);
    hex.lineTo (707.25f, 0.0f);
    hex.lineTo (943.0f, 430.0f);
    hex.lineTo (707.25f, 860.0f);
    hex.lineTo (235.75f, 860.0f);
    hex.closeSubPath();

    // A mask holding alpha only, cleared at the start, so non-zero alpha marks the pixels that
    // belong to the nut.
    juce::Image nut (juce::Image::SingleChannel, 943, 860, true);
    {
        // The block ends the drawing context before the mask is read.
        juce::Graphics g (nut);
        g.setColour (juce::Colours::white);
        g.fillPath (hex);
        // The stroke is centred on the outline, so a width of 3 widens the mask by 1.5 pixels.
        g.strokePath (hex, juce::PathStrokeType (3.0f));
    }

    // The predicate receives pixel centres, and the cast to int turns them back into indices: 12.5
    // becomes 12.
    for (const auto& lever : { picture (BinaryData::lever_white_on_png, BinaryData::lever_white_on_pngSize),
                               picture (BinaryData::lever_white_off_png, BinaryData::lever_white_off_pngSize) })
        EXPECT_EQ (countVisibleOutside (lever, [&nut] (float x, float y)
                                        { return nut.getPixelAt ((int) x, (int) y).getAlpha() > 0; }), 0);
}
