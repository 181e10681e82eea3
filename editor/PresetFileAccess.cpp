/*
 * Derives names from preset files, lists and writes the preset folder, and checks what preset
 * bytes contain. The stamping lists and writePreset hold the folder lock over their whole sequence
 * of steps; plainList takes no lock here. The byte checks answer false when no XML can be read
 * from the data.
 */
#include "PresetFileAccess.h"

#include "StateBlock.h"

#include <climits>
#include <limits>

namespace PresetFileAccess
{
    juce::String presetNameOf (const juce::File& file)
    {
        // Cuts a fixed number of characters without looking at them, so a file name no longer than
        // that gives an empty string.
        return file.getFileName().dropLastCharacters (extensionLength);
    }

    juce::String menuTextOf (const juce::File& file)
    {
        const auto name = presetNameOf (file);
        return name.isNotEmpty() ? name : file.getFileName();
    }

    juce::Array<juce::File> plainList (PresetManager& manager)
    {
        return manager.listPresets();
    }

    juce::Array<juce::File> stampedList (PresetManager& manager)
    {
        // Another instance may stamp between our listing and our stamps: hold
        // the folder for the whole step.
        const PresetManager::ScopedFolderLock lock (manager.presetFolder);
        return manager.stampPositionsAndNames (plainList (manager));
    }

    juce::Array<juce::File> indexStampedList (PresetManager& manager)
    {
        const PresetManager::ScopedFolderLock lock (manager.presetFolder);
        return manager.parseAndChangeTheIndexNumOFPresets (plainList (manager));
    }

    bool writePreset (PresetManager& manager, const juce::File& file, const juce::MemoryBlock& bytes)
    {
        const PresetManager::ScopedFolderLock lock (manager.presetFolder);

        const auto folder = file.getParentDirectory();

        // A missing folder is refused, not created.
        if (file.getFileName().isEmpty() || ! folder.isDirectory() || ! PresetManager::isWritable (folder))
            return false;

        // A file that does not exist yet passes; an existing one must be writable and no
        // directory.
        if (file.exists() && (file.isDirectory() || ! PresetManager::isWritable (file)))
            return false;

        return PresetManager::writePresetFile (file, bytes);
    }

    bool storesParameter (const juce::MemoryBlock& bytes, const juce::String& parameterId)
    {
        // The reader takes its size as an int, so a larger block is turned away before the cast
        // could change its size.
        if (bytes.getSize() > (size_t) std::numeric_limits<int>::max())
            return false;

        const auto xml = StateBlock::readXml (bytes.getData(), (int) bytes.getSize());

        if (xml == nullptr)
            return false;

        // What the restore binds: a child of exactly this type and ID (one
        // without a usable value still sets the parameter, to its default).
        for (auto* child : xml->getChildIterator())
            if (child->getTagName() == "PARAM" && child->getStringAttribute ("id") == parameterId)
                return true;

        return false;
    }

    bool holdsState (const PresetManager& manager, const juce::MemoryBlock& bytes)
    {
        if (bytes.getSize() > (size_t) std::numeric_limits<int>::max())
            return false;

        const auto xml = manager.getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
        // The root tag is compared ignoring case, unlike the exact match on tag and ID in
        // storesParameter.
        return xml != nullptr && StateBlock::equalsIgnoringCase (xml->getTagName(), manager.rootTag);
    }

    int positionFrom (float storedPosition) noexcept
    {
        // The range test is negated so that NaN, which fails every comparison, also gives -1.
        // INT_MAX rounds up to 2147483648 as a float, so the strict comparison keeps the cast
        // within int. For example, 2.9 gives 2 and -0.5 gives -1.
        if (! (storedPosition >= 0.0f && storedPosition < (float) INT_MAX))
            return -1;

        return (int) storedPosition;
    }
}
