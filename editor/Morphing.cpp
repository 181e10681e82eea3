#include "Morphing.h"
#include "MenuDrawing.h"
#include "PresetFileAccess.h"
#include "SelectedItemAction.h"
#include "StateBlock.h"
#include "TreeChildren.h"
#include "UserStateEdit.h"

#include <utility>

namespace
{
    const juce::Identifier extra2Type ("EXTRA2");
    const juce::String morphTargetId ("morphpresetindex");
}

//==============================================================================
MorphingLookAndFeel::~MorphingLookAndFeel() = default;

void MorphingLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                             bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                             const juce::String& text, const juce::String& shortcutKeyText,
                                             const juce::Drawable* icon, const juce::Colour* textColour)
{
    MenuDrawing::drawPopupRow (*this, g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                               text, shortcutKeyText, icon, textColour);
}

void MorphingLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                        juce::ComboBox& box)
{
    MenuDrawing::drawBox (g, width, height, box, juce::Colours::darkorange, juce::Colours::darkorange);
}

//==============================================================================
Morphing::Morphing (GrendalAudioProcessor& p)
    : AudioProcessorEditor (&p), audioProcessor (p)
{
    morphChangedStamp = audioProcessor.arrivals.latestStamp();

    morphCombo.onChange = [this] { presetMenuChanged(); };

    morphCombo.setLookAndFeel (&morphLookAndFeel);
    morphCombo.addListener (this);

    morphLookAndFeel.setColour (juce::ComboBox::arrowColourId, juce::Colours::white);
    morphCombo.setTextWhenNothingSelected ("\t  Default");
    morphCombo.setJustificationType (juce::Justification (juce::Justification::left));

    addAndMakeVisible (morphCombo);

    // Opening is no edit: the stored target is shown, not stored again.
    fillMenu (PresetFileAccess::indexStampedList (audioProcessor.presetManager), juce::dontSendNotification);
    showStoredTarget();
}

Morphing::~Morphing()
{
    morphCombo.setLookAndFeel (nullptr);
}

void Morphing::mouseDown (const juce::MouseEvent&)
{
}

void Morphing::buttonClicked (juce::Button*)
{
}

void Morphing::resized()
{
    morphCombo.setBounds (0, 0, getWidth(), getHeight());
    morphCombo.setAlpha (1.0f);
}

void Morphing::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::darkorange);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (float) getHeight()), 1.0f);
}

void Morphing::fillMenu (const juce::Array<juce::File>& files, juce::NotificationType notification)
{
    morphCombo.clear (notification);

    for (int i = 0; i < files.size(); ++i)
        morphCombo.addItem (PresetFileAccess::menuTextOf (files.getReference (i)), i + 1);

    listedFiles = files;
}

int Morphing::positionOfTarget (const juce::Array<juce::File>& files, const juce::String& name) const
{
    for (int i = 0; i < files.size(); ++i)
        if (StateBlock::equalsIgnoringCase (PresetFileAccess::presetNameOf (files.getReference (i)), name))
            return i;

    return 0;
}

void Morphing::scanPresets (bool morphFollows)
{
    repaint();
    scanReportPending = true;
    scanReportMorphs = morphFollows;

    const auto files = PresetFileAccess::indexStampedList (audioProcessor.presetManager);
    fillMenu (files, juce::sendNotificationAsync);

    morphCombo.setText (getMorphPresetName(), juce::sendNotificationAsync);
    const auto name = getMorphPresetName();

    // The folder is listed (and stamped) a second time, and the target is
    // found in that listing; a name that no file has gives the first preset.
    const auto second = PresetFileAccess::indexStampedList (audioProcessor.presetManager);
    auto position = positionOfTarget (second, name);

    // Both listings normally agree; when another instance changed the folder
    // in between, the menu shows the first one, so find the file there.
    if (position < second.size() && second != files)
        position = juce::jmax (0, files.indexOf (second.getReference (position)));

    morphCombo.setSelectedId (morphCombo.getItemId (position), juce::sendNotificationAsync);
}

void Morphing::showStoredTarget()
{
    selectQuietly (positionOfTarget (listedFiles, getMorphPresetName()));
}

void Morphing::relistQuietly()
{
    const auto shown = morphCombo.getSelectedItemIndex() >= 0 ? getTargetFile() : juce::File();

    fillMenu (PresetFileAccess::indexStampedList (audioProcessor.presetManager), juce::dontSendNotification);

    if (const auto position = shown == juce::File() ? -1 : listedFiles.indexOf (shown); position >= 0)
        selectQuietly (position);
    else
        showStoredTarget();
}

void Morphing::selectQuietly (int position)
{
    morphCombo.setSelectedId (morphCombo.getItemId (position), juce::dontSendNotification);

    // No report runs for this: the selected item needs its action here.
    presetMenuChanged();
    repaint();
}

juce::File Morphing::getTargetFile() const
{
    const auto index = juce::jmax (0, morphCombo.getSelectedItemIndex());
    return juce::isPositiveAndBelow (index, listedFiles.size()) ? listedFiles.getReference (index) : juce::File();
}

juce::String Morphing::getMorphPresetName()
{
    bool exists = false;
    const auto id = TreeChildren::getProperty (audioProcessor, extra2Type, "id", &exists);

    if (! exists || ! id.toString().equalsIgnoreCase (morphTargetId))
        return "Default";

    return TreeChildren::getProperty (audioProcessor, extra2Type, "value").toString();
}

void Morphing::comboBoxChanged (juce::ComboBox*)
{
    // A target the user chose, or the one a preset the user loaded names.
    const UserStateEdit edit (audioProcessor);
    const auto fromScan = std::exchange (scanReportPending, false);

    // Made before the host restored a state: the restored target stands, and
    // the panel shows it.
    if (audioProcessor.hostRestoreOutstanding())
        return;

    if (! fromScan || scanReportMorphs)
    {
        morphChanged = 1;
        morphChangedStamp = audioProcessor.arrivals.takeStamp();
    }

    repaint();

    // The target is stored by its preset name. That is the item's text, but
    // for a file whose preset name is empty, which the menu shows by its file
    // name; with nothing selected it is the text the box shows.
    const auto index = morphCombo.getSelectedItemIndex();
    const auto name = juce::isPositiveAndBelow (index, listedFiles.size())
                          ? PresetFileAccess::presetNameOf (listedFiles.getReference (index))
                          : morphCombo.getText();

    TreeChildren::setIdAndValue (audioProcessor, extra2Type, morphTargetId, name);
}

void Morphing::presetMenuChanged()
{
    armSelectedItemAction (morphCombo, [safe = juce::Component::SafePointer<Morphing> (this)]
                           {
                               if (safe != nullptr)
                                   safe->comboBoxChanged (&safe->morphCombo);
                           });
}
