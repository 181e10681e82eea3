/*
 * Draws the control pictures as separate images: knob frames, rings, caps, levers, buttons, lamps
 * and preset icons. Each function starts from a blank picture, or from a copy of the shared knob
 * base, and paints from the lowest layer to the highest, so moving a step changes what covers
 * what. Raised parts are bright towards the upper left and dark towards the lower right, and
 * hollows are shaded the other way round. Shapes are kept a little inside the picture so that
 * outlines are not cut, and what is not painted stays transparent. No state is kept between calls.
 */
#include "Pictures.h"

namespace art
{
    //==========================================================================
    // Filmstrip knob, 300 x 300: grey collar disc, black lobed body, spun cap.

    namespace knob
    {
        const Point<float> centre { 150.0f, 150.0f };
        // With a half width of 150 this leaves 2 pixels of margin, enough for the outer half of
        // the 1.6-pixel edge line.
        constexpr float collarRadius = 148.0f;
        constexpr float bodyMin = 118.0f, bodyMax = 138.0f;
        constexpr float capRadius = 90.0f;
        // dotSize is a radius. The bead therefore covers 98 to 118 pixels from the centre, between
        // the seat of the cap at 95 and the body's smallest radius of 118. Changing one of these
        // means checking the others.
        constexpr float dotRadius = 108.0f, dotSize = 10.0f;
        constexpr int lobes = 9;
    }

    // Draws what stays the same in all frames. The lobes and the lighting do not turn; knobFrame
    // shows the position by the bead alone.
    Image knobBase()
    {
        using namespace knob;
        auto image = blank (300, 300);
        Graphics g (image);

        // Collar: a satin grey disc, lit from the upper left, with a fine edge.
        Path collar;
        collar.addEllipse (Rectangle<float> (2 * collarRadius, 2 * collarRadius).withCentre (centre));
        g.setGradientFill (ColourGradient (Colour (0xff9a9c9e), centre.x - 110, centre.y - 110,
                                           Colour (0xff4c4e50), centre.x + 110, centre.y + 110, false));
        g.fillPath (collar);
        g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.55f), centre.x - 100, centre.y - 100,
                                           Colours::black.withAlpha (0.6f), centre.x + 100, centre.y + 100, false));
        g.strokePath (collar, PathStrokeType (1.6f));

        // Body with its shadow on the collar; the shadow falls on the collar
        // only, so everything outside the disc stays transparent.
        const auto body = lobedOutline (centre, bodyMin, bodyMax, lobes, 0.0f);
        {
            Graphics::ScopedSaveState save (g);
            // The clip lasts only for this block. If it were left in place, it would go on cutting
            // the layers that follow.
            g.reduceClipRegion (collar);
            castShadow (g, body, 7.0f, 9, 0.75f);
        }

        g.setGradientFill (ColourGradient (Colour (0xff3a3b3d), centre.x - 90, centre.y - 110,
                                           Colour (0xff070708), centre.x + 80, centre.y + 100, false));
        g.fillPath (body);

        // Rim light on the side facing the light, dark edge on the far side.
        g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.42f), centre.x - 95, centre.y - 95,
                                           Colours::white.withAlpha (0.0f), centre.x + 10, centre.y + 10, false));
        g.strokePath (body, PathStrokeType (2.2f));
        // The second stroke fades in where the first has faded out, so the same outline is lit on
        // one side and dark on the other without a seam.
        g.setGradientFill (ColourGradient (Colours::black.withAlpha (0.0f), centre.x - 10, centre.y - 10,
                                           Colours::black.withAlpha (0.8f), centre.x + 95, centre.y + 95, false));
        g.strokePath (body, PathStrokeType (1.4f));

        // A soft sheen across the upper-left shoulder of the body.
        {
            Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (body);
            // A radial gradient whose radius is the distance between its two points, about 127
            // pixels. The rectangle below covers the whole picture, and the clip trims it to the
            // body.
            ColourGradient sheen (Colours::white.withAlpha (0.10f), centre.x - 60, centre.y - 70,
                                  Colours::white.withAlpha (0.0f), centre.x - 60 + 90, centre.y - 70 + 90, true);
            g.setGradientFill (sheen);
            g.fillRect (image.getBounds());
        }

        // Seat of the cap: a dark groove with a lit lower-right lip.
        Path seat;
        // Five pixels wider than the cap, so a ring of the groove remains visible once the cap is
        // painted over it.
        seat.addEllipse (Rectangle<float> (2 * (capRadius + 5), 2 * (capRadius + 5)).withCentre (centre));
        g.setGradientFill (ColourGradient (Colour (0xff020202), centre.x - 80, centre.y - 80,
                                           Colour (0xff2a2a2c), centre.x + 80, centre.y + 80, false));
        g.fillPath (seat);

        // The cap, spun metal with a chamfered edge.
        const auto metal = spunMetal (300, 300, centre, capRadius, 168.0f, 62.0f, 11);
        Path cap;
        cap.addEllipse (Rectangle<float> (2 * capRadius, 2 * capRadius).withCentre (centre));
        g.setFillType (FillType (metal, {}));
        g.fillPath (cap);

        g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.85f), centre.x - 60, centre.y - 60,
                                           Colours::black.withAlpha (0.55f), centre.x + 60, centre.y + 60, false));
        g.strokePath (cap, PathStrokeType (3.0f));
        Path inner;
        inner.addEllipse (Rectangle<float> (2 * (capRadius - 4.5f), 2 * (capRadius - 4.5f)).withCentre (centre));
        // The inner line reverses the light and dark of the outer one, and the narrow band between
        // them reads as a bevel.
        g.setGradientFill (ColourGradient (Colours::black.withAlpha (0.30f), centre.x - 60, centre.y - 60,
                                           Colours::white.withAlpha (0.35f), centre.x + 60, centre.y + 60, false));
        g.strokePath (inner, PathStrokeType (1.2f));
        return image;
    }

    Image knobFrame (const Image& base, int frame)
    {
        using namespace knob;
        // A JUCE Image is a handle to shared pixels, so a plain assignment would draw into the
        // base and each frame would also show the beads of earlier ones.
        auto image = base.createCopy();
        Graphics g (image);

        // Five degrees per frame: frame 0 is at -150, frame 30 at 0 and frame 60 at +150. The
        // frame number is not checked, and the printed scales rely on this mapping.
        const auto at = polar (centre, dotRadius, 5.0f * (float) frame - 150.0f);
        Path dot;
        dot.addEllipse (Rectangle<float> (2 * dotSize, 2 * dotSize).withCentre (at));

        // A white bead set into the body: dark ring, lit from the upper left.
        Path well;
        // Its radius is 11.5 against 10 for the bead, so painting the bead on top leaves a black
        // ring 1.5 pixels wide.
        well.addEllipse (Rectangle<float> (2 * dotSize + 3.0f, 2 * dotSize + 3.0f).withCentre (at));
        g.setColour (Colour (0xff000000));
        g.fillPath (well);
        g.setGradientFill (ColourGradient (Colour (0xffffffff), at.x - 3, at.y - 4,
                                           Colour (0xffc9cbcd), at.x + 6, at.y + 7, true));
        g.fillPath (dot);
        return image;
    }

    //==========================================================================
    // Ring knob pictures, 350 x 350.

    Image ringPicture (Colour body)
    {
        auto image = blank (350, 350);
        Graphics g (image);
        const Point<float> centre { 175.0f, 175.0f };

        // Seven lobes, one at twelve o'clock; the ring is turned when drawn,
        // so it is kept flat (no baked-in light).
        auto ring = lobedOutline (centre, 124.0f, 147.0f, 7, 0.0f);
        ring.addEllipse (Rectangle<float> (200.0f, 200.0f).withCentre (centre));
        // With the even-odd rule the inner circle of radius 100 cuts a transparent hole. This must
        // be set before filling, since the non-zero rule could fill the centre as well.
        ring.setUsingNonZeroWinding (false);
        g.setColour (body);
        g.fillPath (ring);

        // The dot: 128 px out, 116 degrees clockwise from three o'clock.
        const auto a = 116.0f * pi / 180.0f;
        // The picture's y axis points down, so growing angles run clockwise and the dot lands near
        // (119, 290), at the lower left. Counted from twelve o'clock this is 206 degrees, almost
        // exactly on the lobe at 4 x 360 / 7 = 205.7, where the ring is wide enough to hold it.
        const Point<float> at { centre.x + 128.0f * std::cos (a), centre.y + 128.0f * std::sin (a) };
        g.setColour (Colour (0xffd4d6d8));
        g.fillEllipse (Rectangle<float> (15.0f, 15.0f).withCentre (at));
        return image;
    }

    Image metalCap()
    {
        // The centre is 4 pixels higher than the ring's. With a radius of 105, the cap still
        // covers the ring's hole of radius 100 when both pictures are laid on the same square,
        // with 1 pixel to spare at the bottom.
        const Point<float> centre { 175.0f, 171.0f };
        auto image = blank (350, 350);
        Graphics g (image);
        const auto metal = spunMetal (350, 350, centre, 105.0f, 150.0f, 70.0f, 23);
        Path cap;
        cap.addEllipse (Rectangle<float> (210.0f, 210.0f).withCentre (centre));
        g.setFillType (FillType (metal, {}));
        g.fillPath (cap);
        return image;
    }

    //==========================================================================
    // Lever switches.

    static Path taperedLever (Point<float> base, Point<float> tip, float baseWidth, float tipWidth)
    {
        const auto dir = (tip - base) / tip.getDistanceFrom (base);
        const Point<float> n { -dir.y, dir.x };
        Path p;
        // Wound the same way as addEllipse, so the overlaps add up (non-zero
        // winding) instead of cancelling.
        p.startNewSubPath (base + n * (baseWidth * 0.5f));
        p.lineTo (base - n * (baseWidth * 0.5f));
        p.lineTo (tip - n * (tipWidth * 0.5f));
        p.lineTo (tip + n * (tipWidth * 0.5f));
        p.closeSubPath();
        p.addEllipse (Rectangle<float> (tipWidth * 1.18f, tipWidth * 1.18f).withCentre (tip));
        p.addEllipse (Rectangle<float> (baseWidth, baseWidth).withCentre (base));
        return p;
    }

    // Fills a lever with a glossy cylindrical shading across its width.
    static void fillCylinder (Graphics& g, const Path& lever, Point<float> base, Point<float> tip, float width,
                              Colour dark, Colour mid, Colour light)
    {
        const auto dir = (tip - base) / tip.getDistanceFrom (base);
        Point<float> n { -dir.y, dir.x };

        // The highlight sits on the side facing the upper left.
        if (n.x * lightDirection.x + n.y * lightDirection.y < 0)
            n = -n;

        // The gradient spans 1.2 widths, 0.6 on each side of the axis. Callers pass the tip's
        // width, so the tip's round, with a radius of 0.59 widths, still lies inside it and gets
        // the full shading.
        const auto a = base + n * (width * 0.6f);
        const auto b = base - n * (width * 0.6f);
        ColourGradient grad (light, a.x, a.y, dark, b.x, b.y, false);
        grad.addColour (0.22, light.interpolatedWith (mid, 0.3f));
        grad.addColour (0.45, mid);
        grad.addColour (0.8, dark);
        // Slightly lighter again than the stop before it. The bar's far edge falls at 1.1 / 1.2 =
        // 0.917, so this makes a faint rim of returned light along the shaded side.
        grad.addColour (0.92, mid.interpolatedWith (dark, 0.5f));
        g.setGradientFill (grad);
        g.fillPath (lever);
    }

    Image blackLever (bool on)
    {
        auto image = blank (115, 145);
        Graphics g (image);
        const Point<float> pivot { 57.0f, 40.0f };

        // Hexagonal brass nut seen from above the front: top face and the two
        // visible side faces.
        Path top, sides;
        // A hexagon squeezed from 46 to 22 in height looks tilted towards the viewer, and depth is
        // how far the side faces drop below the top one.
        const float rx = 46.0f, ry = 22.0f, depth = 14.0f;
        Point<float> v[6];

        for (int i = 0; i < 6; ++i)
        {
            const auto a = (float) i * pi / 3.0f;
            // Corner 0 is at the right and the numbers run clockwise on screen: corner 1 is near
            // (80, 59), corner 3 is at the left and corners 4 and 5 are at the back. Corners 0 to
            // 3 are thus the front edge, from which the side faces hang.
            v[i] = { pivot.x + rx * std::cos (a), pivot.y + ry * std::sin (a) };
        }

        top.startNewSubPath (v[0]);
        for (int i = 1; i < 6; ++i)
            top.lineTo (v[i]);
        top.closeSubPath();

        sides.startNewSubPath (v[0]);
        sides.lineTo (v[1]);
        sides.lineTo (v[2]);
        sides.lineTo (v[3]);
        sides.lineTo (v[3].translated (0, depth));
        sides.lineTo (v[2].translated (0, depth));
        sides.lineTo (v[1].translated (0, depth));
        sides.lineTo (v[0].translated (0, depth));
        sides.closeSubPath();

        // Top and sides are joined so that they cast one shadow; the same path later supplies the
        // outlines of both.
        Path nut (sides);
        nut.addPath (top);
        castShadow (g, nut, 4.0f, 5, 0.55f);

        // Side faces: left one catches more light than the front and right ones.
        for (int i = 0; i < 3; ++i)
        {
            Path face;
            face.startNewSubPath (v[i]);
            face.lineTo (v[i + 1]);
            face.lineTo (v[i + 1].translated (0, depth));
            face.lineTo (v[i].translated (0, depth));
            face.closeSubPath();
            // Indexed in corner order, so the first tone belongs to the right face, the second to
            // the front and the last, brightest one to the left.
            const Colour tones[] = { Colour (0xff6e5220), Colour (0xff9a7430), Colour (0xffb88d3e) };
            g.setGradientFill (ColourGradient (tones[i].brighter (0.15f), v[i].x, v[i].y,
                                               tones[i].darker (0.35f), v[i].x, v[i].y + depth, false));
            g.fillPath (face);
        }

        g.setGradientFill (ColourGradient (Colour (0xffeccf7c), pivot.x - 40, pivot.y - 22,
                                           Colour (0xff9d7631), pivot.x + 40, pivot.y + 22, false));
        g.fillPath (top);
        g.setColour (Colour (0xff4a3512).withAlpha (0.8f));
        g.strokePath (nut, PathStrokeType (0.8f));

        // Threaded bushing and the lever's socket.
        const auto bush = Rectangle<float> (44.0f, 21.0f).withCentre (pivot);
        g.setGradientFill (ColourGradient (Colour (0xffe9e9e6), bush.getX(), bush.getY(),
                                           Colour (0xff6d6d6a), bush.getRight(), bush.getBottom(), false));
        g.fillEllipse (bush);
        g.setColour (Colour (0xff3a3a38));
        g.drawEllipse (bush, 0.8f);
        g.setColour (Colour (0xff151515));
        g.fillEllipse (Rectangle<float> (24.0f, 11.0f).withCentre (pivot));

        // On points down towards the viewer, off points to the right. Around (104, 30) the tip's
        // radius of 9.4 and half the outline end at about 114, just inside the width of 115.
        const auto tip = on ? Point<float> { 57.0f, 133.0f } : Point<float> { 104.0f, 30.0f };
        const auto lever = taperedLever (pivot, tip, 11.0f, 16.0f);
        castShadow (g, lever, 3.0f, 4, 0.45f);
        g.setColour (Colours::black);
        // Stroked before the fill, which then hides the inner edges where the bar and its rounds
        // overlap.
        g.strokePath (lever, PathStrokeType (1.4f));
        fillCylinder (g, lever, pivot, tip, 16.0f, Colour (0xff050505), Colour (0xff1d1d1f), Colour (0xff7c7d80));

        if (! on)
        {
            // Nothing may reach the lower 55 rows when the lever points sideways.
            image.clear ({ 0, 90, 115, 55 });
        }

        return image;
    }

    Image whiteLever (bool on)
    {
        auto image = blank (943, 860);
        Graphics g (image);
        const Point<float> centre { 471.5f, 430.0f };

        Path hex;
        // The corners touch the picture's borders: the left and right ones at mid-height, the
        // others at a quarter and three quarters of the width of 943.
        hex.startNewSubPath (0.0f, 430.0f);
        hex.lineTo (235.75f, 0.0f);
        hex.lineTo (707.25f, 0.0f);
        hex.lineTo (943.0f, 430.0f);
        hex.lineTo (707.25f, 860.0f);
        hex.lineTo (235.75f, 860.0f);
        hex.closeSubPath();

        // Light grey nut: flat face, chamfered corners, bevelled edges.
        g.setGradientFill (ColourGradient (Colour (0xffe4e6e8), 150.0f, 80.0f, Colour (0xff9a9da1), 800.0f, 790.0f, false));
        g.fillPath (hex);

        {
            Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (hex);
            Path chamferOut (hex);
            Path face;
            face.addEllipse (Rectangle<float> (800.0f, 800.0f).withCentre (centre));
            chamferOut.addPath (face);
            // Under the even-odd rule the disc is taken out of the hexagon, so only the area near
            // the corners gets the chamfer shading. The disc's radius of 400 is below the distance
            // to the nearest side, about 413, so it does not reach an edge.
            chamferOut.setUsingNonZeroWinding (false);
            g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.35f), 120.0f, 100.0f,
                                               Colours::black.withAlpha (0.28f), 820.0f, 760.0f, false));
            g.fillPath (chamferOut);
        }

        g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.9f), 150.0f, 100.0f,
                                           Colour (0xff50545a), 800.0f, 760.0f, false));
        // The hexagon reaches the border, so half of a 14-pixel line would be cut off. Scaling
        // about the centre draws the outline about 7 pixels further in, which is that half.
        g.strokePath (hex, PathStrokeType (14.0f), AffineTransform::scale (0.985f, 0.984f, centre.x, centre.y));

        // Threaded collar and socket.
        const auto collar = Rectangle<float> (380.0f, 380.0f).withCentre (centre);
        Path collarPath;
        collarPath.addEllipse (collar);
        castShadow (g, collarPath, 22.0f, 30, 0.45f);
        // Made in the size of the whole picture, like the knob's cap, so that its centre matches
        // the collar without an offset.
        auto collarMetal = spunMetal (943, 860, centre, 190.0f, 176.0f, 60.0f, 31);
        g.setFillType (FillType (collarMetal, {}));
        g.fillPath (collarPath);

        // Four rings, at 150, 159, 168 and 177. Each is a dark circle moved down and right and a
        // light one moved up and left, which together look like a raised thread.
        for (float r = 150.0f; r < 186.0f; r += 9.0f)
        {
            g.setColour (Colours::black.withAlpha (0.22f));
            g.drawEllipse (Rectangle<float> (2 * r, 2 * r).withCentre (centre.translated (1.5f, 1.5f)), 2.5f);
            g.setColour (Colours::white.withAlpha (0.35f));
            g.drawEllipse (Rectangle<float> (2 * r, 2 * r).withCentre (centre.translated (-1.5f, -1.5f)), 2.0f);
        }

        g.setGradientFill (ColourGradient (Colour (0xff0c0c0c), centre.x - 90, centre.y - 90,
                                           Colour (0xff3b3b3d), centre.x + 90, centre.y + 90, false));
        g.fillEllipse (Rectangle<float> (230.0f, 230.0f).withCentre (centre));

        // Chrome lever.
        const auto tip = on ? Point<float> { 105.0f, 430.0f } : Point<float> { 838.0f, 430.0f };
        const auto lever = taperedLever (centre, tip, 120.0f, 150.0f);
        {
            // The lever's shadow falls on the nut only: outside the hexagon
            // the picture stays transparent.
            Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (hex);
            castShadow (g, lever, 26.0f, 34, 0.5f);
        }
        // The outline goes under the fill, so only the outer edge of the
        // overlapping parts shows.
        g.setColour (Colour (0xff2c2f33));
        g.strokePath (lever, PathStrokeType (9.0f));
        fillCylinder (g, lever, centre, tip, 150.0f, Colour (0xff3e4146), Colour (0xffaeb3b9), Colour (0xfffbfcfd));

        // Specular glint near the tip.
        const auto glint = tip + Point<float> (on ? 10.0f : -20.0f, -32.0f);
        g.setGradientFill (ColourGradient (Colours::white, glint.x, glint.y, Colours::white.withAlpha (0.0f),
                                           glint.x + 40.0f, glint.y, true));
        g.fillEllipse (Rectangle<float> (80.0f, 50.0f).withCentre (glint));
        return image;
    }

    //==========================================================================
    // A/B buttons.

    const Colour amber (246, 193, 17);
    const Colour unlitGrey (156, 156, 156);

    // Paints only the face, with a gradient fixed to the full area. A caller may therefore clip it
    // and paint parts in different colours while the shading still matches.
    static void buttonFace (Graphics& g, Rectangle<float> area, float corner, Colour face)
    {
        Path outline;
        outline.addRoundedRectangle (area.reduced (0.5f), corner);
        g.setGradientFill (ColourGradient (face.brighter (0.18f), area.getX(), area.getY(),
                                           face.darker (0.12f), area.getX(), area.getBottom(), false));
        g.fillPath (outline);
    }

    static void buttonEdge (Graphics& g, Rectangle<float> area, float corner)
    {
        Path outline;
        // The corner shrinks along with the inset to keep the light line roughly parallel to the
        // rim, so corner has to be larger than 0.8.
        outline.addRoundedRectangle (area.reduced (1.2f), corner - 0.8f);
        g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.55f), area.getX(), area.getY(),
                                           Colours::black.withAlpha (0.35f), area.getRight(), area.getBottom(), false));
        g.strokePath (outline, PathStrokeType (1.2f));
        Path rim;
        // Half a pixel of inset with a one-pixel line fills exactly the outermost pixel. It is
        // drawn last and covers the outer part of the light line.
        rim.addRoundedRectangle (area.reduced (0.5f), corner);
        g.setColour (Colour (0xff1e1e1e));
        g.strokePath (rim, PathStrokeType (1.0f));
    }

    Image abSelector (bool aLit)
    {
        auto image = blank (50, 33);
        Graphics g (image);
        const Rectangle<float> area (0.0f, 0.0f, 50.0f, 33.0f);
        const auto corner = 6.0f;

        Path outline;
        outline.addRoundedRectangle (area.reduced (0.5f), corner);
        {
            Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (outline);
            // A clip can only get smaller, so each half needs its own saved state; without
            // restoring it, the right half would meet the left one in an empty region and nothing
            // would be painted.
            g.reduceClipRegion (0, 0, 25, 33);
            buttonFace (g, area, corner, aLit ? amber : unlitGrey);
        }
        {
            Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (outline);
            g.reduceClipRegion (25, 0, 25, 33);
            buttonFace (g, area, corner, aLit ? unlitGrey : amber);
        }

        g.setColour (Colour (0xff2a2a2a));
        // One pixel wide and centred on x = 25, where the two clips meet, so it hides the seam.
        g.fillRect (24.5f, 1.0f, 1.0f, 31.0f);
        buttonEdge (g, area, corner);

        g.setColour (Colour (0xff1a1a1a));
        textAt (g, "A", { 12.75f, 16.5f }, font (21.0f, true));
        textAt (g, "B", { 37.5f, 16.5f }, font (21.0f, true));
        return image;
    }

    // The letter is the slot being copied to, not the source, and lit changes only the face
    // colour.
    Image abCopy (char target, bool lit)
    {
        auto image = blank (54, 54);
        Graphics g (image);
        const Rectangle<float> area (0.0f, 0.0f, 54.0f, 54.0f);
        const auto corner = 9.0f;
        buttonFace (g, area, corner, lit ? amber : unlitGrey);
        buttonEdge (g, area, corner);

        // Arrow pointing right, then the target slot's letter.
        Path arrowPath;
        arrowPath.addArrow ({ 7.0f, 27.0f, 29.0f, 27.0f }, 4.5f, 14.0f, 10.0f);
        g.setColour (Colours::black);
        g.fillPath (arrowPath);
        textAt (g, String::charToString ((juce_wchar) target), { 39.5f, 27.0f }, font (26.0f, true));
        return image;
    }

    //==========================================================================
    // Lamps: a square lens in a dark rounded bezel.

    Image lamp (int width, int height, Colour glow, bool lit)
    {
        auto image = blank (width, height);
        Graphics g (image);
        const auto w = (float) width, h = (float) height;
        // One hundredth of the shorter side, 13.5 pixels for a lamp of 1350 and 0.89 for one of 90
        // x 89. Insets, corners and line widths are multiples of it, so the lamp looks alike at
        // both sizes.
        const auto unit = jmin (w, h) / 100.0f;
        const Rectangle<float> area (0.0f, 0.0f, w, h);

        // Bezel.
        Path bezel;
        bezel.addRoundedRectangle (area.reduced (0.5f * unit), 16.0f * unit);
        g.setGradientFill (ColourGradient (Colour (0xff45474a), 0.0f, 0.0f, Colour (0xff0d0d0e), w, h, false));
        g.fillPath (bezel);
        g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.45f), 0.0f, 0.0f,
                                           Colours::white.withAlpha (0.0f), w * 0.6f, h * 0.6f, false));
        // Scaled in about the centre so that the line stays inside: in a square lamp its outer
        // side ends about 49.6 units from the middle, where the border is at 50.
        g.strokePath (bezel, PathStrokeType (1.6f * unit), AffineTransform::scale (0.985f, 0.985f, w * 0.5f, h * 0.5f));

        // Recess around the lens.
        const auto recess = area.reduced (12.0f * unit);
        Path recessPath;
        recessPath.addRoundedRectangle (recess, 8.0f * unit);
        g.setGradientFill (ColourGradient (Colour (0xff050505), 0.0f, 0.0f, Colour (0xff3a3b3d), w, h, false));
        g.fillPath (recessPath);

        const auto lens = area.reduced (16.0f * unit);
        Path lensPath;
        lensPath.addRoundedRectangle (lens, 6.0f * unit);
        const auto c = lens.getCentre();

        if (lit)
        {
            // The hot spot lies 8 units up and left of the centre, and the gradient's radius
            // reaches the lens's lower right corner. Colours go from nearly white through the glow
            // to a darkened glow there.
            ColourGradient grad (glow.interpolatedWith (Colours::white, 0.75f), c.x - 8 * unit, c.y - 8 * unit,
                                 glow.darker (0.9f), lens.getRight(), lens.getBottom(), true);
            grad.addColour (0.35, glow.interpolatedWith (Colours::white, 0.25f));
            grad.addColour (0.7, glow);
            g.setGradientFill (grad);
            g.fillPath (lensPath);
        }
        else
        {
            // An unlit lens is plain grey, so the glow colour passed in has no effect on this
            // branch.
            g.setGradientFill (ColourGradient (Colour (0xff4a4c4e), lens.getX(), lens.getY(),
                                               Colour (0xff2e3032), lens.getRight(), lens.getBottom(), false));
            g.fillPath (lensPath);
        }

        // Reflection of the light on the lens, upper left.
        const auto spec = Rectangle<float> (lens.getWidth() * 0.5f, lens.getHeight() * 0.28f)
                              .withPosition (lens.getX() + 6.0f * unit, lens.getY() + 5.0f * unit);
        g.setGradientFill (ColourGradient (Colours::white.withAlpha (lit ? 0.85f : 0.22f), spec.getX(), spec.getY(),
                                           Colours::white.withAlpha (0.0f), spec.getX(), spec.getBottom(), false));
        g.fillRoundedRectangle (spec, 8.0f * unit);
        return image;
    }

    //==========================================================================
    // Preset bar pictures.

    // The preset bar stretches its pictures over 1.1 times its own height from
    // its top edge, so only the upper 10/11 of each picture is ever seen: the
    // drawing keeps to that part and leaves the rest transparent.
    static float visibleHeight (int height)
    {
        // Rounded down to whole rows so that no partly visible row is used: a height of 51 gives
        // 46 and a height of 22 gives 20.
        return std::floor ((float) height * 10.0f / 11.0f);
    }

    Image floppy (int width, int height, bool writtenLabel)
    {
        auto image = blank (width, height);
        Graphics g (image);
        const auto w = (float) width, h = visibleHeight (height);
        // Drawing units for a 52 x 51 grid laid over the visible part. At a height of 51, v is
        // about 0.90, and the bar's stretch of 1.1 brings it back close to 1, so the disk does not
        // look squashed.
        const auto u = w / 52.0f, v = h / 51.0f;

        // Body: green, one corner cut.
        Path body;
        body.startNewSubPath (3 * u, 2 * v);
        body.lineTo (w - 9 * u, 2 * v);
        body.lineTo (w - 2 * u, 9 * v);
        body.lineTo (w - 2 * u, h - 3 * v);
        body.quadraticTo (w - 2 * u, h - 1 * v, w - 4 * u, h - 1 * v);
        body.lineTo (4 * u, h - 1 * v);
        body.quadraticTo (2 * u, h - 1 * v, 2 * u, h - 3 * v);
        body.lineTo (2 * u, 4 * v);
        body.quadraticTo (2 * u, 2 * v, 4 * u, 2 * v);
        body.closeSubPath();
        g.setGradientFill (ColourGradient (Colour (0xff3fbf4c), 0.0f, 0.0f, Colour (0xff146b24), w, h, false));
        g.fillPath (body);
        g.setColour (Colour (0xff0b3d14));
        g.strokePath (body, PathStrokeType (1.2f));

        // Metal shutter with its window.
        const Rectangle<float> shutter (14 * u, 2.5f * v, 24 * u, 15 * v);
        g.setGradientFill (ColourGradient (Colour (0xffe6e8ea), shutter.getX(), shutter.getY(),
                                           Colour (0xff8c9094), shutter.getRight(), shutter.getBottom(), false));
        g.fillRect (shutter);
        g.setColour (Colour (0xff2a2d30));
        g.fillRect (Rectangle<float> (5 * u, 10 * v).withPosition (29 * u, 5 * v));
        g.drawRect (shutter, 0.8f);

        // Label.
        const Rectangle<float> label (8 * u, 24 * v, w - 16 * u, h - 27 * v);
        g.setColour (Colour (0xfff7f7f2));
        g.fillRoundedRectangle (label, 1.5f * u);
        g.setColour (Colour (0xffbfc3c0));
        g.drawRoundedRectangle (label, 1.5f * u, 0.6f);

        if (writtenLabel)
        {
            // Two lines in a quick hand.
            g.setColour (Colour (0xff1d3f8f));
            for (int line = 0; line < 2; ++line)
            {
                Path stroke;
                const auto y0 = label.getY() + label.getHeight() * (0.36f + 0.32f * (float) line);
                const auto x0 = label.getX() + 3 * u;
                // The second line stops earlier, like the end of a short note. In grid units the
                // strokes are 29 and 22 long.
                const auto x1 = label.getRight() - (line == 0 ? 4 * u : 11 * u);
                stroke.startNewSubPath (x0, y0);

                for (float x = x0; x <= x1; x += 0.5f)
                {
                    // One wave takes 5 units, so the first line has 5.8 waves and the second 4.4.
                    // The slower sine below lets the line drift a little, and as nothing is
                    // random, the picture is the same on each run.
                    const auto t = (x - x0) / (5.0f * u);
                    stroke.lineTo (x, y0 + std::sin (t * 2.0f * pi) * 1.6f * v - std::sin (t * 0.9f) * 0.6f * v);
                }

                g.strokePath (stroke, PathStrokeType (1.3f * u, PathStrokeType::curved, PathStrokeType::rounded));
            }
        }

        // Light on the upper-left edge.
        g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.5f), 0.0f, 0.0f,
                                           Colours::white.withAlpha (0.0f), w * 0.5f, h * 0.5f, false));
        // The shifted line falls just inside the dark outline at the upper left, and its gradient
        // has faded out by the middle of the visible part.
        g.strokePath (body, PathStrokeType (0.8f), AffineTransform::translation (0.6f, 0.6f));
        return image;
    }

    Image redDot()
    {
        auto image = blank (50, 50);
        Graphics g (image);
        const Rectangle<float> disc (1.0f, 1.0f, 48.0f, 48.0f);
        g.setGradientFill (ColourGradient (Colour (0xffff5a4a), 17.0f, 15.0f, Colour (0xffa30f0f), 40.0f, 42.0f, true));
        g.fillEllipse (disc);
        g.setColour (Colour (0xff5c0606));
        // Inset by half the line's width, so the dark ring takes up the outer 3 pixels of the disc
        // and does not grow beyond it.
        g.drawEllipse (disc.reduced (1.5f), 3.0f);
        g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.7f), 18.0f, 12.0f,
                                           Colours::white.withAlpha (0.0f), 18.0f, 26.0f, false));
        g.fillEllipse (Rectangle<float> (22.0f, 13.0f).withCentre ({ 19.0f, 16.0f }));
        return image;
    }

    Image arrow (bool pointsRight)
    {
        auto image = blank (13, 22);
        Graphics g (image);
        Path triangle;
        // Centred in the part of the picture that the bar shows.
        const auto bottom = visibleHeight (22) - 1.0f;
        triangle.addTriangle (1.5f, 1.0f, 11.5f, (1.0f + bottom) * 0.5f, 1.5f, bottom);

        if (! pointsRight)
            triangle.applyTransform (AffineTransform::scale (-1.0f, 1.0f).translated (13.0f, 0.0f));

        g.setColour (Colours::white);
        g.fillPath (triangle);
        return image;
    }
}
