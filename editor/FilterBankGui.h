#pragma once

#include "ABPresetButtonLAF.h"
#include "BlackToggleSwitchLAF.h"
#include "GreenKnobLookAndFeel.h"
#include "KnobLookAndFeel.h"
#include "LabelSlider.h"
#include "MSLevelMeter.h"
#include "Morphing.h"
#include "PatternButton.h"
#include "PluginProcessor.h"
#include "SaveAndLoadGui.h"
#include "ShownAgainWatcher.h"
#include "VersionWindowGui.h"
#include "WhiteToggleSwitchLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>

// The whole visible editor: every control bound to its parameter, the preset
// bar, the morph-target menu, the meter and the about panel, placed from the
// 960 x 600 design space. Its paint is also where the sub-panels' requests are
// carried out: they only raise flags, and the next paint acts on each once.
class FilterBankGui : public juce::AudioProcessorEditor,
                      public juce::Button::Listener,
                      public juce::Slider::Listener,
                      public juce::Timer,
                      private juce::AsyncUpdater
{
public:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    explicit FilterBankGui (GrendalAudioProcessor& p);
    ~FilterBankGui() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    void initLabel (juce::Label* label, const char* text);
    void setVisibilityOfGuiParts (int mode);

    // What the menu's callback does with the chosen item (1 Help, 2 About,
    // 0 dismissed); the menu button shows the menu and hands its answer here.
    void menuItemChosen (int result);

    // Carries out what the processor's arrival order decides: the blend at
    // the latest morph move when it came after the latest restore, while the
    // window can be seen. Nothing from before the window opened, or was shown
    // again after the host hid it, is carried out. The panel looks by itself,
    // soon after the slider moves and on a short timer; a caller may look at
    // once.
    void followMorph();

    // The warning box of a missing manual; tests put their own here.
    std::function<void (const juce::String& title, const juce::String& text)> showWarning;

    //==============================================================================
    juce::TextButton menuButton;
    int designWidth = 960, designHeight = 600;
    float designWidthF = 960.0f, designHeightF = 600.0f;
    juce::String manualFile;
    PresetManagerGui presetBar;
    Morphing morphTargetMenu;
    MSLevelMeter levelMeter;
    int copyBlinkCounter = 0;
    int skipNextSwap = 0;
    int visibilityMode = 1;
    int cachedChangeCounter = 0;
    VersionWindowGui aboutPanel;
    int cachedOddEven = 99;
    juce::Image backgroundImage;
    juce::Image blurredSnapshot;
    GrendalAudioProcessor& audioProcessor;

    KnobLookAndFeel bandKnobSkin, outputGainKnobSkin;
    GreenKnobLookAndFeel wetDryKnobSkin, passKnobSkin;
    BlackToggleSwitchLAF bypassSkin;
    WhiteToggleSwitchLAF oddEvenSkin;
    ABPresetButtonLAF abSkin, abCopySkin;
    juce::Label aLabel, bLabel, cLabel, randLabel;
    juce::Image lampOnImage, lampOffImage, noiseOnImage, noiseOffImage;
    std::array<juce::Label, 12> lrLabels;
    juce::Font captionFont;
    LabelSlider leftDelaySkin, rightDelaySkin;

    juce::Slider lowPassKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    juce::Slider highPassKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    std::array<juce::Slider, 12> bandKnobs;
    juce::ToggleButton oddEvenSwitch;
    juce::Slider wetDryKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    PatternButton aButton, bButton, cButton, randButton;
    juce::Slider outputGainKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    juce::Slider leftDelaySlider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxLeft };
    juce::Slider rightDelaySlider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxLeft };
    juce::TextButton noiseButton;
    juce::ToggleButton bypassSwitch;
    juce::Slider morphSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::ToggleButton abToggle;
    juce::ToggleButton abCopyButton;

    SliderAttachment lowPassAttachment, highPassAttachment;
    std::array<SliderAttachment, 12> bandAttachments;
    ButtonAttachment oddEvenAttachment;
    SliderAttachment wetDryAttachment;
    ButtonAttachment aAttachment, bAttachment, cAttachment, randAttachment;
    SliderAttachment outputGainAttachment, leftDelayAttachment, rightDelayAttachment;
    ButtonAttachment noiseAttachment, bypassAttachment;
    SliderAttachment morphAttachment;

private:
    // The four pattern buttons in the order A, B, C, Rand, and the toggle
    // state each showed when the panel last heard of it.
    std::array<juce::Button*, 4> patternButtons();
    std::array<bool, 4> patternLit {};
    void patternClicked (size_t index);

    // Whether a pattern button's parameter holds it lit, and writing it as
    // the button's attachment writes a click. The parameter may be ahead of
    // its button: the host's change is shown a moment after it was made.
    bool patternParameterLit (size_t index);
    void writePatternParameter (size_t index, bool lit);

    void showMenu();
    void openManual();
    void takeAboutSnapshot();
    // Blends the knobs for a morph at `position`, carrying out the event that
    // the arrival order numbered `decidedAt` (a move, a new target, the
    // morph that follows a pick).
    void applyMorph (double position, uint64_t decidedAt);

    // The morph sets its knobs at once and their parameters a moment later,
    // as the knobs' own notifications would: unless a restore began after
    // the event they carry out, which supersedes the blend.
    void handleAsyncUpdate() override;
    void dropPendingKnobWrites();
    static constexpr int numMorphKnobs = 18;
    std::array<std::pair<juce::Slider*, const juce::String*>, numMorphKnobs> morphKnobs();
    std::array<bool, numMorphKnobs> knobWritePending {};
    std::array<double, numMorphKnobs> knobWriteValue {};
    uint64_t knobWritesStamp = 0;   // the latest event the pending writes carry out

    uint64_t morphCarriedOut = 0;

    // Looks again once the slider's move has reached the processor (a drag is
    // shown before the slider's attachment sets the parameter) and on a short
    // timer, which catches moves the slider never shows: two in a row that
    // end where it stood.
    struct MorphWatch : private juce::Timer, private juce::AsyncUpdater
    {
        explicit MorphWatch (FilterBankGui& p) : panel (p)    { startTimer (25); }
        ~MorphWatch() override    { stopTimer(); cancelPendingUpdate(); }
        void lookSoon()    { triggerAsyncUpdate(); }

    private:
        void timerCallback() override       { panel.followMorph(); }
        void handleAsyncUpdate() override   { panel.followMorph(); }
        FilterBankGui& panel;
    };

    // A restore that the editor did not make (the host's, while the window is
    // open) is shown as opening shows a state: both menus on the presets it
    // names, quietly, and its own changes kept from the red dot.
    void followRestores();
    uint32_t followedRestores = 0, lastToggleRestore = 0;

    // Shown again after the host hid the window: an opening. Both menus list
    // the folder again, quietly, and the morph carries out nothing from
    // before.
    void shownAgain();

    // Set while the A/B switch brings back the slot that was just saved.
    bool switchBringsBackTheStateAsItStands = false;

    // The face of the panel (backdrop, lamps, morph bar) and the flags, apart:
    // the About snapshot paints the face only.
    void paintFace (juce::Graphics&);
    void followProcessor();
    void actOnSubPanelFlags();

    // The backdrop drawn once per size, so that the meter's repaints only copy
    // the pixels under it.
    void drawScaledBackdrop();
    juce::Image scaledBackdrop;

    // Set while the About snapshot paints the panel: that paint must not act
    // on the sub-panels' flags (a pending load would reset the A/B slots inside
    // the picture).
    bool takingSnapshot = false;

    ShownAgainWatcher shownAgainWatcher { *this, [this] { shownAgain(); } };

    // Last, so that it stops before anything it reaches goes.
    std::unique_ptr<MorphWatch> morphWatch;

    template <size_t... I>
    static std::array<SliderAttachment, 12> makeBandAttachments (juce::AudioProcessorValueTreeState& state,
                                                                 std::array<juce::Slider, 12>& knobs,
                                                                 std::index_sequence<I...>);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterBankGui)
};
