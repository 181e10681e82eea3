#pragma once

#include "PresetManager.h"

#include <juce_core/juce_core.h>

// What the editor's preset menus do with preset files, in one place: names,
// the two listings and the one safe way to write a preset.
namespace PresetFileAccess
{
    // Characters cut from a file name to form its preset name (".Qampreset").
    constexpr int extensionLength = 10;

    // The file name without its last ten characters, counted in characters;
    // empty for a name of ten characters or fewer.
    juce::String presetNameOf (const juce::File& file);

    // The text a menu shows for a file: its preset name, or its whole file name
    // when the preset name is empty. A menu drops items with an empty text, and
    // then its positions would no longer be list positions.
    juce::String menuTextOf (const juce::File& file);

    // "Default" first, the rest sorted; nothing is written.
    juce::Array<juce::File> plainList (PresetManager& manager);

    // The plain list with every file stamped with its position and its name,
    // as one step under the folder lock.
    juce::Array<juce::File> stampedList (PresetManager& manager);

    // The plain list stamped with positions only (the morph-target menu's).
    juce::Array<juce::File> indexStampedList (PresetManager& manager);

    // Replaces `file` whole with `bytes` under the preset folder's lock. A file
    // or folder that may not be written is refused up front (a rename would
    // otherwise replace even a read-only file); on any failure the old file
    // stays as it was and false comes back.
    bool writePreset (PresetManager& manager, const juce::File& file, const juce::MemoryBlock& bytes);

    // True when `bytes` are a state block whose tree the processor takes:
    // its text parses and its root is the parameter tree's type.
    bool holdsState (const PresetManager& manager, const juce::MemoryBlock& bytes);

    // True when the state block in `bytes` sets the parameter `parameterId`
    // when restored, rather than leaving it as it is.
    bool storesParameter (const juce::MemoryBlock& bytes, const juce::String& parameterId);

    // A stored float position as a list position; -1 when it is none.
    int positionFrom (float storedPosition) noexcept;
}
