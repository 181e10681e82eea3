#include "SaveAndLoadGui.h"
#include "MenuDrawing.h"
#include "PresetFileAccess.h"
#include "SelectedItemAction.h"
#include "StateBlock.h"
#include "TreeChildren.h"
#include "UserStateEdit.h"

#include <BinaryData.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

namespace
{
    const juce::Identifier extraType ("EXTRA"), presetNameType ("PRESETNAME");
    const juce::String redDotId ("reddotstate");

    juce::Image picture (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }

    // C's atoi on the leading decimal integer, saturating instead of running
    // into undefined behaviour on a number beyond int.
    int leadingInt (const juce::String& text)
    {
        errno = 0;
        const auto value = std::strtol (text.toRawUTF8(), nullptr, 10);
        return (int) juce::jlimit ((long) INT_MIN, (long) INT_MAX, value);
    }
}

//==============================================================================
MyLookAndFeel::~MyLookAndFeel() = default;

void MyLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                       bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                       const juce::String& text, const juce::String& shortcutKeyText,
                                       const juce::Drawable* icon, const juce::Colour* textColour)
{
    MenuDrawing::drawPopupRow (*this, g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                               text, shortcutKeyText, icon, textColour);
}

void MyLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                  juce::ComboBox& box)
{
    MenuDrawing::drawBox (g, width, height, box, box.findColour (juce::ComboBox::backgroundColourId),
                          box.findColour (juce::ComboBox::outlineColourId));
}

//==============================================================================
PresetManagerGui::PresetManagerGui (GrendalAudioProcessor& p)
    : AudioProcessorEditor (&p),
      audioProcessor (p),
      presetIndexAttachment (p.treeState, GrendalAudioProcessor::paramPresetMenuIndexStorer, presetIndexSlider),
      dialogs (std::make_unique<AsyncPresetDialogs>())
{
    morphRescanStamp = audioProcessor.arrivals.latestStamp();

    redDotImage = picture (BinaryData::preset_red_dot_png, BinaryData::preset_red_dot_pngSize);
    saveImage = picture (BinaryData::preset_save_png, BinaryData::preset_save_pngSize);
    saveAsImage = picture (BinaryData::preset_save_as_png, BinaryData::preset_save_as_pngSize);
    nextImage = picture (BinaryData::preset_next_png, BinaryData::preset_next_pngSize);
    previousImage = picture (BinaryData::preset_previous_png, BinaryData::preset_previous_pngSize);

    presetFolder = PresetManager::getSharedDocumentsFolder().getChildFile ("Vantrel/Kerrow Qam/Presets");

    saveButton.setClickingTogglesState (false);
    saveButton.addListener (this);
    addAndMakeVisible (saveButton);

    previousButton.addListener (this);
    addAndMakeVisible (previousButton);

    nextButton.addListener (this);
    addAndMakeVisible (nextButton);

    saveAsButton.setClickingTogglesState (false);
    saveAsButton.addListener (this);
    addAndMakeVisible (saveAsButton);

    addAndMakeVisible (presetIndexSlider);

    presetCombo.onChange = [this] { presetMenuChanged(); };
    presetCombo.setLookAndFeel (&presetLookAndFeel);
    presetCombo.addListener (this);

    presetLookAndFeel.setColour (juce::ComboBox::backgroundColourId, juce::Colours::green);
    presetLookAndFeel.setColour (juce::ComboBox::arrowColourId, juce::Colours::white);

    presetCombo.setTextWhenNothingSelected ("\t  Default");
    presetCombo.setJustificationType (juce::Justification (juce::Justification::left));
    addAndMakeVisible (presetCombo);

    scanPresets();

    // Opening is no change of the menu: it posts no report. Counting it as
    // the first keeps the panel's morph waiting for the first real pick, and
    // every pick from here on loads.
    comboChangeCount = 1;

    startTimer (1000);
}

PresetManagerGui::~PresetManagerGui()
{
    stopTimer();
    presetCombo.setLookAndFeel (nullptr);
}

void PresetManagerGui::setDialogs (std::unique_ptr<PresetDialogs> newDialogs)
{
    jassert (newDialogs != nullptr);
    dialogs = std::move (newDialogs);
}

void PresetManagerGui::mouseDown (const juce::MouseEvent&)
{
}

//==============================================================================
void PresetManagerGui::resized()
{
    const auto W = getWidth(), H = getHeight();
    const auto Wf = (float) W, Hf = (float) H;

    const auto S = (int) (Wf * 22.0f / designWidth);
    const auto B = (int) ((22.0f / designHeight) * Hf);
    const auto Y = (int) ((11.0f / designHeight) * Hf) - B / 2;

    saveButton.setBounds ((int) (0.5f * (float) S) - S / 2, Y, S, B);
    saveButton.setAlpha (0.0f);

    saveAsButton.setBounds ((int) (Wf - 0.5f * (float) S) - S / 2, Y, S, B);
    saveAsButton.setAlpha (0.0f);

    const auto T = (int) (Wf * 18.0f / designWidth);
    nextButton.setBounds ((int) ((float) (W - S) - 0.5f * (float) T) - T / 2, Y, T, B);
    nextButton.setAlpha (0.0f);

    previousButton.setBounds ((int) ((float) S + 0.5f * (float) T) - T / 2, Y, T, B);
    previousButton.setAlpha (0.0f);

    const auto C = (int) (100.0f * Wf / designWidth);
    presetCombo.setBounds ((int) (0.5f * Wf) - C / 2, (int) (0.5f * Hf) - H / 2, C, H);
    presetCombo.setAlpha (1.0f);
}

void PresetManagerGui::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    const auto S = w * 22.0f / designWidth;
    const auto B = (22.0f / designHeight) * h;
    const auto Y = (11.0f / designHeight) * h - B / 2.0f;
    const auto T = 18.0f * w / designWidth;

    auto pressed = [] (juce::Rectangle<float> r, float s, float b)
    {
        return r.reduced ((float) (0.02 * (double) s), (float) (0.02 * (double) b));
    };

    auto saveArea = juce::Rectangle<float> (0.5f * S - 0.5f * S, Y, S, B);
    if (saveButton.isMouseButtonDown())
        saveArea = pressed (saveArea, S, B);
    g.drawImage (saveImage, saveArea);

    auto saveAsArea = juce::Rectangle<float> ((w - 0.5f * S) - 0.5f * S, Y, S, B);
    if (saveAsButton.isMouseButtonDown())
        saveAsArea = pressed (saveAsArea, S, B);
    g.drawImage (saveAsImage, saveAsArea);

    if (audioProcessor.changeCounter.load() > 0 && suppressRedDot == 0)
        setRedDotState (1);

    if (getRedDotState() != 0)
    {
        const auto D = (float) (getWidth() / 40);
        g.drawImage (redDotImage, juce::Rectangle<float> (0.0f, 0.0f, D, D));
    }

    g.drawImage (nextImage, juce::Rectangle<float> ((w - S) - T / 2.4f - T / 2.0f, Y, T, B));
    g.drawImage (previousImage, juce::Rectangle<float> (S + T / 2.4f - T / 2.0f, Y, T, B));
}

void PresetManagerGui::timerCallback()
{
    if (suppressRedDot != 0)
    {
        audioProcessor.changeCounter = 0;
        suppressRedDot = 0;
    }
}

//==============================================================================
void PresetManagerGui::setRedDotState (int value)
{
    TreeChildren::setIdAndValue (audioProcessor, extraType, redDotId, value);
}

int PresetManagerGui::getRedDotState()
{
    bool exists = false;
    const auto id = TreeChildren::getProperty (audioProcessor, extraType, "id", &exists);

    if (! exists || ! StateBlock::equalsIgnoringCase (id.toString(), redDotId))
        return 9;

    return leadingInt (TreeChildren::getProperty (audioProcessor, extraType, "value").toString());
}

void PresetManagerGui::setPresetNameIntoParameters (juce::String name)
{
    TreeChildren::setIdAndValue (audioProcessor, presetNameType, name, 0);
}

//==============================================================================
void PresetManagerGui::fillMenu (const juce::Array<juce::File>& files, juce::NotificationType notification)
{
    presetCombo.clear (notification);

    for (int i = 0; i < files.size(); ++i)
        presetCombo.addItem (PresetFileAccess::menuTextOf (files.getReference (i)), i + 1);

    presetFiles = files;
}

void PresetManagerGui::scanPresets()
{
    repaint();
    fillMenu (PresetFileAccess::stampedList (audioProcessor.presetManager), juce::dontSendNotification);
    showStatePreset();
}

void PresetManagerGui::showStatePreset()
{
    bool exists = false;
    const auto id = TreeChildren::getProperty (audioProcessor, presetNameType, "id", &exists);
    const auto name = exists ? id.toString() : juce::String ("false");
    const auto stored = PresetFileAccess::positionFrom (audioProcessor.currentPresetIndex.load());
    const auto storedIsListed = juce::isPositiveAndBelow (stored, presetFiles.size());

    // A state without a name (or one named "false", which never names a
    // preset here) stands where its stored position says.
    if (name.equalsIgnoreCase ("false"))
    {
        standOn (storedIsListed ? presetFiles[stored] : juce::File(),
                 storedIsListed ? PresetFileAccess::menuTextOf (presetFiles.getReference (stored)) : juce::String());
        return;
    }

    // Otherwise by its name: the folder is shared, and the stored position
    // may hold another preset by now. Loading that one would throw away the
    // state the host restored.
    auto position = storedIsListed && PresetFileAccess::presetNameOf (presetFiles.getReference (stored)) == name ? stored : -1;

    for (int i = 0; position < 0 && i < presetFiles.size(); ++i)
        if (PresetFileAccess::presetNameOf (presetFiles.getReference (i)) == name)
            position = i;

    standOn (position >= 0 ? presetFiles[position] : juce::File(), name);
}

void PresetManagerGui::standOn (const juce::File& file, const juce::String& text)
{
    shownPreset = file;
    shownText = file != juce::File() ? PresetFileAccess::menuTextOf (file) : text;
    showShownPreset();

    if (const auto position = presetFiles.indexOf (file); file != juce::File() && position >= 0)
        storePosition (position);
}

void PresetManagerGui::showShownPreset()
{
    const auto index = shownPreset == juce::File() ? -1 : presetFiles.indexOf (shownPreset);

    if (index >= 0)
    {
        presetCombo.setSelectedId (index + 1, juce::dontSendNotification);
    }
    else
    {
        presetCombo.setSelectedId (0, juce::dontSendNotification);
        presetCombo.setText (shownText, juce::dontSendNotification);
    }

    // No report runs for this: the selected item needs its action here.
    presetMenuChanged();
    repaint();
}

bool PresetManagerGui::menuMatchesFolder()
{
    return PresetFileAccess::plainList (audioProcessor.presetManager) == presetFiles;
}

void PresetManagerGui::refillMenuQuietly()
{
    fillMenu (PresetFileAccess::stampedList (audioProcessor.presetManager), juce::dontSendNotification);
    standOn (shownPreset, shownText);
}

void PresetManagerGui::storePosition (int position)
{
    audioProcessor.currentPresetIndex.store ((float) position);

    // Straight to the parameter, the slider following through its attachment:
    // in a host the attachment may not have given the slider its value yet.
    if (auto* parameter = audioProcessor.treeState.getParameter (GrendalAudioProcessor::paramPresetMenuIndexStorer))
    {
        const auto normalised = parameter->convertTo0to1 ((float) position);

        if (parameter->getValue() != normalised)
        {
            // The position follows the file the bar stands on: no change of
            // the user's, so it does not light the red dot.
            const auto changes = audioProcessor.changeCounter.load();

            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (normalised);
            parameter->endChangeGesture();

            audioProcessor.changeCounter = changes;
        }
    }
}

void PresetManagerGui::restoreState (const juce::MemoryBlock& bytes)
{
    audioProcessor.restoreFromEditor (bytes.getData(), (int) bytes.getSize());
    lastOwnRestore = audioProcessor.arrivals.restoresEnded();
}

bool PresetManagerGui::showsNameAlone() const
{
    return shownText.isNotEmpty() && (shownPreset == juce::File() || ! presetFiles.contains (shownPreset));
}

//==============================================================================
void PresetManagerGui::comboBoxChanged (juce::ComboBox*)
{
    // A load brings the preset's name, red dot and target with its parameters.
    const UserStateEdit edit (audioProcessor);

    // The report that previous or next posted, after their own call found
    // nothing to load and put the menu back: acting on it would reload the
    // preset that is shown.
    if (std::exchange (ignoreEchoReport, false))
        return;

    // Picked before the host restored a state: the restored state stands, and
    // the panel shows the preset it names.
    if (audioProcessor.hostRestoreOutstanding())
        return;

    handleMenuChange();
}

bool PresetManagerGui::handleMenuChange()
{
    const auto selected = presetCombo.getSelectedItemIndex();
    const auto picked = juce::isPositiveAndBelow (selected, presetFiles.size()) ? presetFiles[selected] : juce::File();

    // The folder changed behind the menu: relist, still on the preset that is
    // loaded, and look for the picked one by its file.
    if (picked != juce::File() && ! menuMatchesFolder())
        refillMenuQuietly();

    const auto position = picked == juce::File() ? -1 : presetFiles.indexOf (picked);
    juce::MemoryBlock bytes;

    // A pick of a file that has gone, cannot be read, or holds no state the
    // processor takes loads nothing and so changes nothing: not the
    // parameters, the slots, the dot or the morph. The menu goes back to the
    // preset the bar stands on.
    if (position < 0 || ! PresetManager::readPresetFile (picked, bytes)
        || ! PresetFileAccess::holdsState (audioProcessor.presetManager, bytes))
    {
        showShownPreset();
        return false;
    }

    ++comboChangeCount;
    morphFollowsLoad = ! PresetFileAccess::storesParameter (bytes, GrendalAudioProcessor::paramMorphingSlider);

    restoreState (bytes);

    // Stamped after the pick's own restore, which it follows.
    morphRescanRequest = 1;
    morphRescanStamp = audioProcessor.arrivals.takeStamp();

    // A file that could not be stamped may carry another position: the
    // menu's position is the one that counts.
    standOn (picked, {});

    setRedDotState (0);
    audioProcessor.changeCounter = 0;
    suppressRedDot = 1;
    savedFlag = 1;

    repaint();
    return true;
}

void PresetManagerGui::presetMenuChanged()
{
    armSelectedItemAction (presetCombo, [safe = juce::Component::SafePointer<PresetManagerGui> (this)]
                           {
                               if (safe != nullptr && ! safe->audioProcessor.hostRestoreOutstanding())
                               {
                                   const UserStateEdit edit (safe->audioProcessor);
                                   safe->handleMenuChange();
                               }
                           });
}

//==============================================================================
void PresetManagerGui::buttonClicked (juce::Button* b)
{
    // A save names the preset and lowers the red dot; previous and next load.
    const UserStateEdit edit (audioProcessor);

    if (b == &saveButton)
    {
        saveIntoSelectedPreset();
    }
    else if (b == &saveAsButton)
    {
        repaint();
        chooseFileAndSave();
    }
    else if (b == &previousButton)
    {
        step (-1);
    }
    else if (b == &nextButton)
    {
        step (1);
    }
}

void PresetManagerGui::step (int direction)
{
    if (! menuMatchesFolder())
        refillMenuQuietly();

    // On from the preset shown, in the direction asked, to the nearest preset
    // that loads: one file that loads nothing (the folder is writable by
    // everyone) must not block the way. The list does not wrap; with nothing
    // selected, next starts at the first preset and previous does nothing.
    // A preset whose file has gone leaves its place (the stored position):
    // the preset now there is next, the one before it previous.
    const auto selected = presetCombo.getSelectedItemIndex();
    auto first = direction > 0 ? 0 : -1;

    if (selected >= 0)
    {
        first = selected + direction;
    }
    else if (showsNameAlone())
    {
        if (const auto place = PresetFileAccess::positionFrom (audioProcessor.currentPresetIndex.load()); place >= 0)
            first = direction > 0 ? place : juce::jmin (place - 1, presetFiles.size() - 1);
    }

    juce::Array<juce::File> candidates;

    for (auto i = first; juce::isPositiveAndBelow (i, presetFiles.size()); i += direction)
        candidates.add (presetFiles[i]);

    for (const auto& candidate : candidates)
    {
        // Found again by its file: a candidate's load may have relisted.
        const auto index = presetFiles.indexOf (candidate);

        if (index < 0)
            continue;

        // The selection posts its own report, which loads the same preset
        // once more, as a pick does.
        presetCombo.setSelectedId (index + 1, juce::sendNotificationAsync);

        if (handleMenuChange())
        {
            ignoreEchoReport = false;
            return;
        }

        // Nothing loaded and the menu is back where it was: the report that
        // the selection posted must not load the preset shown.
        ignoreEchoReport = true;
    }
}

void PresetManagerGui::saveIntoSelectedPreset()
{
    // The preset the bar stands on; nothing, when it shows a name that no
    // listed file has: nothing is written and nothing claimed.
    const auto position = shownPreset == juce::File() ? -1 : presetFiles.indexOf (shownPreset);

    if (position < 0)
        return;

    // The item's own file, whatever the folder holds now.
    const auto target = presetFiles[position];

    if (! writeStateInto (target))
        return;

    audioProcessor.changeCounter = 0;
    savedFlag = 1;

    if (! menuMatchesFolder())
        refillMenuQuietly();

    repaint();
}

void PresetManagerGui::chooseFileAndSave()
{
    dialogs->chooseFileToSave (TRANS ("Save current state"), presetFolder, "*" + fileExtension,
                               [safe = juce::Component::SafePointer<PresetManagerGui> (this)] (const juce::File& chosen)
    {
        if (safe == nullptr || chosen == juce::File())
            return;

        // The save panel here neither adds nor enforces the extension: add it,
        // and ask before replacing a file that the name then names.
        if (chosen.getFileName().endsWithIgnoreCase (safe->fileExtension))
        {
            safe->saveUnderNewName (chosen);
            return;
        }

        const auto file = chosen.getSiblingFile (chosen.getFileName() + safe->fileExtension);

        if (! file.exists())
        {
            safe->saveUnderNewName (file);
            return;
        }

        safe->dialogs->askToConfirm (TRANS ("File already exists"),
                                     TRANS ("There's already a file called: FLNM").replace ("FLNM", file.getFullPathName())
                                         + "\n\n" + TRANS ("Are you sure you want to overwrite it?"),
                                     TRANS ("Overwrite"),
                                     [safe, file] (bool confirmed)
                                     {
                                         if (safe != nullptr && confirmed)
                                             safe->saveUnderNewName (file);
                                     });
    });
}

bool PresetManagerGui::writeStateInto (const juce::File& file)
{
    const auto nameBefore = TreeChildren::take (audioProcessor, presetNameType);
    const auto redDotBefore = TreeChildren::take (audioProcessor, extraType);

    setPresetNameIntoParameters (PresetFileAccess::presetNameOf (file));
    setRedDotState (0);

    juce::MemoryBlock block;
    audioProcessor.getStateInformation (block);

    if (PresetFileAccess::writePreset (audioProcessor.presetManager, file, block))
        return true;

    TreeChildren::restore (audioProcessor, nameBefore);
    TreeChildren::restore (audioProcessor, redDotBefore);
    repaint();
    dialogs->showWarning (TRANS ("Error whilst saving"), TRANS ("Couldn't write to the specified file!"));
    return false;
}

void PresetManagerGui::saveUnderNewName (const juce::File& file)
{
    const UserStateEdit edit (audioProcessor);

    if (! writeStateInto (file))
        return;

    // Relisting renumbers the presets; the bar stays on its file. A file
    // saved elsewhere is no preset of the folder: nothing loads.
    refillMenuQuietly();

    const auto index = presetFiles.indexOf (file);

    if (index < 0)
        return;

    juce::MemoryBlock bytes;

    if (PresetManager::readPresetFile (presetFiles[index], bytes))
        restoreState (bytes);

    audioProcessor.currentPresetIndex.store ((float) index);
    presetCombo.setSelectedId (index + 1, juce::dontSendNotification);
    presetMenuChanged();

    setRedDotState (0);
    audioProcessor.changeCounter = 0;
    suppressRedDot = 1;

    // As a pick of the new preset: it loads with its Q values, and the panel
    // resets the A/B slots and follows with the morph.
    handleMenuChange();
}
