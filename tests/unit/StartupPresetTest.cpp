/*
 * Prepares a preset folder, constructs a GrendalAudioProcessor and checks what construction alone
 * has done: which files it listed and in what order, which preset it loaded, and what it wrote
 * back into the files. Files, permissions and locks therefore have to be in place before the
 * processor is declared. Results are read from the processor's members and by reading the files
 * again. Stored positions and values are chosen to differ from the expected ones where a stamp or
 * a load has to be proved.
 */
#include "PluginProcessor.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace presettest;

namespace
{
    // GoogleTest builds a new fixture for each test, so each starts with its own documents object
    // and an existing folder.
    struct StartupPreset : ::testing::Test
    {
        StartupPreset()     { folder.createDirectory(); }

        // Serialises the processor's present state, for a byte by byte comparison with the A and B
        // slots.
        juce::MemoryBlock stateOf (GrendalAudioProcessor& processor)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            return block;
        }

        // Writes one element per value, numbered from zero: two values give QVALUES0 with id q0
        // and QVALUES1 with id q1.
        juce::String qChildren (const juce::Array<float>& values)
        {
            juce::String children;

            for (int k = 0; k < values.size(); ++k)
                children << "<QVALUES" << k << " id=\"q" << k << "\" value=\"" << juce::String (values[k]) << "\"/>";

            return children;
        }

        // Must stay declared before folder, whose initialiser calls it; members are initialised in
        // the order of declaration.
        testsupport::ScopedSharedDocuments documents;
        const juce::File folder { documents.getPresetFolder() };
    };

    juce::Array<float> toArray (const std::array<float, 14>& table)
    {
        return juce::Array<float> (table.data(), (int) table.size());
    }

    // Fourteen values from 2.0 to 5.25. They all differ, so a shifted or swapped entry shows, and
    // quarters are exact in binary, so they can be compared for equality after the trip through
    // text.
    juce::Array<float> rampTable()
    {
        juce::Array<float> values;

        for (int k = 0; k < 14; ++k)
            values.add (2.0f + 0.25f * (float) k);

        return values;
    }

    // The id has to be that of an existing parameter, because the returned pointer is dereferenced
    // unchecked.
    float parameterValue (GrendalAudioProcessor& processor, const juce::String& id)
    {
        return processor.treeState.getRawParameterValue (id)->load();
    }
}

TEST_F (StartupPreset, LoadsDefaultFromAStampedOrderedList)
{
    // The files are written out of order and with positions 9, 4 and 9, so neither the order of
    // writing nor the stored positions can produce the expected list.
    writePreset (folder, "b.Qampreset", presetXml ("9.0", "<PARAM id=\"wetdry\" value=\"0.75\"/>"));
    writePreset (folder, "Default.Qampreset", "<KerrowQam><PARAM id=\"wetdry\" value=\"0.5\"/><PARAM id=\"pIndex\" value=\"4.0\"/>"
                                              "<PARAM id=\"lpass\" value=\"0.25\"/></KerrowQam>");
    writePreset (folder, "a.Qampreset", presetXml ("9.0"));

    // Listing, stamping and loading have all happened when the constructor returns; the test calls
    // nothing else to start them.
    GrendalAudioProcessor processor;

    EXPECT_EQ (text (fileNames (processor.presetFiles)), "Default.Qampreset|a.Qampreset|b.Qampreset");

    const char* expectedIndex[] { "0.0", "1.0", "2.0" };

    for (int i = 0; i < 3; ++i)
    {
        const auto xml = readPreset (processor.presetFiles[i]);
        // Ends the test before the null pointer would be dereferenced below.
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (paramText (*xml, "pIndex"), expectedIndex[i]);
        EXPECT_EQ (text (presetNames (*xml)), processor.presetFiles[i].getFileNameWithoutExtension());
    }

    // "Default" is loaded, with the position its stamp gave it.
    EXPECT_FLOAT_EQ (parameterValue (processor, "wetdry"), 0.5f);
    EXPECT_FLOAT_EQ (processor.valueLowPass.load(), 0.25f);
    EXPECT_FLOAT_EQ (processor.currentPresetIndex.load(), 0.0f);
    EXPECT_EQ (processor.treeState.state.getChildWithName ("PRESETNAME").getProperty ("id").toString(), "Default");

    // Both slots equal the state as it is now, so they were filled with the loaded preset and not
    // with the defaults from before it.
    EXPECT_EQ (processor.stateSlotA, processor.stateSlotB);
    EXPECT_EQ (processor.stateSlotA, stateOf (processor));
    EXPECT_EQ (processor.activeStateSlot, 1);
    // The "Default" file written above has no QVALUES elements.
    EXPECT_TRUE (processor.qValuesRand.isEmpty());
}

TEST_F (StartupPreset, WithoutDefaultTheFirstListedFileStaysFirstAndIsLoaded)
{
    // Listed in code-point order, "C" comes first; the rest are sorted after it.
    writePreset (folder, "b.Qampreset", presetXml ("0.0", "<PARAM id=\"wetdry\" value=\"0.75\"/>"));
    // The three presets do not share a wetdry value with this one, so reading 0.125 below
    // identifies the file that was loaded.
    writePreset (folder, "C.Qampreset", presetXml ("5.0", "<PARAM id=\"wetdry\" value=\"0.125\"/>"));
    writePreset (folder, "a.Qampreset", presetXml ("0.0"));

    GrendalAudioProcessor processor;

    // Capital letters precede small ones in code-point order, which puts "C" first; sorting
    // without regard to case would have put it last.
    EXPECT_EQ (text (fileNames (processor.presetFiles)), "C.Qampreset|a.Qampreset|b.Qampreset");
    EXPECT_FLOAT_EQ (parameterValue (processor, "wetdry"), 0.125f);
    EXPECT_FLOAT_EQ (processor.currentPresetIndex.load(), 0.0f);
}

TEST_F (StartupPreset, WithoutAFolderKeepsTheDefaultsAndCreatesNothing)
{
    // Undoes what the fixture's constructor did, before the processor can see the folder.
    folder.deleteRecursively();
    const auto parent = folder.getParentDirectory();

    GrendalAudioProcessor processor;

    EXPECT_FALSE (folder.exists());
    // The parent must be empty too, so that nothing was created beside the missing folder either.
    EXPECT_EQ (text (folderContents (parent)), "");
    EXPECT_TRUE (processor.presetFiles.isEmpty());

    for (auto* parameter : processor.getParameters())
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (32);

    // The size of the state tree with no preset loaded; adding a child to the default state
    // changes this number.
    EXPECT_EQ (processor.treeState.state.getNumChildren(), 27);
    EXPECT_TRUE (processor.qValuesRand.isEmpty());
    EXPECT_EQ (processor.stateSlotA, processor.stateSlotB);
    EXPECT_EQ (processor.stateSlotA, stateOf (processor));
    EXPECT_EQ (processor.activeStateSlot, 1);
}

TEST_F (StartupPreset, APresetWithoutQValuesLeavesTheRandomTableEmpty)
{
    writePreset (folder, "Default.Qampreset", presetXml ("0.0", "<PARAM id=\"hpass\" value=\"0.5\"/>"));

    GrendalAudioProcessor processor;

    EXPECT_TRUE (processor.qValuesRand.isEmpty());
    EXPECT_FLOAT_EQ (processor.valueHighPass.load(), 0.5f);
    // The preset text passed above does not mention wetdry. A processor that loads nothing reads
    // 0.0, as the test with the oversized file expects, so 0.25 is a sign that the preset was
    // loaded.
    EXPECT_FLOAT_EQ (parameterValue (processor, "wetdry"), 0.25f);
    EXPECT_EQ (processor.stateSlotA, stateOf (processor));
}

TEST_F (StartupPreset, ARootTagDifferingOnlyInCaseIsLoaded)
{
    // The root tag is spelled out because its unusual case is the point of the test. Position 3.0
    // makes the stamp to 0.0 visible.
    writePreset (folder, "Default.Qampreset",
                 "<KERROWqam><PARAM id=\"wetdry\" value=\"0.625\"/><PARAM id=\"pIndex\" value=\"3.0\"/>"
                 + qChildren (rampTable()) + "</KERROWqam>");

    GrendalAudioProcessor processor;

    const auto xml = readPreset (folder.getChildFile ("Default.Qampreset"));
    EXPECT_EQ (paramText (*xml, "pIndex"), "0.0");   // stamped too
    EXPECT_FLOAT_EQ (parameterValue (processor, "wetdry"), 0.625f);
    EXPECT_EQ (processor.qValuesRand, rampTable());
}

TEST_F (StartupPreset, ARandPresetPlaysItsQValuesFromTheStart)
{
    // With abtn off and randbtn on, the active table is expected to be the preset's own QVALUES.
    writePreset (folder, "Default.Qampreset",
                 presetXml ("0.0", "<PARAM id=\"abtn\" value=\"0.0\"/><PARAM id=\"randbtn\" value=\"1.0\"/>"
                                   + qChildren (rampTable())));

    GrendalAudioProcessor processor;

    EXPECT_EQ (processor.qValuesRand, rampTable());
    EXPECT_EQ (processor.getActiveQTable(), rampTable());
    EXPECT_FLOAT_EQ (processor.valueRandButton.load(), 1.0f);
    EXPECT_FLOAT_EQ (processor.valueAButton.load(), 0.0f);

    // Preparing for playback must leave the active table as the preset set it, so it is compared
    // again afterwards.
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getActiveQTable(), rampTable());
    processor.releaseResources();
}

TEST_F (StartupPreset, TakesTheQValuesFromTheFileItLoaded)
{
    // A read-only "Default" that says it is at position 1 cannot be stamped:
    // the restore moves "pIndex" to 1, yet the Q values are those of the
    // loaded file, not of the file at position 1.
    auto defaultValues = rampTable();
    // The two tables differ in one entry, index 3, which is 2.75 in the ramp and 5.5 in the other
    // file. That is enough to tell which file the values came from.
    auto otherValues = rampTable();
    otherValues.set (3, 5.5f);

    const auto defaultFile = writePreset (folder, "Default.Qampreset", presetXml ("1.0", qChildren (defaultValues)));
    writePreset (folder, "other.Qampreset", presetXml ("0.0", qChildren (otherValues)));
    const auto original = readBytes (defaultFile);
    // Done after the file is written and its bytes are kept, so the later comparison shows that
    // the stamp left it alone.
    defaultFile.setReadOnly (true);

    GrendalAudioProcessor processor;

    EXPECT_EQ (readBytes (defaultFile), original);
    // The position is the one stored in "Default", although that file is at index 0 of the list.
    EXPECT_FLOAT_EQ (processor.currentPresetIndex.load(), 1.0f);
    EXPECT_EQ (processor.qValuesRand, defaultValues);
    // The writable file is still stamped, from 0.0 to 1.0: one file that cannot be written does
    // not stop the others.
    EXPECT_EQ (paramText (*readPreset (folder.getChildFile ("other.Qampreset")), "pIndex"), "1.0");
}

TEST_F (StartupPreset, AReadOnlyFolderStillLetsAnInstanceStart)
{
    const auto file = writePreset (folder, "Default.Qampreset", presetXml ("6.0", qChildren (rampTable())));
    const auto original = readBytes (file);
    const auto contents = folderContents (folder);
    // The file itself stays writable; it is the folder that no longer accepts new or renamed
    // entries.
    folder.setReadOnly (true);

    GrendalAudioProcessor processor;

    // Write access is given back before the checks, so that a failing one cannot leave behind a
    // folder that is hard to delete.
    folder.setReadOnly (false);
    EXPECT_EQ (readBytes (file), original);
    EXPECT_EQ (text (folderContents (folder)), text (contents));
    EXPECT_FLOAT_EQ (parameterValue (processor, "wetdry"), 0.25f);
    // With the stamp not written, the position stored in the file, 6.0, is the one that is
    // restored.
    EXPECT_FLOAT_EQ (processor.currentPresetIndex.load(), 6.0f);
    EXPECT_EQ (processor.qValuesRand, rampTable());
}

TEST_F (StartupPreset, ParallelInstancesLeaveEveryFileAValidBlockWithItsPositionAndName)
{
    // Mixed case on purpose: sorting by code point would put the capitalised names ahead of
    // "beta", unlike the order expected below.
    const juce::StringArray names { "Default", "Alpha", "beta", "Gamma", "delta", "Epsilon", "zeta", "Eta" };

    // Position 77 and two old names give the stamp something to correct: one right position and a
    // single right name must remain.
    for (const auto& name : names)
        writePreset (folder, name + ".Qampreset",
                     presetXml ("77.0", "<PRESETNAME id=\"stale\"/><PRESETNAME id=\"stale too\"/>" + qChildren (rampTable())));

    // Has the preset extension but no valid content. It must be listed, and its bytes must
    // survive.
    writeBytes (folder.getChildFile ("Notes.Qampreset"), juce::MemoryBlock ("not a preset", 12));

    constexpr int numInstances = 8;
    // Sized before the threads start, so each thread stores into its own element and the vector
    // does not reallocate. That is why no lock is needed.
    std::vector<std::unique_ptr<GrendalAudioProcessor>> processors (numInstances);
    std::vector<std::thread> threads;

    // The index is captured by value, as the loop variable changes while the threads run.
    for (int i = 0; i < numInstances; ++i)
        threads.emplace_back ([&processors, i] { processors[(size_t) i] = std::make_unique<GrendalAudioProcessor>(); });

    // The joins must come before the results are read; they also make the threads' writes visible
    // here.
    for (auto& thread : threads)
        thread.join();

    // "Default" leads and the rest follow without regard to case. The invalid "Notes" still takes
    // position 7, so "zeta" is expected at 8.
    const auto expectedOrder = "Default.Qampreset|Alpha.Qampreset|beta.Qampreset|delta.Qampreset|Epsilon.Qampreset|"
                               "Eta.Qampreset|Gamma.Qampreset|Notes.Qampreset|zeta.Qampreset";

    for (const auto& processor : processors)
    {
        ASSERT_NE (processor, nullptr);
        EXPECT_EQ (text (fileNames (processor->presetFiles)), expectedOrder);
        EXPECT_FLOAT_EQ (processor->currentPresetIndex.load(), 0.0f);
        EXPECT_EQ (processor->qValuesRand, rampTable());
    }

    const auto files = processors.front()->presetFiles;

    for (int i = 0; i < files.size(); ++i)
    {
        if (files[i].getFileName() == "Notes.Qampreset")
        {
            EXPECT_EQ (readBytes (files[i]), juce::MemoryBlock ("not a preset", 12));
            continue;
        }

        // Reads the raw bytes, parses them and serialises the result again. Equal bytes mean that
        // the file holds exactly one block, with no remains of another write after it.
        const auto bytes = readBytes (files[i]);
        const auto xml = StateBlock::readXml (bytes.getData(), (int) bytes.getSize());
        ASSERT_NE (xml, nullptr) << files[i].getFileName();

        juce::MemoryBlock exact;
        StateBlock::writeXml (*xml, exact);
        EXPECT_EQ (bytes, exact);
        // One decimal place matches the stored form: index 3 is compared as "3.0".
        EXPECT_EQ (paramText (*xml, "pIndex"), juce::String ((double) i, 1) ) << files[i].getFileName();
        // The names found are joined with a bar, so a stale second name would make this text
        // longer than the file's name.
        EXPECT_EQ (text (presetNames (*xml)), files[i].getFileNameWithoutExtension());
    }

    // Nothing but the presets and the lock file is left in the folder.
    for (const auto& name : folderContents (folder))
        EXPECT_TRUE (name.endsWith (".Qampreset") || name == PresetManager::lockFileName) << name;

    processors.clear();
}

TEST_F (StartupPreset, AHostileFolderNeitherBlocksNorBreaksTheStart)
{
    // Builds the path as a byte string for the POSIX calls below.
    auto at = [this] (const std::string& name) { return folder.getFullPathName().toStdString() + "/" + name; };

    // Each of these would sort before "a" and so be loaded, were it listed.
    ASSERT_EQ (::mkfifo (at ("Default.Qampreset").c_str(), 0666), 0);
    // The target has no end, so reading it to the end would not finish; likewise, opening the FIFO
    // above for reading waits for a writer.
    ASSERT_EQ (::symlink ("/dev/zero", at ("0 zero.Qampreset").c_str()), 0);
    ASSERT_TRUE (folder.getChildFile ("1 folder.Qampreset").createDirectory());

    // A lone 0x80 byte is not valid UTF-8, so this name is created and read back through
    // RawNamedFiles.
    const auto badName = "\x80" + std::string (200, 'x') + ".Qampreset";
    const auto badBlock = blockFromXml (presetXml ("5.0", "<PARAM id=\"wetdry\" value=\"0.875\"/>"));
    RawNamedFiles rawFiles (folder);
    ASSERT_TRUE (rawFiles.create (badName, badBlock));

    // One byte over the limit, the smallest size that is too large.
    const auto big = paddedBlock (presetXml ("5.0"), PresetManager::maxPresetFileSize + 1);
    writeBytes (folder.getChildFile ("2 big.Qampreset"), big);
    writePreset (folder, "a.Qampreset",
                 presetXml ("4.0", "<PARAM id=\"wetdry\" value=\"0.375\"/><QVALUES0 value=\"nan\"/><QVALUES1 value=\"-inf\"/>"
                                   "<QVALUES2 value=\"1e999\"/><QVALUES3 value=\" 4.5 \"/>"));

    GrendalAudioProcessor processor;

    // The oversized file keeps its place in the list, which makes "a" number 1, though its own
    // bytes are not rewritten.
    EXPECT_EQ (text (fileNames (processor.presetFiles)), "2 big.Qampreset|a.Qampreset");
    EXPECT_EQ (readBytes (folder.getChildFile ("2 big.Qampreset")), big);

    // Entry 0 is too large to be a state block: nothing is loaded.
    EXPECT_FLOAT_EQ (parameterValue (processor, "wetdry"), 0.0f);
    EXPECT_TRUE (processor.qValuesRand.isEmpty());
    EXPECT_EQ (paramText (*readPreset (folder.getChildFile ("a.Qampreset")), "pIndex"), "1.0");

    // The Q values of a preset are always finite.
    PresetManager reader;
    // Index 1 is "a". The NaN, the infinity and the overflowing 1e999 become 0, while " 4.5 " is
    // read despite its spaces.
    EXPECT_EQ (reader.loadQValuesFromPreset (processor.presetFiles, 1), (juce::Array<float> { 0.0f, 0.0f, 0.0f, 4.5f }));

    // The file with the invalid name was not touched.
    EXPECT_EQ (rawFiles.read (badName), badBlock);

    // Without the oversized entry 0, "a" starts, and its Q values with it.
    folder.getChildFile ("2 big.Qampreset").deleteFile();
    // A second instance is needed because the folder is listed during construction; "a" is now
    // entry 0.
    GrendalAudioProcessor second;
    EXPECT_FLOAT_EQ (parameterValue (second, "wetdry"), 0.375f);
    EXPECT_EQ (second.qValuesRand, (juce::Array<float> { 0.0f, 0.0f, 0.0f, 4.5f }));
}

TEST_F (StartupPreset, WhileAnotherProcessHoldsTheFolderStartsAtOnceWithoutRewritingAnything)
{
    const auto defaultFile = writePreset (folder, "Default.Qampreset",
                                          presetXml ("3.0", "<PARAM id=\"wetdry\" value=\"0.625\"/><PRESETNAME id=\"stale\"/>"
                                                            + qChildren (rampTable())));
    const auto other = writePreset (folder, "b.Qampreset", presetXml ("9.0"));
    const auto defaultBytes = readBytes (defaultFile), otherBytes = readBytes (other);

    {
        // The lock is held for the length of this block and has to be taken before the processor
        // is constructed.
        LockHolderProcess holder (folder.getChildFile (PresetManager::lockFileName));
        // Without a lock that is really held, the checks below would not be testing the blocked
        // case.
        ASSERT_TRUE (holder.holds());

        // Created after the files and the lock, so that changes made while preparing the test are
        // not reported as the processor's.
        FolderWatch watch (folder);
        GrendalAudioProcessor processor;

        EXPECT_EQ (text (watch.changedNames()), "");
        EXPECT_EQ (readBytes (defaultFile), defaultBytes);
        EXPECT_EQ (readBytes (other), otherBytes);

        // Listed and loaded as they are: "Default" still says position 3.
        EXPECT_EQ (text (fileNames (processor.presetFiles)), "Default.Qampreset|b.Qampreset");
        EXPECT_FLOAT_EQ (parameterValue (processor, "wetdry"), 0.625f);
        EXPECT_FLOAT_EQ (processor.currentPresetIndex.load(), 3.0f);
        EXPECT_EQ (processor.qValuesRand, rampTable());
        // The slots are filled as in a normal start, even though no file could be stamped.
        EXPECT_EQ (processor.stateSlotA, stateOf (processor));
    }

    // Once the holder has gone, the next instance stamps.
    GrendalAudioProcessor processor;
    // The stored positions were 3.0 and 9.0, so these values can come only from stamps made by
    // this second instance.
    EXPECT_EQ (paramText (*readPreset (defaultFile), "pIndex"), "0.0");
    EXPECT_EQ (paramText (*readPreset (other), "pIndex"), "1.0");
    EXPECT_FLOAT_EQ (processor.currentPresetIndex.load(), 0.0f);
}

TEST_F (StartupPreset, ReadsTheStartUpPresetOnceForItsStateAndItsQValues)
{
    // Read-only, so the stamps do not open it: only the load does.
    auto values = rampTable();
    // Index 5 changes from 3.25 to 6.5, which tells this table from the plain ramp in "b".
    values.set (5, 6.5f);
    const auto defaultFile = writePreset (folder, "Default.Qampreset",
                                          presetXml ("0.0", "<PARAM id=\"wetdry\" value=\"0.125\"/>" + qChildren (values)));
    writePreset (folder, "b.Qampreset", presetXml ("0.0", qChildren (rampTable())));
    defaultFile.setReadOnly (true);

    // The watch starts once the files are written, so the test's own access to them is not
    // counted.
    FolderWatch watch (folder);
    GrendalAudioProcessor processor;

    // A separate read for the Q values would make this 2. One read also means that the state and
    // the table come from the same version of the file.
    EXPECT_EQ (watch.timesOpened ("Default.Qampreset"), 1);
    EXPECT_FLOAT_EQ (parameterValue (processor, "wetdry"), 0.125f);
    EXPECT_EQ (processor.qValuesRand, values);
}
