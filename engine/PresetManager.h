#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Lists the preset files of the shared preset folder, orders them, stamps each
// with its position and its name, and reads a preset's Q values.
class PresetManager
{
public:
    PresetManager();

    juce::Array<juce::File> fillTheFileArray (juce::Array<juce::File> files);
    juce::Array<juce::File> pushTheDefaultToTop (juce::Array<juce::File> files);
    juce::Array<juce::File> sortThePresetsAlphabetically (juce::Array<juce::File> files);
    juce::Array<juce::File> parseAndChangeTheIndexNumOFPresets (juce::Array<juce::File> files);
    juce::Array<juce::File> setPresetNames (juce::Array<juce::File> files);

    std::unique_ptr<juce::XmlElement> getXmlFromBinary (const void* data, int sizeInBytes) const;
    juce::Array<float> loadQValuesFromPreset (juce::Array<juce::File> files, int index);

    // The shared documents folder: KERROW_QAM_SHARED_DOCUMENTS when it names a
    // folder, the system's common documents folder otherwise.
    static juce::File getSharedDocumentsFolder();

    juce::File presetFolder;
    juce::Array<float> qValues;
    int magicNumber = 0x21324356;
    juce::String fileExtension { ".Qampreset" };
    juce::String rootTag { "KerrowQam" };
};
