#pragma once

#include "PluginProcessor.h"

// One action of the user's in the editor that may change what the state
// holds beyond the parameters: the preset's name, the red dot, the morph
// target, the random table, whatever else the tree carries. The host hears of
// a parameter's change from the parameter; of the rest only when told, and
// would otherwise let the user close a project unasked and lose it. Held
// across the action: when it ends with that part of the saved state changed,
// the host is told (the VST3 wrapper marks the project modified). Only a
// user's action holds one: opening or showing the window, a restore and a
// paint are no edits, and a project reopened must stay unmodified.
class UserStateEdit
{
public:
    explicit UserStateEdit (GrendalAudioProcessor& processor);
    ~UserStateEdit();

    // What a save of the processor holds beyond its parameters, as text.
    static juce::String nonParameterState (GrendalAudioProcessor& processor);

private:
    GrendalAudioProcessor& processor;
    const juce::String before;

    JUCE_DECLARE_NON_COPYABLE (UserStateEdit)
};
