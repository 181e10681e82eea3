#pragma once

#include "PluginProcessor.h"
#include "PresetDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The preset menu's look: LookAndFeel_V4 with the shared popup rows and a box
// in the colours of its own colour table.
class MyLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MyLookAndFeel() = default;
    ~MyLookAndFeel() override;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
};

// The preset bar: save, previous, the preset menu, next and save under a new
// name, with a red dot for changes since the last load or save.
//
// Menu item i always stands for entry i of `presetFiles`, the listing the menu
// was filled from. The bar stands on one preset file, the one it opened on or
// last loaded (`shownPreset`): the menu's selection, the stored position,
// Save's target and the morph's current preset all follow that file. A pick
// that loads nothing leaves it where it was. Before a load or a save reaches a
// file, the bar checks its listing against the folder; when another instance
// added or removed a preset meanwhile, it relists and finds files by file, so
// it never loads or writes a file other than the one the item names.
class PresetManagerGui : public juce::AudioProcessorEditor,
                         public juce::Button::Listener,
                         public juce::ComboBox::Listener,
                         public juce::PopupMenu,
                         public juce::Timer
{
public:
    explicit PresetManagerGui (GrendalAudioProcessor& p);
    ~PresetManagerGui() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void timerCallback() override;

    void setRedDotState (int value);
    int getRedDotState();

    // Lists the folder (stamping it) and fills the menu; the bar then stands
    // on the preset the state names, quietly (see showStatePreset).
    void scanPresets();
    void setPresetNameIntoParameters (juce::String name);
    void presetMenuChanged();

    // Stands on the preset the processor's state names in "PRESETNAME", or on
    // its stored position when it names none, and stores that preset's
    // position. Quiet: no change report, nothing loaded, nothing else of the
    // state changed. When no listed preset has the name, the box shows the
    // name alone.
    void showStatePreset();

    // Relists the folder (stamping it) and refills the menu without a change
    // report, still standing on the same preset file; its position is stored
    // when it is still listed, and its name shown alone when it is not.
    void refillMenuQuietly();

    // What the processor's restore count was after the bar's last own
    // restore: the panel does not follow those.
    uint32_t lastOwnRestore = 0;

    // With morphRescanRequest: its place in the processor's arrival order (a
    // restore since voids the request), and whether the morph follows the
    // new preset. A preset that stores its morph position was saved blended
    // already: it stands as stored.
    uint64_t morphRescanStamp = 0;
    bool morphFollowsLoad = true;

    // True when the bar shows a preset's name that no listed file has (its
    // file is gone): there is no preset to morph from or step on from, but
    // for the place it held.
    bool showsNameAlone() const;

    // Replaces the dialogs (tests answer them without windows).
    void setDialogs (std::unique_ptr<PresetDialogs> newDialogs);
    PresetDialogs& getDialogs() noexcept    { return *dialogs; }

    float designWidth = 180.0f, designHeight = 20.0f;
    int comboChangeCount = 0;
    int extensionLength = 10;
    int suppressRedDot = 1;
    int morphRescanRequest = 0;
    juce::ComboBox presetCombo;
    int savedFlag = 0;
    juce::Image redDotImage, saveImage, saveAsImage, nextImage, previousImage;
    GrendalAudioProcessor& audioProcessor;
    juce::TextButton saveButton, saveAsButton, previousButton, nextButton;
    juce::Slider presetIndexSlider;
    MyLookAndFeel presetLookAndFeel;
    juce::File presetFolder;
    juce::Array<juce::File> presetFiles;
    juce::AudioProcessorValueTreeState::SliderAttachment presetIndexAttachment;
    juce::String fileExtension { ".Qampreset" };

private:
    void saveIntoSelectedPreset();
    void chooseFileAndSave();
    void saveUnderNewName (const juce::File& file);

    // Stamps the tree with the file's preset name and a cleared red dot, and
    // writes the state into the file. When the write fails, the tree gets its
    // earlier name and red dot back, the user is warned, and false comes back.
    bool writeStateInto (const juce::File& file);

    // Adds the items of `files` and makes them the listing the menu mirrors.
    void fillMenu (const juce::Array<juce::File>& files, juce::NotificationType notification);

    // True when the folder lists exactly what the menu shows.
    bool menuMatchesFolder();

    // One change of the menu: loads the selected preset. False, with nothing
    // changed and the menu on the preset it stood on, when the selected file
    // could not be loaded.
    bool handleMenuChange();

    // Previous (-1) and next (+1): on to the nearest preset that loads.
    void step (int direction);

    // The preset the bar stands on, and the text shown for it when it is not
    // listed (or when there is none).
    void standOn (const juce::File& file, const juce::String& text);
    void showShownPreset();
    juce::File shownPreset;
    juce::String shownText;
    bool ignoreEchoReport = false;

    // Restores `bytes` as the processor's state (their Q values with it).
    void restoreState (const juce::MemoryBlock& bytes);

    void storePosition (int position);

    std::unique_ptr<PresetDialogs> dialogs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerGui)
};
