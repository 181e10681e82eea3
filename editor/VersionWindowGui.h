#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The about panel: a dark card over the editor panel with the product's name,
// version and build date, a link to the maker's web site and a close button.
class VersionWindowGui : public juce::AudioProcessorEditor
{
public:
    // The link button opens its address through the argument-list opener, never
    // through a shell as JUCE's own button would.
    class WebsiteLink : public juce::HyperlinkButton
    {
    public:
        using juce::HyperlinkButton::HyperlinkButton;
        void clicked() override;
        void clicked (const juce::ModifierKeys&) override    { clicked(); }
    };

    explicit VersionWindowGui (GrendalAudioProcessor& p);
    ~VersionWindowGui() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The card's text and its typeface, falling back to the default sans-serif
    // face where "Cooper Std" is not installed (JUCE would draw no glyphs).
    static juce::String getAboutText();
    static juce::Font getAboutFont (float height);

    // Settings: the maker's web address and the link's text (its domain).
    static juce::String getWebsiteAddress();
    static juce::String getWebsiteText();

    WebsiteLink websiteLink;
    int aboutShown = 0;
    int aboutShownPrev = -1;
    int designHeight = 250;
    juce::TextButton closeButton { "X" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionWindowGui)
};
