#include "PresetFileAccess.h"
#include "StateBlock.h"

#include <climits>
#include <sys/stat.h>

namespace PresetFileAccess
{
    juce::String presetNameOf (const juce::File& file)
    {
        return file.getFileName().dropLastCharacters (extensionLength);
    }

    juce::String menuTextOf (const juce::File& file)
    {
        const auto name = presetNameOf (file);
        return name.isNotEmpty() ? name : file.getFileName();
    }

    juce::Array<juce::File> plainList (PresetManager& manager)
    {
        juce::Array<juce::File> files;
        files = manager.fillTheFileArray (files);
        files = manager.pushTheDefaultToTop (files);
        return manager.sortThePresetsAlphabetically (files);
    }

    juce::Array<juce::File> stampedList (PresetManager& manager)
    {
        // Another instance may stamp between our listing and our stamps: hold
        // the folder for the whole step.
        const PresetManager::ScopedFolderLock lock (manager.presetFolder);

        auto files = plainList (manager);
        files = manager.parseAndChangeTheIndexNumOFPresets (files);
        return manager.setPresetNames (files);
    }

    juce::Array<juce::File> indexStampedList (PresetManager& manager)
    {
        const PresetManager::ScopedFolderLock lock (manager.presetFolder);
        return manager.parseAndChangeTheIndexNumOFPresets (plainList (manager));
    }

    bool readPresetFile (const juce::File& file, juce::MemoryBlock& bytes)
    {
        bytes.reset();

        // Only a regular file: anyone may put a pipe or a link to a device in
        // the shared folder, and reading one would never end.
        struct stat info {};

        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            return false;

        // State blocks travel with an int size: a larger file cannot be one.
        if (info.st_size > (off_t) INT_MAX)
            return false;

        if (! file.loadFileAsData (bytes) || bytes.getSize() > (size_t) INT_MAX)
        {
            bytes.reset();
            return false;
        }

        return true;
    }

    juce::Array<float> qValuesFromBytes (PresetManager& manager, const juce::MemoryBlock& bytes)
    {
        const auto xml = StateBlock::readXml (bytes.getData(), (int) bytes.getSize());

        if (xml == nullptr || ! StateBlock::equalsIgnoringCase (xml->getTagName(), manager.rootTag))
            return manager.qValues;

        for (int k = 0; k < 14; ++k)
        {
            const auto tag = "QVALUES" + juce::String (k);

            for (auto* child : xml->getChildIterator())
                if (StateBlock::equalsIgnoringCase (child->getTagName(), tag))
                    manager.qValues.set (k, (float) child->getStringAttribute ("value").trim().getDoubleValue());
        }

        return manager.qValues;
    }

    bool writePreset (PresetManager& manager, const juce::File& file, const juce::MemoryBlock& bytes)
    {
        const PresetManager::ScopedFolderLock lock (manager.presetFolder);

        const auto folder = file.getParentDirectory();

        if (file.getFileName().isEmpty() || ! folder.isDirectory() || ! PresetManager::isWritable (folder))
            return false;

        if (file.exists() && (file.isDirectory() || ! PresetManager::isWritable (file)))
            return false;

        return PresetManager::writePresetFile (file, bytes);
    }

    int positionFrom (float storedPosition) noexcept
    {
        if (! (storedPosition >= 0.0f && storedPosition < (float) INT_MAX))
            return -1;

        return (int) storedPosition;
    }
}
