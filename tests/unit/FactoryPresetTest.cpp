/*
 * Checks the preset files of the source tree against the running processor. The files are listed
 * through PresetManager in its own order, and that order ties the tests together: Default comes
 * first and a file's place in the list is the index stamped in it. Their bytes then go through the
 * processor, or are parsed by StateBlock, and are compared with what the processor itself saves.
 * Tests that build a processor first set up a ScopedSharedDocuments, because the processor takes
 * its preset list from the folder found there.
 */
#include "PluginProcessor.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

using namespace presettest;

namespace
{
    // Runs PresetManager's own fill, default-first and sort steps on the source folder. Each step
    // takes the array and returns the new one, so their order decides the index that the tests
    // compare with pIndex.
    juce::Array<juce::File> factoryPresets()
    {
        PresetManager manager;
        manager.presetFolder = juce::File (KERROW_QAM_SOURCE_DIR).getChildFile ("resources/presets");

        juce::Array<juce::File> files;
        files = manager.fillTheFileArray (files);
        files = manager.pushTheDefaultToTop (files);
        return manager.sortThePresetsAlphabetically (files);
    }

    juce::MemoryBlock stateOf (GrendalAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }
}

TEST (FactoryPresets, AreStampedStateBlocksThatLoadAndRoundTrip)
{
    const auto files = factoryPresets();
    // With an empty list the loop below would pass without checking a single preset.
    ASSERT_GE (files.size(), 6);
    EXPECT_EQ (files[0].getFileName(), "Default.Qampreset");

    testsupport::ScopedSharedDocuments documents;

    for (int i = 0; i < files.size(); ++i)
    {
        SCOPED_TRACE (files[i].getFileName().toStdString());
        const auto bytes = readBytes (files[i]);
        const auto xml = StateBlock::readXml (bytes.getData(), (int) bytes.getSize());
        // An assertion, since the lines after it dereference the pointer.
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("KerrowQam"));

        // Already what the first listing of a folder holding only these
        // presets would stamp, so installing them costs no rewrite.
        EXPECT_EQ (paramText (*xml, "pIndex"), juce::String ((double) i, 1));
        EXPECT_EQ (text (presetNames (*xml)), files[i].getFileNameWithoutExtension());

        // Written as a save from the preset bar writes it: the red dot lowered,
        // so an instance that opens on the preset shows no change.
        juce::StringArray redDots;

        for (auto* child : xml->getChildWithTagNameIterator ("EXTRA"))
            redDots.add (child->getStringAttribute ("id") + "=" + child->getStringAttribute ("value"));

        EXPECT_EQ (text (redDots), "reddotstate=0");

        // Built anew for each preset, so no value left by the preceding file can hide one that
        // this file fails to set.
        GrendalAudioProcessor processor;
        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());

        // The block names all 27 parameters and saves back byte for byte.
        EXPECT_EQ (processor.treeState.state.getNumChildren(), xml->getNumChildElements());
        EXPECT_EQ (stateOf (processor), bytes);

        // Loaded from what the first processor saved, not from the file, to show that the
        // processor can read its own output.
        GrendalAudioProcessor second;
        const auto saved = stateOf (processor);
        second.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (stateOf (second), bytes);

        for (auto* parameter : processor.getParameters())
        {
            // The list hands out base-class pointers, and the parameter ID is reached here through
            // the ranged type.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);
            EXPECT_FLOAT_EQ (second.treeState.getRawParameterValue (ranged->getParameterID())->load(),
                             processor.treeState.getRawParameterValue (ranged->getParameterID())->load());
        }

        PresetManager reader;
        EXPECT_EQ (reader.loadQValuesFromPreset (files, i).size(), 14);
    }
}

TEST (FactoryPresets, DefaultIsExactlyAFreshProcessorWithTableB)
{
    testsupport::ScopedSharedDocuments documents;
    GrendalAudioProcessor fresh;
    const auto freshState = stateOf (fresh);
    const auto freshXml = StateBlock::readXml (freshState.getData(), (int) freshState.getSize());
    ASSERT_NE (freshXml, nullptr);

    const auto files = factoryPresets();
    ASSERT_FALSE (files.isEmpty());
    const auto bytes = readBytes (files[0]);
    const auto xml = StateBlock::readXml (bytes.getData(), (int) bytes.getSize());
    ASSERT_NE (xml, nullptr);

    // Every "PARAM" child, in order, as a fresh processor saves it.
    const auto format = juce::XmlElement::TextFormat().withoutHeader().singleLine();
    juce::StringArray freshParams, defaultParams;

    for (auto* child : freshXml->getChildIterator())
        freshParams.add (child->toString (format));

    // The preset also carries children such as the red dot's EXTRA, which are no parameters, so
    // they are left out before the ordered comparison.
    for (auto* child : xml->getChildIterator())
        if (child->hasTagName ("PARAM"))
            defaultParams.add (child->toString (format));

    EXPECT_EQ (freshParams.size(), 27);
    EXPECT_EQ (text (defaultParams), text (freshParams));

    PresetManager reader;
    juce::Array<float> tableB (GrendalAudioProcessor::qTableB.data(), 14);
    EXPECT_EQ (reader.loadQValuesFromPreset (files, 0), tableB);
}

TEST (FactoryPresets, StartAnInstanceFromAnInstalledFolderWithoutRewritingThem)
{
    testsupport::ScopedSharedDocuments documents;
    const auto folder = documents.getPresetFolder();
    folder.createDirectory();

    for (const auto& file : factoryPresets())
        ASSERT_TRUE (file.copyFileTo (folder.getChildFile (file.getFileName())));

    // Started after the copies and before the processor, so that it reports the processor's writes
    // and not the test's own.
    FolderWatch watch (folder);
    ASSERT_TRUE (watch.isWatching());

    GrendalAudioProcessor processor;

    ASSERT_EQ (processor.presetFiles.size(), factoryPresets().size());
    EXPECT_EQ (processor.presetFiles[0].getFileName(), "Default.Qampreset");
    EXPECT_EQ (text (watch.changedNames()), "");

    juce::Array<float> tableB (GrendalAudioProcessor::qTableB.data(), 14);
    // These are the Qs stored in Default, so starting up has loaded the first preset's table.
    EXPECT_EQ (processor.qValuesRand, tableB);
}

TEST (FactoryPresets, AllButDefaultEngageTheEffect)
{
    const auto files = factoryPresets();
    ASSERT_GE (files.size(), 6);

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        const auto xml = readPreset (file);
        ASSERT_NE (xml, nullptr);
        // Despite its name, "bypass" at 1 means that the effect is engaged, so Default alone
        // starts with it off.
        EXPECT_EQ (paramText (*xml, "bypass").getFloatValue(), file.getFileNameWithoutExtension() == "Default" ? 0.0f : 1.0f);
    }
}
