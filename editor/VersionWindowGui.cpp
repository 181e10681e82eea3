/*
 * Draws the about card and lays out its two buttons. The constructor wires the buttons; resized
 * and paint then derive positions and text height from the current size, so the card scales with
 * its bounds. Closing only hides the component and clears aboutShown, leaving the object alive to
 * be shown again.
 */
#include "VersionWindowGui.h"
#include "ArgumentListOpener.h"

#ifndef KERROW_QAM_VENDOR_URL
 #define KERROW_QAM_VENDOR_URL "https://www.example.com/vantrel"
#endif

void VersionWindowGui::WebsiteLink::clicked()
{
    ArgumentListOpener::open (getURL().toString (true));
}

VersionWindowGui::VersionWindowGui (GrendalAudioProcessor& p)
    : AudioProcessorEditor (&p)
{
    addAndMakeVisible (websiteLink);
    // Calls resized at once, which is why the buttons need no bounds of their own here.
    setSize (400, 250);
    addAndMakeVisible (closeButton);

    closeButton.onClick = [this]
    {
        setVisible (false);
        aboutShown = 0;
    };

    websiteLink.setURL (juce::URL (getWebsiteAddress()));
    websiteLink.setButtonText (getWebsiteText());
}

VersionWindowGui::~VersionWindowGui() = default;

juce::String VersionWindowGui::getWebsiteAddress()
{
    return KERROW_QAM_VENDOR_URL;
}

// The scheme must go before the path is cut, or its own slashes would end the text at "https:". An
// address without a scheme is used whole.
juce::String VersionWindowGui::getWebsiteText()
{
    // The domain: the address without its scheme, "www." and path.
    auto domain = getWebsiteAddress().fromFirstOccurrenceOf ("://", false, false);

    if (domain.isEmpty())
        domain = getWebsiteAddress();

    domain = domain.upToFirstOccurrenceOf ("/", false, false);
    return domain.startsWithIgnoreCase ("www.") ? domain.substring (4) : domain;
}

juce::String VersionWindowGui::getAboutText()
{
    return "Kerrow Qam\nVersion 1.5.3 \nBuild date: 30 November 2021";
}

juce::Font VersionWindowGui::getAboutFont (float height)
{
    // Looked up once per process, since listing the typefaces is slow and every paint asks for the
    // font.
    static const bool installed = juce::Font::findAllTypefaceNames().contains ("Cooper Std");

    if (installed)
        return juce::Font ("Cooper Std", "Regular", height);

    return juce::Font (height);
}

void VersionWindowGui::resized()
{
    const auto W = getWidth(), H = getHeight();

    // Fractions give the link's size and centre; half the size is taken off for the corner. At 400
    // by 250 it is 240 by 25, placed at (80, 188).
    const auto lw = (int) ((float) W * 0.6f), lh = (int) ((float) H * 0.1f);
    websiteLink.setBounds ((int) ((float) W * 0.5f) - lw / 2, (int) ((float) H * 0.8f) - lh / 2, lw, lh);

    const auto cw = (int) ((double) W * 0.07), ch = (int) ((float) H * 0.12f);
    closeButton.setBounds ((int) ((double) W * 0.96) - cw / 2, (int) ((float) H * 0.065f) - ch / 2, cw, ch);
}

void VersionWindowGui::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.setOpacity (0.8f);
    g.fillAll();
    g.setOpacity (1.0f);

    // Text is 17 high at the design height of 250, and 34 at 500. The lower limit keeps the font
    // height above zero for an empty component.
    const auto height = juce::jlimit (0.1f, 10000.0f, (float) getHeight() * 17.0f / (float) designHeight);
    g.setFont (getAboutFont (height));
    g.setColour (juce::Colours::white);
    g.drawFittedText (getAboutText(), getLocalBounds(), juce::Justification::centred, 3, 1.0f);
}
