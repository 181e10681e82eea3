/*
 * Draws popup-menu rows and the closed combo box from plain geometry and the colours handed in or
 * looked up. A row is laid out by cutting pieces off one shrinking rectangle: the icon or tick
 * column from the left, the submenu arrow from the right, and the text in what is left. The order
 * of those cuts therefore decides the layout. Neither function keeps any state between calls.
 */
#include "MenuDrawing.h"

namespace MenuDrawing
{
    void drawPopupRow (juce::LookAndFeel_V4& look, juce::Graphics& g, const juce::Rectangle<int>& area,
                       bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                       const juce::String& text, const juce::String& shortcutKeyText,
                       const juce::Drawable* icon, const juce::Colour* textColourToUse)
    {
        using namespace juce;

        if (isSeparator)
        {
            auto r = area.reduced (5, 0);
            // Leaves the one-pixel line in the middle: of a height of 9, 4 pixels are cut off and
            // the fifth is filled.
            r.removeFromTop (roundToInt (((float) r.getHeight() * 0.5f) - 0.5f));

            g.setColour (look.findColour (PopupMenu::textColourId).withAlpha (0.3f));
            g.fillRect (r.removeFromTop (1));
            return;
        }

        const auto textColour = textColourToUse == nullptr ? look.findColour (PopupMenu::textColourId)
                                                           : *textColourToUse;
        auto r = area.reduced (1);

        if (isHighlighted && isActive)
        {
            g.setColour (look.findColour (PopupMenu::highlightedBackgroundColourId));
            g.fillRect (r);
            // The highlight's text colour replaces even a colour the caller passed in; an inactive
            // row never gets here and stays at half strength.
            g.setColour (look.findColour (PopupMenu::highlightedTextColourId));
        }
        else
        {
            g.setColour (textColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
        }

        r.reduce (jmin (5, area.getWidth() / 20), 0);

        auto font = look.getPopupMenuFont();
        const auto maxFontHeight = (float) r.getHeight();

        if (font.getHeight() > maxFontHeight)
            font.setHeight (maxFontHeight);

        g.setFont (font);

        // Cut off even when there is neither icon nor tick, so that the texts of such rows line up
        // with ticked ones. A row 24 high has 22 left after the inset, which gives a column 17
        // wide.
        auto iconArea = r.removeFromLeft (roundToInt (maxFontHeight) - 5).toFloat();

        if (icon != nullptr)
        {
            icon->drawWithin (g, iconArea, RectanglePlacement::centred | RectanglePlacement::onlyReduceInSize, 1.0f);
            r.removeFromLeft (roundToInt (maxFontHeight * 0.5f));
        }
        else if (isTicked)
        {
            const auto tick = look.getTickShape (1.0f);
            g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, 0), true));
        }

        if (hasSubMenu)
        {
            // Measured from the look's own font, not from the copy that may have been shrunk to
            // the row.
            const auto arrowH = 0.6f * look.getPopupMenuFont().getAscent();
            const auto x = (float) r.removeFromRight ((int) arrowH).getX();
            const auto halfH = (float) r.getCentreY();

            Path path;
            path.startNewSubPath (x, halfH - arrowH * 0.5f);
            path.lineTo (x + arrowH * 0.6f, halfH);
            path.lineTo (x, halfH + arrowH * 0.5f);
            g.strokePath (path, PathStrokeType (2.0f));
        }

        // The text and the shortcut share this rectangle, one aligned left and the other right, so
        // it must already be clear of the arrow.
        r.removeFromRight (3);
        g.drawFittedText (text, r, Justification::centredLeft, 1);

        if (shortcutKeyText.isNotEmpty())
        {
            auto smaller = font;
            smaller.setHeight (smaller.getHeight() * 0.75f);
            smaller.setHorizontalScale (0.95f);
            g.setFont (smaller);
            g.drawText (shortcutKeyText, r, Justification::centredRight, true);
        }
    }

    void drawBox (juce::Graphics& g, int width, int height, juce::ComboBox& box,
                  juce::Colour fill, juce::Colour outline)
    {
        using namespace juce;

        // Square corners inside a property panel's choice row, rounded ones elsewhere.
        const auto cornerSize = box.findParentComponentOfClass<ChoicePropertyComponent>() != nullptr ? 0.0f : 3.0f;
        const Rectangle<int> boxBounds (0, 0, width + 2, height);

        g.setColour (fill);
        g.fillRoundedRectangle (boxBounds.toFloat(), cornerSize);

        g.setColour (outline);
        // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps straight
        // edges sharp.
        g.drawRoundedRectangle (boxBounds.toFloat().reduced (0.5f, 0.5f), cornerSize, 1.0f);

        // For a width of 100 the zone runs from 75 to 95, and the arrow's points lie at x = 78, 85
        // and 92.
        const Rectangle<int> arrowZone (width - 25, 0, 20, height);
        const auto cy = (float) (height / 2);

        Path path;
        path.startNewSubPath ((float) arrowZone.getX() + 3.0f, cy - 2.0f);
        path.lineTo ((float) arrowZone.getCentreX(), cy + 3.0f);
        path.lineTo ((float) arrowZone.getRight() - 3.0f, cy - 2.0f);

        g.setColour (box.findColour (ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
        g.strokePath (path, PathStrokeType (2.0f));
    }
}
