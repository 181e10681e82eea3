#include "PresetManager.h"
#include "StateBlock.h"

PresetManager::PresetManager()
    : presetFolder (getSharedDocumentsFolder().getChildFile ("Vantrel/Kerrow Qam/Presets"))
{
}

juce::File PresetManager::getSharedDocumentsFolder()
{
    const auto overridden = juce::SystemStats::getEnvironmentVariable ("KERROW_QAM_SHARED_DOCUMENTS", {});

    if (overridden.isNotEmpty() && juce::File::isAbsolutePath (overridden))
        return juce::File (overridden);

    return juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
}

juce::Array<juce::File> PresetManager::fillTheFileArray (juce::Array<juce::File> files)
{
    juce::Array<juce::File> found;

    for (const auto& entry : juce::RangedDirectoryIterator (presetFolder, false, "*", juce::File::findFiles))
        if (entry.getFile().getFileName().endsWithIgnoreCase (fileExtension))
            found.add (entry.getFile());

    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compare (b.getFileName()) < 0; });

    files.addArray (found);
    return files;
}

juce::Array<juce::File> PresetManager::pushTheDefaultToTop (juce::Array<juce::File> files)
{
    for (int i = 0; i < files.size(); ++i)
    {
        if (StateBlock::equalsIgnoringCase (files[i].getFileName(), "Default" + fileExtension))
        {
            files.swap (0, i);
            break;
        }
    }

    return files;
}

juce::Array<juce::File> PresetManager::sortThePresetsAlphabetically (juce::Array<juce::File> files)
{
    return files;
}

juce::Array<juce::File> PresetManager::parseAndChangeTheIndexNumOFPresets (juce::Array<juce::File> files)
{
    return files;
}

juce::Array<juce::File> PresetManager::setPresetNames (juce::Array<juce::File> files)
{
    return files;
}

std::unique_ptr<juce::XmlElement> PresetManager::getXmlFromBinary (const void* data, int sizeInBytes) const
{
    return StateBlock::readXml (data, sizeInBytes, magicNumber);
}

juce::Array<float> PresetManager::loadQValuesFromPreset (juce::Array<juce::File> files, int index)
{
    return qValues;
}
