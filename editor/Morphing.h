#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The morph-target menu's look: LookAndFeel_V4 with the shared popup rows and
// a box that is always dark orange.
class MorphingLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MorphingLookAndFeel() = default;
    ~MorphingLookAndFeel() override;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
};

// The morph-target menu: lists the preset folder and remembers the chosen
// target by name in the tree's "EXTRA2" child.
class Morphing : public juce::AudioProcessorEditor,
                 public juce::Button::Listener,
                 public juce::ComboBox::Listener,
                 public juce::PopupMenu
{
public:
    explicit Morphing (GrendalAudioProcessor& p);
    ~Morphing() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    // Lists the folder (stamping it) and selects the stored target, posting
    // the menu's report: after a preset load the target is stored again and,
    // when `morphFollows`, the morph follows.
    void scanPresets (bool morphFollows = true);
    juce::String getMorphPresetName();
    void presetMenuChanged();

    // Selects the target the state names in "EXTRA2" (the first preset when
    // no listed preset has that name), quietly: no report, nothing stored,
    // the morph not asked to follow.
    void showStoredTarget();

    // Lists the folder again (stamping it) and refills the menu quietly,
    // still on the target file it showed; on the stored target when that
    // file has gone or none was shown.
    void relistQuietly();

    // The file of the item the menu shows as the target: the selected one, or
    // the first when nothing is selected; none for an empty menu.
    juce::File getTargetFile() const;

    int morphChanged = 0;

    // The place of morphChanged in the processor's arrival order: a restore
    // since voids it.
    uint64_t morphChangedStamp = 0;

    juce::ComboBox morphCombo;
    GrendalAudioProcessor& audioProcessor;
    MorphingLookAndFeel morphLookAndFeel;

private:
    void fillMenu (const juce::Array<juce::File>& files, juce::NotificationType notification);

    // Selects the item at `position` (none when there is no such item)
    // without a report.
    void selectQuietly (int position);

    // The position of the first listed preset named `name`, ignoring case; 0
    // when there is none.
    int positionOfTarget (const juce::Array<juce::File>& files, const juce::String& name) const;

    // The files the menu was last filled from, item i from entry i.
    juce::Array<juce::File> listedFiles;

    // The report that scanPresets posted, and whether the morph follows it.
    bool scanReportPending = false, scanReportMorphs = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Morphing)
};
