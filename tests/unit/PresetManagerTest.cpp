#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace presettest;

namespace
{
    struct PresetFolder : ::testing::Test
    {
        PresetFolder()
        {
            folder.createDirectory();
            manager.presetFolder = folder;
        }

        juce::Array<juce::File> stampingListing()
        {
            juce::Array<juce::File> files;
            files = manager.fillTheFileArray (files);
            files = manager.pushTheDefaultToTop (files);
            files = manager.sortThePresetsAlphabetically (files);
            files = manager.parseAndChangeTheIndexNumOFPresets (files);
            return manager.setPresetNames (files);
        }

        testsupport::ScopedSharedDocuments documents;
        const juce::File folder { documents.getPresetFolder() };
        PresetManager manager;
    };

    juce::Array<juce::File> filesNamed (std::initializer_list<const char*> names)
    {
        juce::Array<juce::File> files;

        for (auto* name : names)
            files.add (juce::File ("/nowhere").getChildFile (juce::String::fromUTF8 (name)));

        return files;
    }
}

//==============================================================================
TEST (PresetNameOrder, ComparesIgnoringCaseByUpperCasedCodePoints)
{
    struct Case { const char* a; const char* b; int expected; };

    const Case cases[] {
        { "alpha", "Zeta", -1 },           // letters before case
        { "ab", "a_b", -1 },               // '_' lies between the upper- and lower-case letters
        { "az", "a[", -1 },
        { "Preset 10", "Preset 2", -1 },   // no natural ordering of numbers
        { "Default", "dEFAULT", 0 },
        { "ab", "abc", -1 },               // the text that ends first comes first
        { "", "a", -1 },
        { "", "", 0 },
        { "b", "A", 1 },
        { "a b", "a-b", -1 },
    };

    for (const auto& c : cases)
    {
        const auto sign = [] (int v) { return (v > 0) - (v < 0); };
        EXPECT_EQ (sign (StateBlock::compareIgnoringCase (c.a, c.b)), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ (sign (StateBlock::compareIgnoringCase (c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST (PresetNameOrder, SortsEveryEntryButTheFirstWithTheExactPasses)
{
    struct Case
    {
        const char* name;
        juce::Array<juce::File> input;
        juce::StringArray expected;
    };

    const Case cases[] {
        { "empty", {}, {} },
        { "one entry", filesNamed ({ "z.Qampreset" }), { "z.Qampreset" } },
        { "two entries stay as listed", filesNamed ({ "z.Qampreset", "a.Qampreset" }), { "z.Qampreset", "a.Qampreset" } },
        { "entry 0 never moves",
          filesNamed ({ "z.Qampreset", "c.Qampreset", "b.Qampreset", "a.Qampreset" }),
          { "z.Qampreset", "a.Qampreset", "b.Qampreset", "c.Qampreset" } },
        { "case, underscores and digits",
          filesNamed ({ "Default.Qampreset", "Preset 2.Qampreset", "Zeta.Qampreset", "a_b.Qampreset",
                        "Preset 10.Qampreset", "alpha.Qampreset", "ab.Qampreset" }),
          { "Default.Qampreset", "ab.Qampreset", "alpha.Qampreset", "a_b.Qampreset", "Preset 10.Qampreset",
            "Preset 2.Qampreset", "Zeta.Qampreset" } },
        { "the name ends at the last dot",
          filesNamed ({ "Default.Qampreset", "a.b.QAMPRESET", "a.Qampreset" }),
          { "Default.Qampreset", "a.Qampreset", "a.b.QAMPRESET" } },
        { "two equal names come out reversed",
          filesNamed ({ "Default.Qampreset", "x.Qampreset", "X.qampreset" }),
          { "Default.Qampreset", "X.qampreset", "x.Qampreset" } },
        { "three equal names x, y, z come out z, x, y",
          filesNamed ({ "Default.Qampreset", "same.Qampreset", "SAME.Qampreset", "Same.Qampreset" }),
          { "Default.Qampreset", "Same.Qampreset", "same.Qampreset", "SAME.Qampreset" } },
        { "non-ASCII names by upper-cased code point",
          filesNamed ({ "Default.Qampreset", "\xc3\xa9t\xc3\xa9.Qampreset", "zeta.Qampreset", "Eta.Qampreset" }),
          { "Default.Qampreset", "Eta.Qampreset", "zeta.Qampreset", juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9.Qampreset") } },
    };

    PresetManager manager;

    for (const auto& c : cases)
        EXPECT_EQ (text (fileNames (manager.sortThePresetsAlphabetically (c.input))), text (c.expected)) << c.name;
}

TEST (PresetNameOrder, PutsTheFirstDefaultInAnyCaseOnTop)
{
    struct Case
    {
        const char* name;
        juce::Array<juce::File> input;
        juce::StringArray expected;
    };

    const Case cases[] {
        { "swapped with entry 0", filesNamed ({ "b.Qampreset", "a.Qampreset", "Default.Qampreset" }),
          { "Default.Qampreset", "a.Qampreset", "b.Qampreset" } },
        { "any case", filesNamed ({ "b.Qampreset", "default.QAMPRESET" }), { "default.QAMPRESET", "b.Qampreset" } },
        { "the first of two", filesNamed ({ "b.Qampreset", "DEFAULT.Qampreset", "Default.Qampreset" }),
          { "DEFAULT.Qampreset", "b.Qampreset", "Default.Qampreset" } },
        { "none", filesNamed ({ "b.Qampreset", "Defaults.Qampreset" }), { "b.Qampreset", "Defaults.Qampreset" } },
        { "empty", {}, {} },
    };

    PresetManager manager;

    for (const auto& c : cases)
        EXPECT_EQ (text (fileNames (manager.pushTheDefaultToTop (c.input))), text (c.expected)) << c.name;
}

//==============================================================================
TEST_F (PresetFolder, ListsFilesWithTheExtensionInAnyCaseInNameOrder)
{
    for (auto* name : { "b.Qampreset", "a.QAMPRESET", "C.qampreset", ".hidden.Qampreset", "notes.txt",
                        "Qampreset", "x.Qampreset.bak" })
        folder.getChildFile (name).replaceWithText ("x");

    folder.getChildFile ("folder.Qampreset").createDirectory();
    folder.getChildFile ("folder.Qampreset/inner.Qampreset").replaceWithText ("x");

    const auto listed = manager.fillTheFileArray (filesNamed ({ "kept.Qampreset" }));

    EXPECT_EQ (text (fileNames (listed)), "kept.Qampreset|.hidden.Qampreset|C.qampreset|a.QAMPRESET|b.Qampreset");
}

TEST_F (PresetFolder, AMissingFolderGivesEmptyListsAndIsNeverCreated)
{
    manager.presetFolder = folder.getChildFile ("missing");
    manager.qValues = { 1.5f, 2.5f };

    juce::Array<juce::File> files;
    files = manager.fillTheFileArray (files);
    EXPECT_TRUE (files.isEmpty());
    files = manager.pushTheDefaultToTop (files);
    files = manager.sortThePresetsAlphabetically (files);
    files = manager.parseAndChangeTheIndexNumOFPresets (files);
    files = manager.setPresetNames (files);

    EXPECT_TRUE (files.isEmpty());
    EXPECT_FALSE (manager.presetFolder.exists());

    for (int index : { -1, 0, 3 })
        EXPECT_EQ (manager.loadQValuesFromPreset (files, index), (juce::Array<float> { 1.5f, 2.5f }));

    // Stamping a list whose files vanished does nothing either.
    manager.parseAndChangeTheIndexNumOFPresets (filesNamed ({ "gone.Qampreset" }));
    EXPECT_FALSE (manager.presetFolder.exists());
}

//==============================================================================
TEST_F (PresetFolder, StampsEveryPresetWithItsPositionAndName)
{
    writePreset (folder, "b.Qampreset", presetXml ("7.0"));
    writePreset (folder, "Default.Qampreset", presetXml ("3.0", "<PRESETNAME id=\"Old\" value=\"0\"/>"));
    writePreset (folder, "a.Qampreset", presetXml ("0.0"));

    const auto files = stampingListing();

    ASSERT_EQ (text (fileNames (files)), "Default.Qampreset|a.Qampreset|b.Qampreset");

    const char* expectedIndex[] { "0.0", "1.0", "2.0" };

    for (int i = 0; i < files.size(); ++i)
    {
        const auto xml = readPreset (files[i]);
        ASSERT_NE (xml, nullptr) << i;
        EXPECT_EQ (paramText (*xml, "pIndex"), expectedIndex[i]);
        EXPECT_EQ (paramText (*xml, "wetdry"), "0.25");
        EXPECT_EQ (text (presetNames (*xml)), files[i].getFileNameWithoutExtension());

        // Exactly a state block: the name stamp is the root's last child, it
        // has no "value", and the text is the single-line form.
        EXPECT_EQ (lastChild (*xml)->getTagName(), "PRESETNAME");
        EXPECT_FALSE (lastChild (*xml)->hasAttribute ("value"));

        juce::MemoryBlock expected;
        StateBlock::writeXml (*xml, expected);
        EXPECT_EQ (readBytes (files[i]), expected);
    }
}

TEST_F (PresetFolder, IndexStampMatchesTagAndIdIgnoringCaseButTheAttributeNameExactly)
{
    struct Case
    {
        const char* name;
        const char* children;
        const char* expectedAfter;   // the children once stamped at position 1 (before the name stamp)
    };

    const Case cases[] {
        { "mixed-case tag and id",
          "<PaRaM id=\"PINDEX\" value=\"9.0\"/>",
          "<PaRaM id=\"PINDEX\" value=\"1.0\"/>" },
        { "attribute named ID is not the id",
          "<PARAM ID=\"pIndex\" value=\"9.0\"/>",
          "<PARAM ID=\"pIndex\" value=\"9.0\"/>" },
        { "a missing value is added last",
          "<PARAM id=\"pIndex\" note=\"x\"/>",
          "<PARAM id=\"pIndex\" note=\"x\" value=\"1.0\"/>" },
        { "every matching child, none added",
          "<PARAM id=\"pIndex\" value=\"4.0\"/><PARAM id=\"other\" value=\"4.0\"/><param id=\"pindex\" value=\"5\"/>",
          "<PARAM id=\"pIndex\" value=\"1.0\"/><PARAM id=\"other\" value=\"4.0\"/><param id=\"pindex\" value=\"1.0\"/>" },
        { "nothing to stamp", "<EXTRA id=\"reddotstate\" value=\"1\"/>", "<EXTRA id=\"reddotstate\" value=\"1\"/>" },
    };

    for (const auto& c : cases)
    {
        const auto first = writePreset (folder, "first.Qampreset", "<KerrowQam/>");
        const auto file = writePreset (folder, "preset.Qampreset", juce::String ("<KerrowQam>") + c.children + "</KerrowQam>");

        manager.parseAndChangeTheIndexNumOFPresets ({ first, file });

        const auto xml = readPreset (file);
        ASSERT_NE (xml, nullptr) << c.name;
        juce::String children;

        for (auto* child : xml->getChildIterator())
            children << child->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());

        EXPECT_EQ (children, c.expectedAfter) << c.name;
    }
}

TEST_F (PresetFolder, NameStampLeavesExactlyOneNameAsTheLastChild)
{
    const auto many = writePreset (folder, "Many.Qampreset",
                                   "<KerrowQam><PRESETNAME id=\"x\"/><PARAM id=\"pIndex\" value=\"0.0\"/>"
                                   "<presetname id=\"y\"/><PRESETNAME id=\"z\" value=\"0\"/><EXTRA id=\"e\"/></KerrowQam>");
    const auto none = writePreset (folder, "default.QAMPRESET", presetXml ("0.0"));
    const auto accented = writePreset (folder, juce::String::fromUTF8 ("Pr\xc3\xa9sence.Qampreset"), presetXml ("0.0"));

    manager.setPresetNames ({ many, none, accented });

    struct Expectation { juce::File file; juce::String name; };

    for (const auto& [file, name] : { Expectation { many, "Many" }, Expectation { none, "default" },
                                      Expectation { accented, juce::String::fromUTF8 ("Pr\xc3\xa9sence") } })
    {
        const auto xml = readPreset (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (text (presetNames (*xml)), name);
        EXPECT_TRUE (lastChild (*xml)->hasTagName ("PRESETNAME"));
    }

    // The other children keep their order.
    const auto xml = readPreset (many);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "PARAM");
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "EXTRA");
    EXPECT_EQ (xml->getNumChildElements(), 3);

    // Stored with a character reference, read back unchanged.
    const auto bytes = readBytes (accented);
    EXPECT_TRUE (juce::String::fromUTF8 ((const char*) bytes.getData() + 8, (int) bytes.getSize() - 9).contains ("Pr&#233;sence"));
}

TEST_F (PresetFolder, FilesThatAreNoStateBlockStayByteIdentical)
{
    juce::MemoryBlock tooShort ("VC2!\x05\0\0\0", 8);
    juce::MemoryBlock wrongMagic = blockFromXml (presetXml ("5.0"));
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    juce::MemoryBlock zeroLength = blockFromXml (presetXml ("5.0"));
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    juce::MemoryBlock notXml = blockFromXml (presetXml ("5.0"));
    static_cast<char*> (notXml.getData())[60] = '<';

    struct Case { const char* name; juce::MemoryBlock bytes; };
    const Case cases[] {
        { "plain text", juce::MemoryBlock ("just some text\n", 15) },
        { "empty", {} },
        { "eight bytes", tooShort },
        { "another magic number", wrongMagic },
        { "zero length", zeroLength },
        { "text that does not parse", notXml },
    };

    juce::Array<juce::File> files;

    for (const auto& c : cases)
    {
        files.add (folder.getChildFile (juce::String (c.name) + ".Qampreset"));
        writeBytes (files.getLast(), c.bytes);
    }

    stampingListing();
    manager.parseAndChangeTheIndexNumOFPresets (files);
    manager.setPresetNames (files);

    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ (readBytes (files[i]), cases[i].bytes) << cases[i].name;
}

TEST_F (PresetFolder, OtherStateBlocksAreRewrittenWholeWithoutAStamp)
{
    // Another root tag: same elements, single-line form, no stamp.
    const auto other = folder.getChildFile ("Other.Qampreset");
    const juce::String laidOut ("<?xml version=\"1.0\"?>\n<Other>\n  <PARAM id=\"pIndex\" value=\"5.0\"/>\n</Other>\n");
    juce::MemoryOutputStream out;
    out.writeInt (StateBlock::magicNumber);
    out.writeInt (laidOut.getNumBytesAsUTF8());
    out << laidOut;
    out.writeByte (0);
    writeBytes (other, out.getMemoryBlock());

    // A block with bytes after it: rewritten to exactly the block.
    auto trailing = blockFromXml (presetXml ("0.0", "<PRESETNAME id=\"Trailing\"/>"));
    const auto plain = trailing;
    trailing.append ("garbage", 7);
    const auto withTrailer = folder.getChildFile ("Trailing.Qampreset");
    writeBytes (withTrailer, trailing);

    manager.parseAndChangeTheIndexNumOFPresets ({ withTrailer, other });
    manager.setPresetNames ({ withTrailer, other });

    EXPECT_EQ (readBytes (other), blockFromXml ("<Other><PARAM id=\"pIndex\" value=\"5.0\"/></Other>"));
    EXPECT_EQ (readBytes (withTrailer), plain);
}

TEST_F (PresetFolder, ReplacesAFileOnlyWhenItsBytesChangeAndKeepsItsPermissions)
{
    const auto a = writePreset (folder, "a.Qampreset", presetXml ("4.0"));
    const auto b = writePreset (folder, "b.Qampreset", presetXml ("4.0"));
    ::chmod (a.getFullPathName().toRawUTF8(), 0666);
    const auto before = inodeOf (a);

    stampingListing();

    // A new file took its place whole, with the old permissions (not those of
    // a freshly created temporary file), and nothing else was left behind.
    EXPECT_NE (inodeOf (a), before);
    struct stat info {};
    ::stat (a.getFullPathName().toRawUTF8(), &info);
    EXPECT_EQ (info.st_mode & 07777, 0666u);

    const auto contents = text (folderContents (folder));
    EXPECT_TRUE (contents == "a.Qampreset|b.Qampreset" || contents == ".KerrowQam-presets.lock|a.Qampreset|b.Qampreset") << contents;

    const auto stampedA = inodeOf (a), stampedB = inodeOf (b);
    stampingListing();
    EXPECT_EQ (inodeOf (a), stampedA);
    EXPECT_EQ (inodeOf (b), stampedB);
}

TEST_F (PresetFolder, ReadOnlyFilesAndFoldersAreNeitherStampedNorReplaced)
{
    const auto writable = writePreset (folder, "a.Qampreset", presetXml ("7.0"));
    const auto readOnly = writePreset (folder, "b.Qampreset", presetXml ("7.0"));
    const auto original = readBytes (readOnly);
    readOnly.setReadOnly (true);

    // Root may write anything; the test runs as root, so this checks the rule
    // that a file marked read-only is left alone even then, and for other
    // users the kernel's own answer.
    ASSERT_FALSE (PresetManager::isWritable (readOnly));

    stampingListing();

    EXPECT_EQ (readBytes (readOnly), original);
    EXPECT_EQ (paramText (*readPreset (writable), "pIndex"), "0.0");

    // A read-only folder: nothing replaced, nothing created in it.
    writePreset (folder, "a.Qampreset", presetXml ("7.0"));
    folder.getChildFile (PresetManager::lockFileName).deleteFile();
    const auto contentsBefore = folderContents (folder);
    const auto writableBefore = readBytes (writable);
    folder.setReadOnly (true);

    stampingListing();

    folder.setReadOnly (false);
    EXPECT_EQ (readBytes (writable), writableBefore);
    EXPECT_EQ (text (folderContents (folder)), text (contentsBefore));
}

TEST_F (PresetFolder, AFailedWriteLeavesTheOldFileAsItWas)
{
    const auto file = writePreset (folder, "a.Qampreset", presetXml ("7.0"));
    const auto original = readBytes (file);

    // Let the next file write fail part-way: no file may grow past 64 bytes.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit previousLimit {};
    ::getrlimit (RLIMIT_FSIZE, &previousLimit);
    rlimit limit = previousLimit;
    limit.rlim_cur = 64;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limit), 0);

    juce::MemoryBlock replacement = blockFromXml (presetXml ("1.0"));
    const auto written = PresetManager::writePresetFile (file, replacement);
    manager.parseAndChangeTheIndexNumOFPresets ({ file });

    ::setrlimit (RLIMIT_FSIZE, &previousLimit);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (written);
    EXPECT_EQ (readBytes (file), original);
    EXPECT_FALSE (text (folderContents (folder)).contains (".tmp"));

    EXPECT_TRUE (PresetManager::writePresetFile (file, replacement));
    EXPECT_EQ (readBytes (file), replacement);
}

TEST_F (PresetFolder, WaitsForAnotherProcessHoldingTheLockFile)
{
    const auto file = writePreset (folder, "a.Qampreset", presetXml ("7.0"));
    const auto lockFile = folder.getChildFile (PresetManager::lockFileName);
    EXPECT_FALSE (lockFile.getFileName().endsWithIgnoreCase (manager.fileExtension));

    // An advisory lock taken through a handle of its own stands for another
    // process: locks on separate opens of one file exclude each other.
    const auto handle = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE (handle, 0);
    ASSERT_EQ (::flock (handle, LOCK_EX), 0);

    std::atomic<bool> done { false };
    std::thread stamper ([&]
    {
        manager.parseAndChangeTheIndexNumOFPresets ({ file });
        done = true;
    });

    juce::Thread::sleep (300);
    EXPECT_FALSE (done.load());
    EXPECT_EQ (paramText (*readPreset (file), "pIndex"), "7.0");

    ::flock (handle, LOCK_UN);
    stamper.join();
    ::close (handle);

    EXPECT_EQ (paramText (*readPreset (file), "pIndex"), "0.0");
    EXPECT_EQ (text (fileNames (manager.fillTheFileArray ({}))), "a.Qampreset");
}

TEST_F (PresetFolder, OneLockInTheProcessCoversEveryInstanceAndNests)
{
    const auto file = writePreset (folder, "a.Qampreset", presetXml ("7.0"));

    std::atomic<bool> done { false };
    std::thread stamper;

    {
        // Held the way an editor's save holds it; a stamp inside nests.
        const PresetManager::ScopedFolderLock outer (folder);
        EXPECT_TRUE (outer.holdsLockFile());

        PresetManager other;
        other.presetFolder = folder;
        other.parseAndChangeTheIndexNumOFPresets ({ file });
        EXPECT_EQ (paramText (*readPreset (file), "pIndex"), "0.0");

        writePreset (folder, "a.Qampreset", presetXml ("7.0"));
        stamper = std::thread ([&]
        {
            manager.parseAndChangeTheIndexNumOFPresets ({ file });
            done = true;
        });

        juce::Thread::sleep (200);
        EXPECT_FALSE (done.load());
    }

    stamper.join();
    EXPECT_EQ (paramText (*readPreset (file), "pIndex"), "0.0");
}

TEST_F (PresetFolder, NoLockFileWhereTheFolderIsMissing)
{
    const auto missing = folder.getChildFile ("missing");
    const PresetManager::ScopedFolderLock lock (missing);

    EXPECT_FALSE (lock.holdsLockFile());
    EXPECT_FALSE (missing.exists());
}

//==============================================================================
TEST_F (PresetFolder, ReadsBlocksWithItsOwnMagicNumber)
{
    const auto block = blockFromXml (presetXml ("1.0"));

    EXPECT_NE (manager.getXmlFromBinary (block.getData(), (int) block.getSize()), nullptr);
    EXPECT_EQ (manager.getXmlFromBinary (block.getData(), 8), nullptr);

    manager.magicNumber = 0x12345678;
    EXPECT_EQ (manager.getXmlFromBinary (block.getData(), (int) block.getSize()), nullptr);
}

TEST_F (PresetFolder, LoadsQValuesIntoATableThatKeepsEarlierEntries)
{
    auto qChildren = [] (std::initializer_list<std::pair<int, const char*>> values)
    {
        juce::String children;

        for (const auto& [k, value] : values)
            children << "<QVALUES" << k << " id=\"q" << k << "\" value=\"" << value << "\"/>";

        return children;
    };

    juce::Array<std::pair<int, const char*>> full;
    juce::Array<float> fullValues;

    for (int k = 13; k >= 0; --k)   // document order must not matter
        full.add ({ k, k == 0 ? "2.5" : k == 13 ? "5.5" : "3.25" });

    for (int k = 0; k < 14; ++k)
        fullValues.add (k == 0 ? 2.5f : k == 13 ? 5.5f : 3.25f);

    juce::String allChildren;
    for (const auto& [k, value] : full)
        allChildren << "<QVALUES" << k << " id=\"ignored\" value=\"" << value << "\"/>";

    const auto all = writePreset (folder, "all.Qampreset", presetXml ("0.0", allChildren));
    const auto noFive = writePreset (folder, "nofive.Qampreset",
                                     presetXml ("0.0", qChildren ({ { 0, "1.0" }, { 4, "1.0" }, { 6, "1.0" } })));
    const auto none = writePreset (folder, "none.Qampreset", presetXml ("0.0"));
    const auto noZero = writePreset (folder, "nozero.Qampreset", presetXml ("0.0", qChildren ({ { 1, "4.0" }, { 2, "4.5" } })));
    const auto texts = writePreset (folder, "texts.Qampreset",
                                    presetXml ("0.0", "<qvalues0 value=\" 4.5 \"/><QValues1 value=\"abc\"/><QVALUES2 id=\"q2\"/>"
                                                      "<QVALUES3 value=\"2.5x\"/>"));
    const auto otherRoot = writePreset (folder, "other.Qampreset", "<Other>" + qChildren ({ { 0, "9.0" } }) + "</Other>");
    const auto lowerRoot = writePreset (folder, "lower.Qampreset", "<kerrowqam>" + qChildren ({ { 0, "1.75" } }) + "</kerrowqam>");
    const juce::Array<juce::File> list { all, noFive, none, noZero, texts, otherRoot, lowerRoot };

    {
        PresetManager fresh;
        EXPECT_TRUE (fresh.loadQValuesFromPreset (list, 2).isEmpty());

        // Entries beyond the table's size are appended: k = 1 lands at 0.
        EXPECT_EQ (fresh.loadQValuesFromPreset (list, 3), (juce::Array<float> { 4.0f, 4.5f }));

        PresetManager other;
        EXPECT_EQ (other.loadQValuesFromPreset (list, 4), (juce::Array<float> { 4.5f, 0.0f, 0.0f, 2.5f }));
    }

    EXPECT_EQ (manager.loadQValuesFromPreset (list, 0), fullValues);

    auto expected = fullValues;
    expected.set (0, 1.0f);
    expected.set (4, 1.0f);
    expected.set (6, 1.0f);
    EXPECT_EQ (manager.loadQValuesFromPreset (list, 1), expected);
    EXPECT_EQ (manager.qValues, expected);

    // Nothing to take: the table comes back as it was.
    for (int index : { 2, 5, -1, 7, 100 })
        EXPECT_EQ (manager.loadQValuesFromPreset (list, index), expected) << index;

    expected.set (0, 1.75f);
    EXPECT_EQ (manager.loadQValuesFromPreset (list, 6), expected);

    // A file that is no state block, or that vanished.
    EXPECT_EQ (manager.loadQValuesFromPreset ({ folder.getChildFile ("gone.Qampreset") }, 0), expected);
}
