#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The drawing that the two menu looks share: one popup-list row, and the
// closed box in the colours each look chooses.
namespace MenuDrawing
{
    // A row of a popup list as LookAndFeel_V4 draws it, but with the full row
    // height (less the 1-pixel insets) as the font limit and a tick column five
    // pixels narrower than that limit.
    void drawPopupRow (juce::LookAndFeel_V4& look, juce::Graphics& g, const juce::Rectangle<int>& area,
                       bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                       const juce::String& text, const juce::String& shortcutKeyText,
                       const juce::Drawable* icon, const juce::Colour* textColour);

    // The closed box: two pixels wider than the component, so that it runs
    // square into the right edge, with its arrow 25 pixels from that edge.
    void drawBox (juce::Graphics& g, int width, int height, juce::ComboBox& box,
                  juce::Colour fill, juce::Colour outline);
}
