#pragma once

#include "PluginProcessor.h"

// The editor's own children of the live parameter tree ("EXTRA", "EXTRA2",
// "PRESETNAME"). A host may save or restore the state on another thread at the
// same moment, so every read and edit holds the processor's state lock, as its
// state calls do. A missing child is created without the undo manager; every
// property write goes through it.
namespace TreeChildren
{
    void setIdAndValue (GrendalAudioProcessor& processor, const juce::Identifier& type,
                        const juce::var& id, const juce::var& value);

    // The child's property, or a void var when the child or property is missing;
    // `exists` tells whether the child is there.
    juce::var getProperty (GrendalAudioProcessor& processor, const juce::Identifier& type,
                           const juce::Identifier& property, bool* exists = nullptr);

    // What a child held, so that an edit that came to nothing can be taken back.
    struct Snapshot
    {
        juce::Identifier type;
        bool existed = false;
        juce::var id, value;
    };

    Snapshot take (GrendalAudioProcessor& processor, const juce::Identifier& type);
    void restore (GrendalAudioProcessor& processor, const Snapshot& snapshot);
}
