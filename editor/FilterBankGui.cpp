#include "FilterBankGui.h"
#include "ArgumentListOpener.h"
#include "MorphBlend.h"
#include "PanelLayout.h"
#include "RegularFile.h"
#include "UserStateEdit.h"

#include <BinaryData.h>

#include <algorithm>

namespace
{
    using P = GrendalAudioProcessor;

    // The band parameters in the order of the band knobs, 125 Hz to 5600 Hz.
    constexpr const auto& bandParameterIds = P::bandParameterIds;

    juce::Image picture (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }

    // The pattern buttons' parameters, in the order of patternButtons().
    const std::array<const juce::String*, 4> patternParameterIds { &P::paramAButton, &P::paramBButton,
                                                                   &P::paramCButton, &P::paramRandButton };

    // The order in which the constructor prepares the L/R captions.
    constexpr int captionInitOrder[12] = { 0, 1, 2, 6, 7, 8, 3, 4, 5, 9, 10, 11 };

    enum MenuItem { helpItem = 1, aboutItem = 2 };
}

template <size_t... I>
std::array<FilterBankGui::SliderAttachment, 12> FilterBankGui::makeBandAttachments (juce::AudioProcessorValueTreeState& state,
                                                                                   std::array<juce::Slider, 12>& knobs,
                                                                                   std::index_sequence<I...>)
{
    return { SliderAttachment (state, *bandParameterIds[I], knobs[I])... };
}

//==============================================================================
FilterBankGui::FilterBankGui (GrendalAudioProcessor& p)
    : AudioProcessorEditor (&p),
      presetBar (p),
      morphTargetMenu (p),
      aboutPanel (p),
      audioProcessor (p),
      lowPassAttachment (p.treeState, P::paramLowPass, lowPassKnob),
      highPassAttachment (p.treeState, P::paramHighPass, highPassKnob),
      bandAttachments (makeBandAttachments (p.treeState, bandKnobs, std::make_index_sequence<12>())),
      oddEvenAttachment (p.treeState, P::paramToggleButton, oddEvenSwitch),
      wetDryAttachment (p.treeState, P::paramWetDry, wetDryKnob),
      aAttachment (p.treeState, P::paramAButton, aButton),
      bAttachment (p.treeState, P::paramBButton, bButton),
      cAttachment (p.treeState, P::paramCButton, cButton),
      randAttachment (p.treeState, P::paramRandButton, randButton),
      outputGainAttachment (p.treeState, P::paramOutputGain, outputGainKnob),
      leftDelayAttachment (p.treeState, P::paramLeftDelay, leftDelaySlider),
      rightDelayAttachment (p.treeState, P::paramRightDelay, rightDelaySlider),
      noiseAttachment (p.treeState, P::paramFloorNoise, noiseButton),
      bypassAttachment (p.treeState, P::paramBypassButton, bypassSwitch),
      morphAttachment (p.treeState, P::paramMorphingSlider, morphSlider)
{
    for (auto& knob : bandKnobs)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
    }

    showWarning = [] (const juce::String& title, const juce::String& text)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text, "OK");
    };

    setSize (designWidth, designHeight);

    backgroundImage = picture (BinaryData::backdrop_jpg, BinaryData::backdrop_jpgSize);
    lampOnImage = picture (BinaryData::lamp_on_png, BinaryData::lamp_on_pngSize);
    lampOffImage = picture (BinaryData::lamp_off_png, BinaryData::lamp_off_pngSize);
    noiseOnImage = picture (BinaryData::noise_on_png, BinaryData::noise_on_pngSize);
    noiseOffImage = lampOffImage;
    drawScaledBackdrop();

    manualFile = PresetManager::getSharedDocumentsFolder()
                     .getChildFile ("Vantrel/Kerrow Qam/User Guide/Kerrow Qam User Manual.pdf")
                     .getFullPathName();

    oddEvenSwitch.setLookAndFeel (&oddEvenSkin);
    oddEvenSwitch.setClickingTogglesState (true);
    oddEvenSwitch.addListener (this);
    addAndMakeVisible (oddEvenSwitch);

    // One of four for the user's clicks, but four parameters for the host:
    // no radio group, which would turn a button off whenever the host lit
    // another, and write that back. A click never toggles by itself; the
    // panel lights the clicked button alone.
    const auto pattern = patternButtons();

    for (size_t i = 0; i < pattern.size(); ++i)
    {
        pattern[i]->setClickingTogglesState (false);
        addAndMakeVisible (pattern[i]);
        pattern[i]->setTriggeredOnMouseDown (true);
        pattern[i]->addListener (this);
        patternLit[i] = pattern[i]->getToggleState();
    }

    for (auto index : captionInitOrder)
        initLabel (&lrLabels[(size_t) index], PanelLayout::lrCaptions[index].text);

    initLabel (&aLabel, "A");
    initLabel (&bLabel, "B");
    initLabel (&cLabel, "C");
    initLabel (&randLabel, "Rnd");

    // A screen reader names each lamp by the caption beside it.
    const std::array<juce::Label*, 4> patternCaptions { &aLabel, &bLabel, &cLabel, &randLabel };

    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i]->setTitle (patternCaptions[i]->getText());

    noiseButton.setClickingTogglesState (true);
    addAndMakeVisible (noiseButton);
    noiseButton.setTriggeredOnMouseDown (true);
    noiseButton.addListener (this);

    bypassSwitch.setLookAndFeel (&bypassSkin);
    bypassSwitch.setClickingTogglesState (true);
    addAndMakeVisible (bypassSwitch);
    bypassSwitch.setTriggeredOnMouseDown (true);

    abSkin.skinMode = 0;
    abToggle.setLookAndFeel (&abSkin);
    abToggle.addListener (this);
    abToggle.setClickingTogglesState (true);
    addAndMakeVisible (abToggle);

    skipNextSwap = 1;
    abCopySkin.skinMode = 2;
    abCopyButton.setLookAndFeel (&abCopySkin);
    abCopyButton.addListener (this);
    abCopyButton.setClickingTogglesState (true);
    addAndMakeVisible (abCopyButton);

    // Shows the slot that was active when the editor last closed; the call
    // swaps nothing.
    abToggle.setToggleState (audioProcessor.activeStateSlot != 0, juce::dontSendNotification);
    buttonClicked (&abToggle);

    for (auto* label : { &aLabel, &bLabel, &cLabel, &randLabel })
        label->setVisible (true);

    addAndMakeVisible (presetBar);
    addAndMakeVisible (morphTargetMenu);

    lowPassKnob.setLookAndFeel (&passKnobSkin);
    highPassKnob.setLookAndFeel (&passKnobSkin);

    for (auto& knob : bandKnobs)
        knob.setLookAndFeel (&bandKnobSkin);

    wetDryKnob.setLookAndFeel (&wetDryKnobSkin);

    outputGainKnobSkin.frameRange = { 16.0f, 44.0f };
    outputGainKnob.setLookAndFeel (&outputGainKnobSkin);
    outputGainKnobSkin.doubleClickEnabled = true;
    outputGainKnobSkin.doubleClickValue = 1.0f;
    outputGainKnobSkin.drawRing = 1;

    leftDelaySlider.setLookAndFeel (&leftDelaySkin);
    rightDelaySlider.setLookAndFeel (&rightDelaySkin);

    passKnobSkin.showValueLabel = false;
    wetDryKnobSkin.showValueLabel = false;

    bandKnobSkin.doubleClickEnabled = true;
    bandKnobSkin.doubleClickValue = 0.0f;
    passKnobSkin.doubleClickEnabled = true;
    passKnobSkin.doubleClickValue = 0.0f;

    addAndMakeVisible (lowPassKnob);
    addAndMakeVisible (highPassKnob);

    for (auto& knob : bandKnobs)
        addAndMakeVisible (knob);

    addAndMakeVisible (wetDryKnob);
    addAndMakeVisible (outputGainKnob);
    addAndMakeVisible (leftDelaySlider);
    addAndMakeVisible (rightDelaySlider);

    morphSlider.addListener (this);
    addAndMakeVisible (morphSlider);

    addAndMakeVisible (menuButton);
    menuButton.setClickingTogglesState (true);
    menuButton.addListener (this);

    addAndMakeVisible (levelMeter);

    addAndMakeVisible (aboutPanel);
    aboutPanel.setVisible (false);

    // The knobs stand where the state put them: what came before the window
    // opened is not carried out.
    morphCarriedOut = audioProcessor.arrivals.latestStamp();
    followedRestores = audioProcessor.arrivals.restoresEnded();
    knobWritesStamp = morphCarriedOut;
    morphWatch = std::make_unique<MorphWatch> (*this);

    startTimer (3000);
}

// The members go in reverse order: attachments, controls, then their skins.
FilterBankGui::~FilterBankGui()
{
    morphWatch.reset();
    cancelPendingUpdate();
}

void FilterBankGui::initLabel (juce::Label* label, const char* text)
{
    label->setText (text, juce::dontSendNotification);
    label->setFont (captionFont);
    label->setColour (juce::Label::textColourId, juce::Colours::white);
    label->setJustificationType (juce::Justification::centred);
    addAndMakeVisible (label);
    label->setVisible (false);
}

//==============================================================================
void FilterBankGui::resized()
{
    using namespace PanelLayout;
    const int W = getWidth(), H = getHeight();
    const auto place = [W, H] (juce::Component& child, DesignRect r) { child.setBounds (scaled (r, W, H)); };

    place (lowPassKnob, PanelLayout::lowPassKnob);
    place (highPassKnob, PanelLayout::highPassKnob);
    passKnobSkin.ringSize = passRingSize (W, H);

    for (int band = 0; band < numBands; ++band)
        place (bandKnobs[(size_t) band], bandKnob (band));

    place (wetDryKnob, PanelLayout::wetDryKnob);
    wetDryKnobSkin.ringSize = wetDryRingSize (W, H);

    place (outputGainKnob, PanelLayout::outputGainKnob);
    place (oddEvenSwitch, PanelLayout::oddEvenSwitch);
    place (leftDelaySlider, leftDelay);
    place (rightDelaySlider, rightDelay);

    for (int i = 0; i < 12; ++i)
        lrLabels[(size_t) i].setBounds (lrCaption (i, W, H));

    place (presetBar, PanelLayout::presetBar);
    place (morphTargetMenu, morphTarget);
    place (morphSlider, PanelLayout::morphSlider);
    place (menuButton, PanelLayout::menuButton);
    menuButton.setAlpha (0.2f);

    place (aButton, PanelLayout::aButton);
    aButton.setAlpha (0.0f);
    place (aLabel, PanelLayout::aLabel);
    place (bButton, PanelLayout::bButton);
    bButton.setAlpha (0.0f);
    place (bLabel, PanelLayout::bLabel);
    place (cButton, PanelLayout::cButton);
    cButton.setAlpha (0.0f);
    place (cLabel, PanelLayout::cLabel);
    place (randButton, PanelLayout::randButton);
    randButton.setAlpha (0.0f);
    place (randLabel, PanelLayout::randLabel);
    place (noiseButton, PanelLayout::noiseButton);
    noiseButton.setAlpha (0.0f);

    place (bypassSwitch, PanelLayout::bypassSwitch);
    place (levelMeter, PanelLayout::levelMeter);
    place (aboutPanel, PanelLayout::aboutPanel);
    abToggle.setBounds (PanelLayout::abToggle (W, H));
    abCopyButton.setBounds (PanelLayout::abCopyButton (W, H));

    captionFont.setHeight (captionFontHeight (bandKnobs[0].getHeight()));

    for (auto& label : lrLabels)
        label.setFont (captionFont);

    for (auto* label : { &aLabel, &bLabel, &cLabel, &randLabel })
        label->setFont (captionFont);

    drawScaledBackdrop();
}

void FilterBankGui::drawScaledBackdrop()
{
    const int W = getWidth(), H = getHeight();

    if (W <= 0 || H <= 0 || ! backgroundImage.isValid())
    {
        scaledBackdrop = {};
        return;
    }

    if (scaledBackdrop.getWidth() == W && scaledBackdrop.getHeight() == H)
        return;

    // Drawn exactly as paint would draw the picture itself, so the copy shows
    // the same pixels.
    scaledBackdrop = juce::Image (juce::Image::ARGB, W, H, true);
    juce::Graphics g (scaledBackdrop);
    g.drawImage (backgroundImage, { 0.0f, 0.0f, (float) W, (float) H }, juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
void FilterBankGui::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const auto fullArea = juce::Rectangle<float> (0.0f, 0.0f, (float) W, (float) H);
    const auto drawInto = [&g] (const juce::Image& image, juce::Rectangle<float> area)
    {
        if (image.isValid() && g.clipRegionIntersects (area.getSmallestIntegerContainer()))
            g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
    };

    // 1. The face.
    if (aboutPanel.aboutShown != 0)
    {
        drawInto (blurredSnapshot, fullArea);
        g.setColour (juce::Colours::black);
        g.setOpacity (0.2f);
        g.fillAll();
    }
    else if (scaledBackdrop.isValid() && scaledBackdrop.getWidth() == W && scaledBackdrop.getHeight() == H
             && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
    {
        g.drawImageAt (scaledBackdrop, 0, 0);
    }
    else
    {
        drawInto (backgroundImage, fullArea);
    }

    const auto oddEven = audioProcessor.valueToggleButton.load();

    if (! takingSnapshot)
    {
        // 2. The L/R captions and the delays only mean something while the
        //    bands are split between the channels.
        const bool split = oddEven < 0.5f && visibilityMode != 0;

        for (auto& label : lrLabels)
            label.setVisible (split);

        for (auto* delay : { &leftDelaySlider, &rightDelaySlider })
        {
            delay->setEnabled (split);
            delay->setAlpha (split ? 1.0f : 0.4f);
        }

        // 3. One more paint after the switch moved.
        if (oddEven != (float) cachedOddEven)
        {
            cachedOddEven = (int) oddEven;
            repaint();
        }
    }

    // 4. The lamps.
    if (visibilityMode != 0)
    {
        const struct { PanelLayout::DesignRect place; float mirror; const juce::Image& on; const juce::Image& off; } lamps[] = {
            { PanelLayout::aButton, audioProcessor.valueAButton.load(), lampOnImage, lampOffImage },
            { PanelLayout::bButton, audioProcessor.valueBButton.load(), lampOnImage, lampOffImage },
            { PanelLayout::cButton, audioProcessor.valueCButton.load(), lampOnImage, lampOffImage },
            { PanelLayout::randButton, audioProcessor.valueRandButton.load(), lampOnImage, lampOffImage },
            { PanelLayout::noiseButton, audioProcessor.valueFloorNoise.load(), noiseOnImage, noiseOffImage },
        };

        for (const auto& lamp : lamps)
            drawInto (lamp.mirror != 0.0f ? lamp.on : lamp.off, PanelLayout::paintedRect (lamp.place, W, H));
    }

    if (! takingSnapshot)
    {
        // 5. The meter's values for its next paint.
        levelMeter.levelL = audioProcessor.rmsLeft.load();
        levelMeter.levelR = audioProcessor.rmsRight.load();
        levelMeter.channelCount = audioProcessor.getTotalNumInputChannels();
        levelMeter.peakL = audioProcessor.peakLeft.load();
        levelMeter.peakR = audioProcessor.peakRight.load();

        followRestores();

        // 6. and 7. The morph follows a new preset or a new target, once a
        //    preset has been chosen since the editor opened, where the slider
        //    stands. A restore since the request voids it: the restored state
        //    stands. A preset that stores its morph position stands as it was
        //    saved.
        auto& arrivals = audioProcessor.arrivals;
        const auto morph = morphSlider.getValue();

        if (presetBar.morphRescanRequest != 0 && arrivals.restoreBegunSince (presetBar.morphRescanStamp))
            presetBar.morphRescanRequest = 0;

        if (morphTargetMenu.morphChanged != 0 && arrivals.restoreBegunSince (morphTargetMenu.morphChangedStamp))
            morphTargetMenu.morphChanged = 0;

        if (presetBar.morphRescanRequest != 0 && presetBar.comboChangeCount >= 2)
        {
            morphTargetMenu.scanPresets (presetBar.morphFollowsLoad);
            presetBar.morphRescanRequest = 0;

            if (morphSlider.isEnabled() && presetBar.morphFollowsLoad)
                applyMorph (morph, presetBar.morphRescanStamp);
        }

        if (morphTargetMenu.morphChanged != 0 && presetBar.comboChangeCount >= 2)
        {
            if (morphSlider.isEnabled())
                applyMorph (morph, morphTargetMenu.morphChangedStamp);

            morphTargetMenu.morphChanged = 0;
        }
    }

    // 8.
    g.setOpacity (1.0f);

    // 9. After a preset load or save both slots hold the new state, A active.
    if (! takingSnapshot && presetBar.savedFlag != 0)
    {
        presetBar.savedFlag = 0;
        audioProcessor.getStateInformation (audioProcessor.stateSlotA);
        audioProcessor.getStateInformation (audioProcessor.stateSlotB);
        audioProcessor.activeStateSlot = 1;
        abToggle.setToggleState (true, juce::dontSendNotification);

        {
            // Slot A now holds the state as it stands: switching to it voids
            // nothing asked for before (the morph that follows the pick).
            const juce::ScopedValueSetter<bool> asItStands (switchBringsBackTheStateAsItStands, true);
            buttonClicked (&abToggle);
        }

        // That restore brought back the state just loaded or saved: nothing
        // for the menus to follow.
        followedRestores = audioProcessor.arrivals.restoresEnded();
    }

    // 10. The bar under the morph slider.
    if (visibilityMode != 0)
    {
        const auto bar = PanelLayout::morphBarRect (W, H);

        if (g.clipRegionIntersects (bar.getSmallestIntegerContainer()))
        {
            g.setGradientFill (juce::ColourGradient (juce::Colours::darkgreen, bar.getX(), 0.0f,
                                                     juce::Colours::darkorange, bar.getRight(), 0.0f, false));
            g.fillRect (bar);
        }
    }

    if (takingSnapshot)
        return;

    // 11. The about panel replaces the controls, and gives them back.
    if (aboutPanel.aboutShown != aboutPanel.aboutShownPrev)
    {
        aboutPanel.setVisible (aboutPanel.aboutShown != 0);
        setVisibilityOfGuiParts (aboutPanel.aboutShown == 0 ? 1 : 0);
        aboutPanel.aboutShownPrev = aboutPanel.aboutShown;
        repaint();
    }

    // 12. Let the preset bar look at its red dot again when something changed.
    const int changes = audioProcessor.changeCounter.load();

    if (changes != cachedChangeCounter)
    {
        if (presetBar.getRedDotState() != 1)
            presetBar.repaint();

        cachedChangeCounter = changes;
    }
}

//==============================================================================
void FilterBankGui::buttonClicked (juce::Button* button)
{
    if (button == &menuButton)
    {
        showMenu();
        return;
    }

    const auto pattern = patternButtons();

    if (const auto found = std::find (pattern.begin(), pattern.end(), button); found != pattern.end())
    {
        patternClicked ((size_t) (found - pattern.begin()));
        return;
    }

    if (button == &abToggle)
    {
        const bool aBecomesActive = abToggle.getToggleState();
        abCopySkin.copyDirection = aBecomesActive ? 0 : 1;
        audioProcessor.activeStateSlot = aBecomesActive ? 1 : 0;

        if (skipNextSwap != 0)
        {
            skipNextSwap = 0;
        }
        else
        {
            // The slots are no part of the saved state, but the one switched
            // to is: its preset name, red dot and target replace the current.
            const UserStateEdit edit (audioProcessor);
            auto& leaving = aBecomesActive ? audioProcessor.stateSlotB : audioProcessor.stateSlotA;
            auto& entering = aBecomesActive ? audioProcessor.stateSlotA : audioProcessor.stateSlotB;
            audioProcessor.getStateInformation (leaving);

            // A copy: the restore may run our own listeners, which must not
            // see the slot change under them.
            const juce::MemoryBlock restored (entering);

            if (switchBringsBackTheStateAsItStands)
                audioProcessor.restoreAsItStandsFromEditor (restored.getData(), (int) restored.getSize());
            else
                audioProcessor.restoreFromEditor (restored.getData(), (int) restored.getSize());

            lastToggleRestore = audioProcessor.arrivals.restoresEnded();
        }

        repaint (abCopyButton.getBounds());
        return;
    }

    if (button == &abCopyButton)
    {
        abCopySkin.blinkRequested = 1;
        startTimer (30);
        audioProcessor.getStateInformation (abToggle.getToggleState() ? audioProcessor.stateSlotB
                                                                      : audioProcessor.stateSlotA);
        copyBlinkCounter = 1;
    }
}

std::array<juce::Button*, 4> FilterBankGui::patternButtons()
{
    return { &aButton, &bButton, &cButton, &randButton };
}

void FilterBankGui::patternClicked (size_t index)
{
    const auto buttons = patternButtons();
    auto& clicked = *buttons[index];
    const bool lit = clicked.getToggleState();

    // These buttons never toggle on a click: one that changed was moved by
    // its parameter (a restore, the host), which is no click of the user's.
    if (lit != std::exchange (patternLit[index], lit))
        return;

    // The others go off before the clicked one lights, each written by its
    // own attachment; a click on a lit button writes nothing for it. The
    // click comes after whatever the host changed before it, whether the
    // buttons show that yet or not: what a parameter holds decides, so no
    // button the host lit a moment ago stays lit beside the clicked one.
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        if (i == index)
            continue;

        if (buttons[i]->getToggleState())
            buttons[i]->setToggleState (false, juce::sendNotificationSync);

        if (patternParameterLit (i))
            writePatternParameter (i, false);
    }

    if (! lit)
        clicked.setToggleState (true, juce::sendNotificationSync);

    if (! patternParameterLit (index))
        writePatternParameter (index, true);
}

bool FilterBankGui::patternParameterLit (size_t index)
{
    const auto* parameter = audioProcessor.treeState.getParameter (*patternParameterIds[index]);
    return parameter != nullptr && parameter->convertFrom0to1 (parameter->getValue()) > 0.5f;
}

void FilterBankGui::writePatternParameter (size_t index, bool lit)
{
    auto* parameter = audioProcessor.treeState.getParameter (*patternParameterIds[index]);

    if (parameter == nullptr)
        return;

    if (auto* undo = audioProcessor.treeState.undoManager)
        undo->beginNewTransaction();

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (lit ? 1.0f : 0.0f));
    parameter->endChangeGesture();
}

void FilterBankGui::showMenu()
{
    juce::PopupMenu menu;
    menu.addItem (helpItem, "Help");
    menu.addItem (aboutItem, "About");

    // No modal loop inside a host: the rest runs when the user has chosen,
    // and only if the editor is still open then.
    juce::Component::SafePointer<FilterBankGui> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options(), [safeThis] (int result)
    {
        if (safeThis != nullptr)
            safeThis->menuItemChosen (result);
    });
}

void FilterBankGui::menuItemChosen (int result)
{
    repaint();

    if (result == helpItem)
        openManual();
    else if (result == aboutItem)
        takeAboutSnapshot();
}

void FilterBankGui::openManual()
{
    const juce::File manual (manualFile);
    const auto warn = [this] (const juce::String& text)
    {
        if (showWarning)
            showWarning ("Warning", text);
    };

    // The folder is writable by every user: a FIFO or a device under the
    // manual's name is no manual, and handing it to the opener could hang it.
    if (! RegularFile::exists (manual))
    {
        warn ("Help file does not exist!");
        return;
    }

    // Opened by the desktop's opener from an argument list, so the file is
    // never run and no shell reads its name. Without an opener, or when it
    // cannot be started, nothing would happen at all: say so, and where the
    // manual is.
    const auto where = "\n\nThe manual is at:\n" + manual.getFullPathName();

    switch (ArgumentListOpener::open (manual.getFullPathName()))
    {
        case ArgumentListOpener::Outcome::started:     break;
        case ArgumentListOpener::Outcome::noOpener:    warn ("No application to open the user manual was found." + where); break;
        case ArgumentListOpener::Outcome::notStarted:  warn ("The user manual could not be opened." + where); break;
    }
}

void FilterBankGui::takeAboutSnapshot()
{
    juce::Image snapshot;

    {
        const juce::ScopedValueSetter<bool> guard (takingSnapshot, true);
        snapshot = createComponentSnapshot (getLocalBounds(), true, 1.0f);
    }

    aboutPanel.aboutShown = 1;

    blurredSnapshot = snapshot.createCopy();
    juce::ImageConvolutionKernel kernel (7);
    kernel.createGaussianBlur (3.0f);
    kernel.applyToImage (blurredSnapshot, snapshot, getLocalBounds().getIntersection (snapshot.getBounds()));
}

//==============================================================================
void FilterBankGui::timerCallback()
{
    if (copyBlinkCounter >= 1 && copyBlinkCounter <= 17)
    {
        if (copyBlinkCounter == 17)
            stopTimer();
        else
            ++copyBlinkCounter;

        repaint (abCopyButton.getBounds());
    }

    audioProcessor.editorReady = 1;
}

void FilterBankGui::setVisibilityOfGuiParts (int mode)
{
    visibilityMode = mode;
    const bool shown = mode != 0;

    juce::Component* const parts[] = {
        &bypassSwitch, &lowPassKnob, &highPassKnob,
        &bandKnobs[0], &bandKnobs[1], &bandKnobs[2], &bandKnobs[3], &bandKnobs[4], &bandKnobs[5],
        &bandKnobs[6], &bandKnobs[7], &bandKnobs[8], &bandKnobs[9], &bandKnobs[10], &bandKnobs[11],
        &oddEvenSwitch, &wetDryKnob, &presetBar, &menuButton, &aButton, &bButton, &cButton, &randButton,
        &outputGainKnob, &leftDelaySlider, &rightDelaySlider, &noiseButton, &morphSlider, &levelMeter,
        &morphTargetMenu
    };

    for (auto* part : parts)
        part->setVisible (shown);

    for (auto& label : lrLabels)
        label.setVisible (shown);

    for (auto* part : std::initializer_list<juce::Component*> { &aLabel, &bLabel, &cLabel, &randLabel, &abToggle, &abCopyButton })
        part->setVisible (shown);

    if (shown && presetBar.presetCombo.isPopupActive())
        presetBar.presetCombo.hidePopup();
}

//==============================================================================
void FilterBankGui::sliderValueChanged (juce::Slider* slider)
{
    // The slider shows a drag before its attachment hands it to the
    // processor, where the move takes its place in the order.
    if (slider == &morphSlider && morphWatch != nullptr)
        morphWatch->lookSoon();
}

void FilterBankGui::followMorph()
{
    const auto verdict = audioProcessor.arrivals.verdictSince (morphCarriedOut);

    using Kind = ArrivalOrder::Verdict::Kind;

    if (verdict.kind == Kind::nothing || verdict.kind == Kind::wait)
        return;

    // A window the host has hidden is closed to the user: moves wait here
    // unseen, and the window that can be seen again takes the order as it
    // stands, as an opening does (which this look may just have found).
    if (verdict.kind == Kind::blend && ! shownAgainWatcher.canBeSeen())
        return;

    if (verdict.stamp <= morphCarriedOut)
        return;

    morphCarriedOut = verdict.stamp;

    // A disabled slider moves nothing, and what it let pass stays passed.
    if (verdict.kind != Kind::blend || ! morphSlider.isEnabled())
        return;

    // At what the slider shows: the latest move's position, unless a move
    // still on its way to the order has changed the parameter already, or a
    // restore's put-back of a move lost a race with a newer one. Either way
    // the slider and the knobs agree.
    const auto* shown = audioProcessor.treeState.getRawParameterValue (P::paramMorphingSlider);
    applyMorph (shown != nullptr ? (double) shown->load() : (double) verdict.position, verdict.stamp);
}

void FilterBankGui::followRestores()
{
    // What a host's restore changes is no edit of the user's: keep it from
    // the red dot, as the opening does, until the bar's next tick drops it.
    if (audioProcessor.arrivals.restoreUnderWay())
    {
        presetBar.suppressRedDot = 1;
        return;
    }

    const auto ended = audioProcessor.arrivals.restoresEnded();

    if (ended == followedRestores)
        return;

    followedRestores = ended;

    // The bar's own loads stand on their file already.
    if (ended == presetBar.lastOwnRestore)
        return;

    if (ended != lastToggleRestore)
        presetBar.suppressRedDot = 1;

    presetBar.showStatePreset();
    morphTargetMenu.showStoredTarget();
}

void FilterBankGui::shownAgain()
{
    presetBar.refillMenuQuietly();
    morphTargetMenu.relistQuietly();

    // Nothing that came while the window was hidden is carried out.
    morphCarriedOut = audioProcessor.arrivals.latestStamp();
}

std::array<std::pair<juce::Slider*, const juce::String*>, FilterBankGui::numMorphKnobs> FilterBankGui::morphKnobs()
{
    std::array<std::pair<juce::Slider*, const juce::String*>, numMorphKnobs> knobs {{
        { &lowPassKnob, &P::paramLowPass }, { &highPassKnob, &P::paramHighPass },
        { &wetDryKnob, &P::paramWetDry }, { &outputGainKnob, &P::paramOutputGain },
        { &leftDelaySlider, &P::paramLeftDelay }, { &rightDelaySlider, &P::paramRightDelay },
    }};

    for (size_t band = 0; band < bandParameterIds.size(); ++band)
        knobs[6 + band] = { &bandKnobs[band], bandParameterIds[band] };

    return knobs;
}

void FilterBankGui::applyMorph (double position, uint64_t decidedAt)
{
    auto& manager = audioProcessor.presetManager;

    const auto parse = [&manager] (const juce::File& file) -> std::unique_ptr<juce::XmlElement>
    {
        juce::MemoryBlock bytes;

        if (file == juce::File() || ! PresetManager::readPresetFile (file, bytes))
            return {};

        return manager.getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    };

    // The very files the two menus show, not whatever sits at their positions
    // in the folder now: another instance may have added a preset since. The
    // blend starts from the preset the bar stands on and from no other: when
    // its file has gone, cannot be read or holds no preset, nothing moves.
    // Only a bar that stands on nothing at all (its box showing "Default")
    // starts from the menu's first file. A target that has gone or cannot be
    // read leaves every knob alone too.
    const auto& shownPresets = presetBar.presetFiles;
    const auto currentIndex = presetBar.presetCombo.getSelectedItemIndex();
    std::unique_ptr<juce::XmlElement> currentRoot;

    if (juce::isPositiveAndBelow (currentIndex, shownPresets.size()))
        currentRoot = parse (shownPresets[currentIndex]);
    else if (! presetBar.showsNameAlone() && ! shownPresets.isEmpty())
        currentRoot = parse (shownPresets.getFirst());

    const auto targetRoot = parse (morphTargetMenu.getTargetFile());
    const auto current = MorphBlend::entriesOf (currentRoot.get(), manager.rootTag);
    const auto target = MorphBlend::entriesOf (targetRoot.get(), manager.rootTag);

    const auto t = position;
    const auto knobs = morphKnobs();

    // Writes still waiting for an event that a restore has superseded since
    // go first; the rest join this blend's, and stand for the later event.
    if (audioProcessor.arrivals.restoreBegunSince (knobWritesStamp))
        dropPendingKnobWrites();

    knobWritesStamp = std::max (knobWritesStamp, decidedAt);

    // The knob an ID moves, compared exactly; none for any other ID.
    MorphBlend::blendAll (current, target, t, [this, &knobs] (const juce::String& id, float value)
    {
        for (size_t i = 0; i < knobs.size(); ++i)
        {
            if (*knobs[i].second == id)
            {
                knobs[i].first->setValue (value, juce::dontSendNotification);
                knobWriteValue[i] = knobs[i].first->getValue();
                knobWritePending[i] = true;
                triggerAsyncUpdate();
            }
        }
    });
}

void FilterBankGui::handleAsyncUpdate()
{
    const auto knobs = morphKnobs();

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        // Looked at before every write: any restore that began after the
        // event these carry out voids them (a pick or an A/B switch dispatched
        // before they ran, a host's restore on another thread while they run).
        if (audioProcessor.arrivals.restoreBegunSince (knobWritesStamp))
        {
            dropPendingKnobWrites();
            return;
        }

        if (! std::exchange (knobWritePending[i], false))
            continue;

        // What the knob's attachment does with its slider's value: the value
        // the blend gave it, which an attachment that was still catching up
        // with an earlier restore may have shown over since.
        knobs[i].first->setValue (knobWriteValue[i], juce::dontSendNotification);

        if (auto* parameter = audioProcessor.treeState.getParameter (*knobs[i].second))
        {
            const auto normalised = parameter->convertTo0to1 ((float) knobWriteValue[i]);

            if (parameter->getValue() != normalised)
                parameter->setValueNotifyingHost (normalised);
        }
    }
}

void FilterBankGui::dropPendingKnobWrites()
{
    cancelPendingUpdate();
    const auto knobs = morphKnobs();

    // The knobs show their parameters again: a restore that left a parameter
    // as it was tells its knob nothing.
    for (size_t i = 0; i < knobs.size(); ++i)
        if (std::exchange (knobWritePending[i], false))
            if (auto* parameter = audioProcessor.treeState.getParameter (*knobs[i].second))
                knobs[i].first->setValue (parameter->convertFrom0to1 (parameter->getValue()), juce::dontSendNotification);
}
