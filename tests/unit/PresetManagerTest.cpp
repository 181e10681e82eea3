/*
 * Checks how preset files are listed, ordered, stamped with position and name, locked, and read
 * for Q values, mostly by putting real files in a temporary folder and comparing bytes, folder
 * events and returned lists. The usual path fills the array, moves the default to entry 0, sorts
 * the rest and then stamps, and that order matters because the position written is the entry's
 * index. A fixture gives each folder test one manager aimed at one folder, while the pure ordering
 * tests use paths that need not exist. Later tests check that a folder or file seen before is read
 * again only when it may have changed, using a shifted clock instead of waiting. The last test
 * does wait, because it needs real file times kept in whole seconds.
 */
#include "PresetFileAccess.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <csignal>
#include <functional>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace presettest;

namespace
{
    struct PresetFolder : ::testing::Test
    {
        PresetFolder()
        {
            // Made here because the manager does not create the folder itself: a missing one gives
            // an empty listing.
            folder.createDirectory();
            manager.presetFolder = folder;
        }

        // Runs the separate steps in the order they depend on. The sort leaves entry 0 where it
        // is, so the default has to be on top before it, and the position stamp writes each
        // entry's index, so it has to come after it. With a, b and Default in the folder the
        // positions become Default 0, a 1, b 2.
        juce::Array<juce::File> stampingListing()
        {
            juce::Array<juce::File> files;
            files = manager.fillTheFileArray (files);
            files = manager.pushTheDefaultToTop (files);
            files = manager.sortThePresetsAlphabetically (files);
            files = manager.parseAndChangeTheIndexNumOFPresets (files);
            return manager.setPresetNames (files);
        }

        // A look may vouch for later ones only when what it saw lay the margin
        // before it: from here on, everything written before a look has
        // passed it, without waiting for it.
        void letTheFolderSettle()    { marginPassed.emplace (PresetManager::racyMarginNs); }

        // Declared before `folder`, whose initialiser asks it for the path; members are
        // initialised in declaration order. In destruction it goes last, after the manager and the
        // clock shift.
        testsupport::ScopedSharedDocuments documents;
        const juce::File folder { documents.getPresetFolder() };
        PresetManager manager;
        // Empty until a test calls letTheFolderSettle(). Calling that again destroys the old shift
        // before making the new one, so the fixture holds at most one at a time, and it ends with
        // the test.
        std::optional<PresetManager::ScopedClockShiftForTests> marginPassed;
    };

    // Makes paths only, no files, so what is given them has to work on names alone. The names go
    // through fromUTF8 because juce::String takes a plain char pointer to be ASCII, and some cases
    // hold accented letters.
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

    // Upper-casing rather than lower-casing decides several of these. In "ab" against "a_b", 'B'
    // is 0x42 and '_' is 0x5F, so "ab" comes first; lower-cased, 'b' would be 0x62 and the order
    // would turn round. Likewise 'Z' (0x5A) lies just below '[' (0x5B), and a space (0x20) below
    // '-' (0x2D).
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
        // Reduces a result to -1, 0 or 1, so the test holds the comparison to its sign and not to
        // a size: 7 becomes 1, -3 becomes -1.
        const auto sign = [] (int v) { return (v > 0) - (v < 0); };
        EXPECT_EQ (sign (StateBlock::compareIgnoringCase (c.a, c.b)), c.expected) << c.a << " vs " << c.b;
        // Swapping the operands must turn the sign round. A comparison that broke this would give
        // the sort an order that depends on where entries happened to start.
        EXPECT_EQ (sign (StateBlock::compareIgnoringCase (c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

// Entry 0 is the place of the default, so the sort has to leave it alone even when its name
// belongs elsewhere. The order of equal names is fixed as well, though it is not a stable one,
// because it decides the position stamped into each file.
TEST (PresetNameOrder, SortsEveryEntryButTheFirstWithTheExactPasses)
{
    struct Case
    {
        const char* name;
        juce::Array<juce::File> input;
        juce::StringArray expected;
    };

    // Names are compared without their extension but expected with it. "a" comes before "a.b"
    // because the text that ends first wins; "Preset 10" comes before "Preset 2" because '1' is
    // below '2'; and the accented name comes last because its first letter upper-cases to U+00C9,
    // above 'Z'.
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

namespace
{
    // The passes of neighbour swaps that define the preset order, as they
    // were first written: the reference the fast order is held to.
    juce::Array<juce::File> sortByPasses (juce::Array<juce::File> files)
    {
        // The list came in by value, so the swaps below leave the caller's list as it was and both
        // orders can start from the same input.
        const auto n = files.size();

        // Each pass carries the largest name left to the end, so n - 2 passes order the n - 1
        // entries after the first; with two entries or fewer none runs. Equal names are swapped
        // too, which gives ties their odd order. After entry 0, x, y, z become y, z, x in the
        // first pass and z, x, y in the second, where the passes stop.
        for (int pass = 0; pass < n - 2; ++pass)
            for (int j = 2; j < n; ++j)
                if (StateBlock::compareIgnoringCase (files.getReference (j - 1).getFileNameWithoutExtension(),
                                                     files.getReference (j).getFileNameWithoutExtension()) >= 0)
                    files.swap (j - 1, j);

        return files;
    }
}

TEST (PresetNameOrder, MatchesThePassesOnRandomListingsFullOfTies)
{
    // Few distinct names, so that most listings hold several equal ones: case
    // variants, prefixes, dots inside the name, non-ASCII letters whose
    // upper-case forms differ or not, and names that only the last dot splits.
    const char* stems[] {
        "a", "A", "ab", "AB", "aB", "a_b", "a.b", "A.B", "a b", "Preset 1", "PRESET 1", "Preset 10", "preset 2",
        "\xc3\x84", "\xc3\xa4", "\xc3\x84x", "\xc3\x9f", "SS", "ss", "\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89",
        "z", "Z", "", "Default", "default",
    };
    // Only the last dot starts the extension. ".x.Qampreset" therefore leaves ".x" in the compared
    // name, and with no extension added the stem "a.b" is compared as "a".
    const char* extensions[] { ".Qampreset", ".QAMPRESET", ".qampreset", ".x.Qampreset", "" };

    // A fixed seed gives the same listings on each run, so a failing round can be repeated. The
    // numbers are cut down with % instead of a standard distribution, whose results may differ
    // between libraries.
    std::mt19937 random (20240611);
    int listingsWithTies = 0;

    for (int round = 0; round < 4000; ++round)
    {
        // Sizes run from 0 to 60, so the empty, one-entry and two-entry lists, which need no
        // sorting, turn up among the long ones.
        const auto size = (int) (random() % 61);
        // Only the first `distinct` stems are drawn from in this round. With 1, each name starts
        // from "a" and the listing is nearly all ties; with the full count the ties are spread
        // over many names.
        const auto distinct = 1 + (int) (random() % (size_t) std::size (stems));
        juce::Array<juce::File> files;
        juce::StringArray seen;

        for (int i = 0; i < size; ++i)
        {
            auto name = juce::String::fromUTF8 (stems[random() % (size_t) distinct]);

            // About one name in eight gets a further letter from a to c, which makes prefixes of
            // other names. Without the cast the sum would be an integer and not a character.
            if (random() % 8 == 0)
                name << (char) ('a' + random() % 3);

            name << extensions[random() % std::size (extensions)];
            // A parent folder of its own for each entry (f0, f1, ...) keeps the paths of equal
            // names apart. In one shared folder two entries called a.Qampreset would have the same
            // path, and a wrong order of ties would go unnoticed.
            files.add (juce::File ("/nowhere").getChildFile ("f" + juce::String (i)).getChildFile (name));
            // Upper-cased without the extension, the same form the order compares, so two entries
            // that tie become equal strings here.
            seen.add (files.getLast().getFileNameWithoutExtension().toUpperCase());
        }

        // Case was already levelled above, so an exact comparison is enough.
        seen.removeDuplicates (false);
        // Fewer distinct names than entries means that at least two entries tied.
        listingsWithTies += seen.size() < size ? 1 : 0;

        PresetManager manager;
        const auto expected = sortByPasses (files);
        const auto actual = manager.sortThePresetsAlphabetically (files);

        // Whole paths: entries of equal names must end in the same places.
        juce::StringArray expectedPaths, actualPaths;

        for (const auto& file : expected)
            expectedPaths.add (file.getFullPathName());

        for (const auto& file : actual)
            actualPaths.add (file.getFullPathName());

        // Stops at the first listing that differs, so one fault does not print thousands of
        // failures, and the round number tells which listing it was.
        ASSERT_EQ (text (actualPaths), text (expectedPaths)) << "round " << round << ", " << size << " entries";
    }

    // Guards the test itself: if the stems or the draws were changed so that ties became rare, the
    // comparison above would say little about their order.
    EXPECT_GT (listingsWithTies, 3000);
}

// The default changes places with entry 0; it is not inserted before it. From b, a, Default comes
// Default, a, b and not Default, b, a. The sort that follows evens this out, except that ties
// depend on the order they start in.
TEST (PresetNameOrder, PutsTheFirstDefaultInAnyCaseOnTop)
{
    struct Case
    {
        const char* name;
        juce::Array<juce::File> input;
        juce::StringArray expected;
    };

    // The whole name has to match apart from case, so "Defaults" is not taken. When two entries
    // match, the one listed first goes on top and the other stays where it was.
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
    // The name decides first: a leading dot does not hide a preset, "Qampreset" alone has no
    // extension, and "x.Qampreset.bak" has another one.
    for (auto* name : { "b.Qampreset", "a.QAMPRESET", "C.qampreset", ".hidden.Qampreset", "notes.txt",
                        "Qampreset", "x.Qampreset.bak" })
        folder.getChildFile (name).replaceWithText ("x");

    // A folder with a fitting name is neither listed nor entered, so the file inside it must not
    // show up either.
    folder.getChildFile ("folder.Qampreset").createDirectory();
    folder.getChildFile ("folder.Qampreset/inner.Qampreset").replaceWithText ("x");

    // The list passed in is added to, not replaced, so its one entry has to come out first.
    const auto listed = manager.fillTheFileArray (filesNamed ({ "kept.Qampreset" }));

    // The raw listing is ordered by character code with case kept: '.' (0x2E), 'C' (0x43), 'a'
    // (0x61), 'b' (0x62). The later sort ignores case, so the two orders must not be mixed up.
    EXPECT_EQ (text (fileNames (listed)), "kept.Qampreset|.hidden.Qampreset|C.qampreset|a.QAMPRESET|b.Qampreset");
}

TEST_F (PresetFolder, ListsOnlyRegularFilesWhoseNamesAreValidUtf8)
{
    // Lies outside the preset folder and is the target of the link made below, so it can be listed
    // only through that link.
    const auto outside = documents.folder.getChildFile ("outside.Qampreset");
    writePreset (documents.folder, "outside.Qampreset", presetXml ("5.0"));
    writePreset (folder, "plain.Qampreset", presetXml ("5.0"));
    // The path is put together by hand because JUCE takes a name that starts with '~' for an
    // absolute path into a home folder, and getChildFile would leave the preset folder.
    writeBytes (juce::File (folder.getFullPathName() + "/~home.Qampreset"), blockFromXml (presetXml ("5.0")));
    writePreset (folder, juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9.Qampreset"), presetXml ("5.0"));

    // Gives a path as bytes for the POSIX calls. The returned string lives to the end of the full
    // expression, so its c_str() may be handed straight to a call.
    auto at = [this] (const char* name) { return folder.getFullPathName().toStdString() + "/" + name; };

    // The entries made from here on have the right extension, so only their kind can keep them
    // out: a FIFO, a link to a device, a link to nothing, a folder and a socket. The link to a
    // regular file is followed and does count.
    ASSERT_EQ (::mkfifo (at ("fifo.Qampreset").c_str(), 0666), 0);
    ASSERT_EQ (::symlink ("/dev/zero", at ("zero.Qampreset").c_str()), 0);
    ASSERT_EQ (::symlink ("/nowhere/at/all", at ("dangling.Qampreset").c_str()), 0);
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), at ("link.Qampreset").c_str()), 0);
    ASSERT_TRUE (folder.getChildFile ("folder.Qampreset").createDirectory());

    const auto socketHandle = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The address was zero-filled and at most one byte less than its size is copied, so the path
    // always ends with a zero.
    std::strncpy (address.sun_path, at ("socket.Qampreset").c_str(), sizeof (address.sun_path) - 1);
    // Binding is what creates the socket's entry in the folder; nobody needs to listen on it.
    ASSERT_EQ (::bind (socketHandle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);

    // Names JUCE must never see: a stray continuation byte with a long tail,
    // an overlong form, a surrogate. Each holds a state block that a stamp
    // would change.
    const std::string invalidNames[] {
        "\x80" + std::string (200, 'x') + ".Qampreset",
        "\xc0\xaf.Qampreset",
        "\xed\xa0\x80.Qampreset",
    };

    // One block serves for each invalid name, so the check at the end can tell from the bytes that
    // no stamp touched those files.
    const auto block = blockFromXml (presetXml ("5.0"));
    RawNamedFiles rawFiles (folder);

    for (const auto& name : invalidNames)
        ASSERT_TRUE (rawFiles.create (name, block));

    // The first file of the raw listing stays at entry 0, as there is no Default here. That is
    // link.Qampreset, which also sorts first among these names. '~' (0x7E) lies above the
    // upper-case letters and below U+00C9, so ~home comes third.
    const auto files = stampingListing();
    ::close (socketHandle);

    EXPECT_EQ (text (fileNames (files)),
               juce::String::fromUTF8 ("link.Qampreset|plain.Qampreset|~home.Qampreset|\xc3\xa9t\xc3\xa9.Qampreset"));

    // Every listed file is the one in the folder ("~" is no home folder here),
    // and every one of them was stamped.
    for (int i = 0; i < files.size(); ++i)
    {
        EXPECT_EQ (files[i].getParentDirectory(), folder) << files[i].getFullPathName();
        // One decimal is the form the stamp writes: index 0 gives "0.0", index 3 gives "3.0".
        EXPECT_EQ (paramText (*readPreset (files[i]), "pIndex"), juce::String ((double) i, 1)) << files[i].getFileName();
    }

    // The files with invalid names were neither read nor written.
    for (const auto& name : invalidNames)
        EXPECT_EQ (rawFiles.read (name), block);

    // lstat looks at the entry itself and does not follow links, so the check holds only if the
    // FIFO is still there under its own name.
    struct stat info {};
    EXPECT_EQ (::lstat (at ("fifo.Qampreset").c_str(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
}

// Covers the file reader by itself first, then what the stamps and the Q values make of a file
// just over the limit.
TEST_F (PresetFolder, ReadsOnlyRegularFilesUpToTheSizeLimit)
{
    constexpr auto limit = PresetManager::maxPresetFileSize;
    // Ties the sizes below to a known figure: 1,048,576 bytes are still read, 1,048,577 are not.
    static_assert (limit == 1024 * 1024);

    auto at = [this] (const char* name) { return folder.getFullPathName().toStdString() + "/" + name; };

    const auto small = blockFromXml (presetXml ("5.0"));
    writeBytes (folder.getChildFile ("small.Qampreset"), small);
    writeBytes (folder.getChildFile ("empty.Qampreset"), {});
    writeBytes (folder.getChildFile ("limit.Qampreset"), paddedBlock (presetXml ("5.0"), limit));
    writeBytes (folder.getChildFile ("over.Qampreset"), paddedBlock (presetXml ("5.0"), limit + 1));
    ASSERT_EQ (::mkfifo (at ("fifo.Qampreset").c_str(), 0666), 0);
    ASSERT_EQ (::symlink ("/dev/zero", at ("zero.Qampreset").c_str()), 0);
    ASSERT_EQ (::symlink (at ("small.Qampreset").c_str(), at ("link.Qampreset").c_str()), 0);
    ASSERT_TRUE (folder.getChildFile ("folder.Qampreset").createDirectory());

    struct Case { const char* name; bool read; size_t size; };

    const Case cases[] {
        { "small.Qampreset", true, small.getSize() },
        { "link.Qampreset", true, small.getSize() },
        { "empty.Qampreset", true, 0 },
        { "limit.Qampreset", true, limit },
        { "over.Qampreset", false, 0 },
        { "fifo.Qampreset", false, 0 },
        { "zero.Qampreset", false, 0 },
        { "folder.Qampreset", false, 0 },
        { "missing.Qampreset", false, 0 },
    };

    for (const auto& c : cases)
    {
        // Starts with nine stale bytes, so the size check shows that a refused file and an empty
        // one both leave the buffer empty. The return value tells these two apart: the empty file
        // counts as read.
        juce::MemoryBlock bytes ("left over", 9);
        EXPECT_EQ (PresetManager::readPresetFile (folder.getChildFile (c.name), bytes), c.read) << c.name;
        EXPECT_EQ (bytes.getSize(), c.size) << c.name;
    }

    // A file over the limit is no state block: never stamped, no Q values.
    const auto qChildren = "<QVALUES0 value=\"2.5\"/>";
    // Both files now carry a Q value. What is loaded from them therefore shows whether the file
    // was accepted, and not merely that it had nothing to give.
    writeBytes (folder.getChildFile ("limit.Qampreset"), paddedBlock (presetXml ("5.0", qChildren), limit));
    writeBytes (folder.getChildFile ("over.Qampreset"), paddedBlock (presetXml ("5.0", qChildren), limit + 1));
    const auto over = readBytes (folder.getChildFile ("over.Qampreset"));

    const auto files = stampingListing();
    // The checks below use entry 1 as the file at the limit and entry 3 as the one over it, so the
    // test stops if the order is different.
    ASSERT_EQ (text (fileNames (files)), "empty.Qampreset|limit.Qampreset|link.Qampreset|over.Qampreset|small.Qampreset");

    EXPECT_EQ (readBytes (files[3]), over);
    // Loaded before the good file on purpose: the table keeps earlier entries, so only a table
    // that is still empty can show that this file gave nothing.
    EXPECT_EQ (manager.loadQValuesFromPreset (files, 3), juce::Array<float>());
    EXPECT_EQ (paramText (*readPreset (files[1]), "pIndex"), "1.0");
    EXPECT_EQ (manager.loadQValuesFromPreset (files, 1), juce::Array<float> { 2.5f });
}

TEST_F (PresetFolder, AFileSwappedForAFifoAfterTheListingIsNeitherWaitedOnNorReplaced)
{
    writePreset (folder, "a.Qampreset", presetXml ("5.0", "<QVALUES0 value=\"2.5\"/>"));
    writePreset (folder, "b.Qampreset", presetXml ("5.0"));

    // The listing is taken while both entries are regular files. The swap after it stands for a
    // change made between listing and stamping, when the list is already out of date.
    juce::Array<juce::File> files;
    files = manager.fillTheFileArray (files);
    ASSERT_EQ (files.size(), 2);

    ASSERT_TRUE (files[0].deleteFile());
    // Opening a FIFO for reading normally waits until somebody opens it for writing, and nobody
    // does here, so a plain open would hang the test.
    ASSERT_EQ (::mkfifo (files[0].getFullPathName().toRawUTF8(), 0666), 0);

    files = manager.parseAndChangeTheIndexNumOFPresets (files);
    files = manager.setPresetNames (files);

    EXPECT_EQ (manager.loadQValuesFromPreset (files, 0), juce::Array<float>());
    // The entry that was skipped still counts: b is at index 1 and gets "1.0", not "0.0".
    EXPECT_EQ (paramText (*readPreset (files[1]), "pIndex"), "1.0");

    struct stat info {};
    EXPECT_EQ (::lstat (files[0].getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
}

TEST_F (PresetFolder, AMissingFolderGivesEmptyListsAndIsNeverCreated)
{
    manager.presetFolder = folder.getChildFile ("missing");
    // Filled beforehand so that the loads below can show the table coming back as it was, instead
    // of being cleared when there is no preset.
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

    // The list is empty, so each of these indexes lies outside it, below as well as above.
    for (int index : { -1, 0, 3 })
        EXPECT_EQ (manager.loadQValuesFromPreset (files, index), (juce::Array<float> { 1.5f, 2.5f }));

    // Stamping a list whose files vanished does nothing either.
    manager.parseAndChangeTheIndexNumOFPresets (filesNamed ({ "gone.Qampreset" }));
    EXPECT_FALSE (manager.presetFolder.exists());
}

//==============================================================================
TEST_F (PresetFolder, StampsEveryPresetWithItsPositionAndName)
{
    // The starting indexes 7, 3 and 0 all differ from the final positions 2, 0 and 1, so no file
    // can pass without having been stamped. Default also starts with a stale name that carries a
    // value, which the name stamp has to take away.
    writePreset (folder, "b.Qampreset", presetXml ("7.0"));
    writePreset (folder, "Default.Qampreset", presetXml ("3.0", "<PRESETNAME id=\"Old\" value=\"0\"/>"));
    writePreset (folder, "a.Qampreset", presetXml ("0.0"));

    const auto files = stampingListing();

    ASSERT_EQ (text (fileNames (files)), "Default.Qampreset|a.Qampreset|b.Qampreset");

    const char* expectedIndex[] { "0.0", "1.0", "2.0" };

    for (int i = 0; i < files.size(); ++i)
    {
        const auto xml = readPreset (files[i]);
        // Stops the test here, because the lines after it dereference the parsed tree.
        ASSERT_NE (xml, nullptr) << i;
        EXPECT_EQ (paramText (*xml, "pIndex"), expectedIndex[i]);
        // A parameter that is no position has to come through the rewrite unchanged.
        EXPECT_EQ (paramText (*xml, "wetdry"), "0.25");
        EXPECT_EQ (text (presetNames (*xml)), files[i].getFileNameWithoutExtension());

        // Exactly a state block: the name stamp is the root's last child, it
        // has no "value", and the text is the single-line form.
        EXPECT_EQ (lastChild (*xml)->getTagName(), "PRESETNAME");
        EXPECT_FALSE (lastChild (*xml)->hasAttribute ("value"));

        // Writing the parsed tree again has to give the bytes already on disk. This checks header,
        // length, single-line text and ending in one comparison; an indent or a stray byte at the
        // end would fail it.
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

    // None of the starting values is 1.0, so a child that kept its value was really left alone.
    // The third case also fixes where a new attribute goes: after the ones already there.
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
        // Takes position 0, so that the file under test is stamped with "1.0". It has no position
        // parameter of its own, and none is added to it.
        const auto first = writePreset (folder, "first.Qampreset", "<KerrowQam/>");
        const auto file = writePreset (folder, "preset.Qampreset", juce::String ("<KerrowQam>") + c.children + "</KerrowQam>");

        manager.parseAndChangeTheIndexNumOFPresets ({ first, file });

        const auto xml = readPreset (file);
        ASSERT_NE (xml, nullptr) << c.name;
        juce::String children;

        // Attributes are printed in their stored order and with their stored spelling, so
        // comparing text also shows changes in case or order that a lookup by name would miss.
        for (auto* child : xml->getChildIterator())
            children << child->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());

        EXPECT_EQ (children, c.expectedAfter) << c.name;
    }
}

TEST_F (PresetFolder, NameStampLeavesExactlyOneNameAsTheLastChild)
{
    // Three name children in mixed case stand first, in the middle and near the end, so taking
    // away only the first or last match would leave some behind.
    const auto many = writePreset (folder, "Many.Qampreset",
                                   "<KerrowQam><PRESETNAME id=\"x\"/><PARAM id=\"pIndex\" value=\"0.0\"/>"
                                   "<presetname id=\"y\"/><PRESETNAME id=\"z\" value=\"0\"/><EXTRA id=\"e\"/></KerrowQam>");
    // The name is stamped as the file spells it, in lower case here; it is not brought to the form
    // "Default".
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
    // Five children went in, three of them names. With those gone and one added, 5 - 3 + 1 = 3
    // remain.
    EXPECT_EQ (xml->getNumChildElements(), 3);

    // Stored with a character reference, read back unchanged.
    const auto bytes = readBytes (accented);
    // The text starts after 8 bytes of magic number and length and ends before one zero byte,
    // hence the offset of 8 and the size less 9. The accented letter is U+00E9, which is 233 in
    // the character reference.
    EXPECT_TRUE (juce::String::fromUTF8 ((const char*) bytes.getData() + 8, (int) bytes.getSize() - 9).contains ("Pr&#233;sence"));
}

TEST_F (PresetFolder, FilesThatAreNoStateBlockStayByteIdentical)
{
    // Exactly the 8-byte header with a length of 5 and no text after it, so a reader that trusted
    // the length would run past the end.
    juce::MemoryBlock tooShort ("VC2!\x05\0\0\0", 8);
    juce::MemoryBlock wrongMagic = blockFromXml (presetXml ("5.0"));
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    juce::MemoryBlock zeroLength = blockFromXml (presetXml ("5.0"));
    // Bytes 4 to 7 are the length field; the text behind it stays in place, and only the length
    // says that there is none.
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    juce::MemoryBlock notXml = blockFromXml (presetXml ("5.0"));
    // Byte 60 is offset 52 in the text, behind the 8-byte header. The header stays valid, so it is
    // the XML parser that has to refuse this one.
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
    // Called again with the list in the order of the cases, so each file goes through both stamps
    // even if the listing had left it out, and files[i] still belongs to cases[i].
    manager.parseAndChangeTheIndexNumOFPresets (files);
    manager.setPresetNames (files);

    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ (readBytes (files[i]), cases[i].bytes) << cases[i].name;
}

TEST_F (PresetFolder, OtherStateBlocksAreRewrittenWholeWithoutAStamp)
{
    // Another root tag: same elements, single-line form, no stamp.
    const auto other = folder.getChildFile ("Other.Qampreset");
    // Line breaks and indents make this text differ from the single-line form, so the rewrite
    // shows even though no element changes.
    const juce::String laidOut ("<?xml version=\"1.0\"?>\n<Other>\n  <PARAM id=\"pIndex\" value=\"5.0\"/>\n</Other>\n");
    // Put together by hand to keep that layout. The length counts the bytes of the text without
    // the closing zero byte.
    juce::MemoryOutputStream out;
    out.writeInt (StateBlock::magicNumber);
    out.writeInt (laidOut.getNumBytesAsUTF8());
    out << laidOut;
    out.writeByte (0);
    writeBytes (other, out.getMemoryBlock());

    // A block with bytes after it: rewritten to exactly the block.
    auto trailing = blockFromXml (presetXml ("0.0", "<PRESETNAME id=\"Trailing\"/>"));
    // Kept before the extra bytes are added; it is what the file must end up as.
    const auto plain = trailing;
    trailing.append ("garbage", 7);
    // Comes first in the list below, so its position "0.0" and its name are right already. The
    // seven bytes at the end are then the only reason to rewrite it.
    const auto withTrailer = folder.getChildFile ("Trailing.Qampreset");
    writeBytes (withTrailer, trailing);

    manager.parseAndChangeTheIndexNumOFPresets ({ withTrailer, other });
    manager.setPresetNames ({ withTrailer, other });

    EXPECT_EQ (readBytes (other), blockFromXml ("<Other><PARAM id=\"pIndex\" value=\"5.0\"/></Other>"));
    EXPECT_EQ (readBytes (withTrailer), plain);
}

TEST_F (PresetFolder, ReplacesAFileOnlyWhenItsBytesChangeAndKeepsItsPermissions)
{
    // Both files start at 4.0 while their positions are 0 and 1, so the first pass has to replace
    // both.
    const auto a = writePreset (folder, "a.Qampreset", presetXml ("4.0"));
    const auto b = writePreset (folder, "b.Qampreset", presetXml ("4.0"));
    ::chmod (a.getFullPathName().toRawUTF8(), 0666);

    // Begun only after the files were written and the permissions set, so the setup does not count
    // as events.
    FolderWatch watch (folder);
    ASSERT_TRUE (watch.isWatching());

    stampingListing();

    // A new file took its place whole: renamed over it, never written in place.
    for (auto* name : { "a.Qampreset", "b.Qampreset" })
    {
        // A rename into place shows up as a move to the name. A write in place would show up as a
        // modification, during which a reader could see half a file.
        const auto events = watch.eventsOf (name);
        EXPECT_NE (events & IN_MOVED_TO, 0u) << name;
        EXPECT_EQ (events & (IN_MODIFY | IN_CLOSE_WRITE), 0u) << name;
    }

    // With the old permissions, not those of a freshly created temporary
    // file, and nothing else was left behind.
    struct stat info {};
    ::stat (a.getFullPathName().toRawUTF8(), &info);
    // The mask drops the file type and keeps the permission bits. 0666 is a telling choice, as a
    // usual umask takes write permission for group and others from a new file.
    EXPECT_EQ (info.st_mode & 07777, 0666u);

    // Whether the lock file stays behind is left open, so both listings are accepted; anything
    // else in the folder fails.
    const auto contents = text (folderContents (folder));
    EXPECT_TRUE (contents == "a.Qampreset|b.Qampreset" || contents == ".KerrowQam-presets.lock|a.Qampreset|b.Qampreset") << contents;

    // Already stamped: the same bytes again are not written at all.
    watch.forget();
    stampingListing();
    EXPECT_EQ (text (watch.changedNames()), "");
}

TEST_F (PresetFolder, ReadOnlyFilesAndFoldersAreNeitherStampedNorReplaced)
{
    const auto writable = writePreset (folder, "a.Qampreset", presetXml ("7.0"));
    const auto readOnly = writePreset (folder, "b.Qampreset", presetXml ("7.0"));
    const auto original = readBytes (readOnly);
    // The file still says 7.0 while its position is 1, so there is a stamp to be refused.
    readOnly.setReadOnly (true);

    // Root may write anything; the test runs as root, so this checks the rule
    // that a file marked read-only is left alone even then, and for other
    // users the kernel's own answer.
    ASSERT_FALSE (PresetManager::isWritable (readOnly));

    stampingListing();

    EXPECT_EQ (readBytes (readOnly), original);
    // One file that cannot be written does not stop the others: a is at position 0 and is stamped
    // as usual.
    EXPECT_EQ (paramText (*readPreset (writable), "pIndex"), "0.0");

    // A read-only folder: nothing replaced, nothing created in it.
    writePreset (folder, "a.Qampreset", presetXml ("7.0"));
    // Removed so that a lock file created in the read-only folder would show up as a difference in
    // the contents.
    folder.getChildFile (PresetManager::lockFileName).deleteFile();
    const auto contentsBefore = folderContents (folder);
    const auto writableBefore = readBytes (writable);
    folder.setReadOnly (true);

    stampingListing();

    // Put back before the checks, so that the folder's contents can be changed again afterwards
    // whatever they find.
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
    // With SIGXFSZ ignored, a write past the limit fails with an error; by default the signal
    // would end the whole test program.
    rlimit previousLimit {};
    ::getrlimit (RLIMIT_FSIZE, &previousLimit);
    rlimit limit = previousLimit;
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be
    // restored without special rights.
    limit.rlim_cur = 64;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limit), 0);

    juce::MemoryBlock replacement = blockFromXml (presetXml ("1.0"));
    // The result is kept and checked only once the limit is lifted, because the limit holds for
    // the whole process and would also cut short test output that goes to a file.
    const auto written = PresetManager::writePresetFile (file, replacement);
    // The stamp goes through the same failure, and it too has to leave the old bytes in place.
    manager.parseAndChangeTheIndexNumOFPresets ({ file });

    ::setrlimit (RLIMIT_FSIZE, &previousLimit);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (written);
    EXPECT_EQ (readBytes (file), original);
    EXPECT_FALSE (text (folderContents (folder)).contains (".tmp"));

    // The same write succeeds with the limit gone, which shows that the limit was what made it
    // fail.
    EXPECT_TRUE (PresetManager::writePresetFile (file, replacement));
    EXPECT_EQ (readBytes (file), replacement);
}

TEST_F (PresetFolder, WritesNothingWhileAnotherProcessHoldsTheFolder)
{
    const auto file = writePreset (folder, "a.Qampreset", presetXml ("7.0"));
    const auto original = readBytes (file);
    const auto lockFile = folder.getChildFile (PresetManager::lockFileName);
    // Otherwise the lock file would turn up among the presets and be stamped itself.
    EXPECT_FALSE (lockFile.getFileName().endsWithIgnoreCase (manager.fileExtension));

    // An advisory lock taken through an open file description of its own
    // stands for another process: flock locks on separate opens of one file
    // exclude each other, even within one process.
    const auto handle = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE (handle, 0);
    ASSERT_EQ (::flock (handle, LOCK_EX), 0);

    {
        // Inside its own block, so that the watch and the lock attempt below are gone before the
        // other lock is released.
        FolderWatch watch (folder);

        // Each returns after a brief wait, having written nothing.
        EXPECT_EQ (text (fileNames (stampingListing())), "a.Qampreset");
        EXPECT_FALSE (PresetManager::writePresetFile (file, blockFromXml (presetXml ("2.0"))));

        // The object is made even when the lock file is taken, so whoever wants to write has to
        // ask holdsLockFile() first.
        const PresetManager::ScopedFolderLock lock (folder);
        EXPECT_FALSE (lock.holdsLockFile());

        EXPECT_EQ (text (watch.changedNames()), "");
        EXPECT_EQ (readBytes (file), original);
        // Nobody can give the lock back while this runs, so merely returning shows that loading
        // does not wait for it forever.
        EXPECT_EQ (manager.loadQValuesFromPreset ({ file }, 0), juce::Array<float>());
    }

    ::flock (handle, LOCK_UN);
    ::close (handle);

    // With the lock free again the same steps do stamp the file, so the refused attempts were not
    // remembered as done.
    stampingListing();
    EXPECT_EQ (paramText (*readPreset (file), "pIndex"), "0.0");
}

TEST_F (PresetFolder, OneLockInTheProcessCoversEveryInstanceAndNests)
{
    const auto file = writePreset (folder, "a.Qampreset", presetXml ("7.0"));

    std::atomic<bool> done { false };
    // Declared outside the block because it has to be joined after the lock is released. Joining
    // inside would never return: the thread waits for the lock this one holds.
    std::thread stamper;

    {
        // Held the way an editor's save holds it; a stamp inside nests.
        const PresetManager::ScopedFolderLock outer (folder);
        EXPECT_TRUE (outer.holdsLockFile());

        // A second manager on the same thread gets through although the lock is held, so the lock
        // belongs to the process and may be entered again by its owner.
        PresetManager other;
        other.presetFolder = folder;
        other.parseAndChangeTheIndexNumOFPresets ({ file });
        EXPECT_EQ (paramText (*readPreset (file), "pIndex"), "0.0");

        // Set back to 7.0, so that the stamp waiting on the other thread has something visible to
        // do.
        writePreset (folder, "a.Qampreset", presetXml ("7.0"));

        // Another thread cannot have the process lock meanwhile.
        bool otherThreadGotIt = true;
        // Tried from another thread, because the one that owns the lock would simply enter it
        // again and prove nothing. The thread is joined at once, so capturing the flag by
        // reference is fine.
        std::thread ([&otherThreadGotIt]
        {
            otherThreadGotIt = PresetManager::getProcessLock().tryEnter();

            if (otherThreadGotIt)
                PresetManager::getProcessLock().exit();
        }).join();

        EXPECT_FALSE (otherThreadGotIt);

        // So a stamp on another thread waits for it, however long it is held.
        stamper = std::thread ([&]
        {
            manager.parseAndChangeTheIndexNumOFPresets ({ file });
            done = true;
        });

        // While the outer lock is held the stamp cannot finish, however the threads are scheduled,
        // so this check does not depend on timing.
        EXPECT_FALSE (done.load());
        EXPECT_EQ (paramText (*readPreset (file), "pIndex"), "7.0");
    }

    // The block above has ended and released the lock, so the stamp can run to its end and the
    // join returns.
    stamper.join();
    EXPECT_EQ (paramText (*readPreset (file), "pIndex"), "0.0");
}

TEST_F (PresetFolder, HoldsNoLockFileWhereNoneCanBeHadAndNeverWaitsToOpenOne)
{
    const auto missing = folder.getChildFile ("missing");

    {
        // Asking for the lock of a folder that does not exist must neither fail loudly nor create
        // the folder.
        const PresetManager::ScopedFolderLock lock (missing);
        EXPECT_FALSE (lock.holdsLockFile());
        EXPECT_FALSE (missing.exists());
    }

    // Anyone may put a FIFO where the lock file belongs; opening it to read
    // would wait for a writer forever. Writable folder, then read-only folder.
    const auto file = writePreset (folder, "a.Qampreset", presetXml ("7.0"));
    const auto original = readBytes (file);
    // It sits under the lock file's name and may only be read, so wherever permissions apply,
    // opening it for reading is the only way in, and that is the open that would wait.
    ASSERT_EQ (::mkfifo (folder.getChildFile (PresetManager::lockFileName).getFullPathName().toRawUTF8(), 0444), 0);

    for (const bool readOnly : { false, true })
    {
        folder.setReadOnly (readOnly);

        {
            const PresetManager::ScopedFolderLock lock (folder);
            // This lock ends with its block, so the stamping below has to ask for one itself and
            // is not just nested in this one.
            EXPECT_FALSE (lock.holdsLockFile()) << readOnly;
        }

        stampingListing();
        // Made writable again before the check, and so that the next round starts from a known
        // state.
        folder.setReadOnly (false);
        EXPECT_EQ (readBytes (file), original) << readOnly;
    }
}

//==============================================================================
TEST_F (PresetFolder, ReadsBlocksWithItsOwnMagicNumber)
{
    const auto block = blockFromXml (presetXml ("1.0"));

    EXPECT_NE (manager.getXmlFromBinary (block.getData(), (int) block.getSize()), nullptr);
    // The header alone, 8 bytes, is no block, even though its magic number is right.
    EXPECT_EQ (manager.getXmlFromBinary (block.getData(), 8), nullptr);

    // The number belongs to the instance. Once it is changed, the same bytes that were read above
    // are refused.
    manager.magicNumber = 0x12345678;
    EXPECT_EQ (manager.getXmlFromBinary (block.getData(), (int) block.getSize()), nullptr);
}

TEST (PresetQValues, ReadTheLeadingDecimalNumberOfTheTrimmedTextAndNothingElse)
{
    struct Case { const char* text; float expected; };

    // Reading stops at the first character that cannot go on with a decimal number: "1e+" gives 1
    // because no digit follows, "1.5.5" gives 1.5, and "0x10" gives the 0 before the x. Text with
    // no leading number, or one that does not fit a finite float, gives 0; 3.5e38 is just over the
    // largest float, about 3.4028e38.
    const Case cases[] {
        { " 4.5 ", 4.5f },
        { "\t\n 7 \r", 7.0f },
        { "3.5abc", 3.5f },
        { "1e5x", 1.0e5f },
        { "2E-1", 0.2f },
        { "1e+2", 100.0f },
        { "1e", 1.0f },              // an exponent needs a digit
        { "1e+", 1.0f },
        { "+2.5", 2.5f },
        { "-0.75", -0.75f },
        { ".5", 0.5f },
        { "5.", 5.0f },
        { "1.5.5", 1.5f },
        { "1,5", 1.0f },             // the point is a point in every locale
        { "00012.5000", 12.5f },
        { "0x10", 0.0f },
        { "abc", 0.0f },
        { "", 0.0f },
        { ".", 0.0f },
        { "-", 0.0f },
        { "+-1", 0.0f },
        { "e5", 0.0f },
        { "nan", 0.0f },
        { "NaN", 0.0f },
        { "-nan", 0.0f },
        { "inf", 0.0f },
        { "-Infinity", 0.0f },
        { "1e999", 0.0f },           // not finite as a double
        { "-1e999", 0.0f },
        { "3.5e38", 0.0f },          // finite as a double, not as a float
        { "1e-999", 0.0f },
        { "3e38", 3.0e38f },
    };

    for (const auto& c : cases)
    {
        juce::XmlElement root ("KerrowQam");
        // Set as an attribute instead of being pasted into XML text, so that the writer does the
        // escaping that tabs and line breaks need.
        root.createNewChildElement ("QVALUES0")->setAttribute ("value", c.text);
        juce::MemoryBlock bytes;
        StateBlock::writeXml (root, bytes);

        // A new manager for each case, as the table keeps earlier entries and could otherwise show
        // the value of the case before.
        PresetManager manager;
        const auto table = manager.loadQValuesFromBytes (bytes);

        ASSERT_EQ (table.size(), 1) << c.text;
        // Compared exactly: the text has to round to the same float as the literal in the table.
        EXPECT_EQ (table[0], c.expected) << "\"" << c.text << "\"";
        // Equality takes -0.0 for 0.0, so the sign is checked separately. "-", "-nan" and "-1e999"
        // have to give a plain zero without a sign.
        EXPECT_EQ (std::signbit (table[0]), std::signbit (c.expected)) << "\"" << c.text << "\"";
    }
}

TEST_F (PresetFolder, LoadsQValuesIntoATableThatKeepsEarlierEntries)
{
    // Builds one QVALUES child for each pair, with the position as the number at the end of the
    // tag.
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

    // The first and last values differ from the rest, so an entry that is off by one at either end
    // shows.
    for (int k = 0; k < 14; ++k)
        fullValues.add (k == 0 ? 2.5f : k == 13 ? 5.5f : 3.25f);

    juce::String allChildren;
    // All the children share one id here, so the position can only come from the tag.
    for (const auto& [k, value] : full)
        allChildren << "<QVALUES" << k << " id=\"ignored\" value=\"" << value << "\"/>";

    const auto all = writePreset (folder, "all.Qampreset", presetXml ("0.0", allChildren));
    const auto noFive = writePreset (folder, "nofive.Qampreset",
                                     presetXml ("0.0", qChildren ({ { 0, "1.0" }, { 4, "1.0" }, { 6, "1.0" } })));
    const auto none = writePreset (folder, "none.Qampreset", presetXml ("0.0"));
    const auto noZero = writePreset (folder, "nozero.Qampreset", presetXml ("0.0", qChildren ({ { 1, "4.0" }, { 2, "4.5" } })));
    // Mixes spellings of the tag with a padded number, a text that is no number, a missing value
    // and a number with a letter after it. These give 4.5, 0, 0 and 2.5 at positions 0 to 3.
    const auto texts = writePreset (folder, "texts.Qampreset",
                                    presetXml ("0.0", "<qvalues0 value=\" 4.5 \"/><QValues1 value=\"abc\"/><QVALUES2 id=\"q2\"/>"
                                                      "<QVALUES3 value=\"2.5x\"/>"));
    // With another root tag the file has nothing to give, even though its child is well formed;
    // the root in lower case in the next one is accepted.
    const auto otherRoot = writePreset (folder, "other.Qampreset", "<Other>" + qChildren ({ { 0, "9.0" } }) + "</Other>");
    const auto lowerRoot = writePreset (folder, "lower.Qampreset", "<kerrowqam>" + qChildren ({ { 0, "1.75" } }) + "</kerrowqam>");
    const auto lastOnly = writePreset (folder, "last.Qampreset", presetXml ("0.0", qChildren ({ { 13, "4.0" } })));
    // The loads below choose by index: 0 all, 1 noFive, 2 none, 3 noZero, 4 texts, 5 otherRoot, 6
    // lowerRoot, 7 lastOnly. Index 8 is the first one past the end.
    const juce::Array<juce::File> list { all, noFive, none, noZero, texts, otherRoot, lowerRoot, lastOnly };

    {
        PresetManager fresh;
        // Stands in for positions that no read has given yet. It is shorter than the 14 positions
        // used here, so the end of this table is covered too.
        fresh.qValuesForGaps = { 7.0f, 7.5f, 8.0f };
        EXPECT_TRUE (fresh.loadQValuesFromPreset (list, 2).isEmpty());

        // Each value at its own position: k = 1 lands at 1, and position 0,
        // which no read gave, takes its gap value.
        EXPECT_EQ (fresh.loadQValuesFromPreset (list, 3), (juce::Array<float> { 7.0f, 4.0f, 4.5f }));

        // Positions that earlier reads gave keep their values; the gap value
        // table ends at 3 entries, and the gaps beyond it read 0.
        juce::Array<float> expected { 7.0f, 4.0f, 4.5f };
        // Index 13 makes the table grow from 3 entries to 14. Positions 3 to 12 are ten gaps
        // beyond the gap values, so they become 0; the -1 appends at the end.
        expected.insertMultiple (-1, 0.0f, 10);
        expected.add (4.0f);
        EXPECT_EQ (fresh.loadQValuesFromPreset (list, 7), expected);

        PresetManager other;
        // A present child without a usable value still sets its position, to 0, so this table has
        // four entries.
        EXPECT_EQ (other.loadQValuesFromPreset (list, 4), (juce::Array<float> { 4.5f, 0.0f, 0.0f, 2.5f }));
    }

    EXPECT_EQ (manager.loadQValuesFromPreset (list, 0), fullValues);

    // Only positions 0, 4 and 6 are overwritten. Position 5, which the second preset lacks, keeps
    // the 3.25 of the first.
    auto expected = fullValues;
    expected.set (0, 1.0f);
    expected.set (4, 1.0f);
    expected.set (6, 1.0f);
    EXPECT_EQ (manager.loadQValuesFromPreset (list, 1), expected);
    // What is returned and what the manager holds have to be the same table.
    EXPECT_EQ (manager.qValues, expected);

    // Nothing to take: the table comes back as it was.
    for (int index : { 2, 5, -1, 8, 100 })
        EXPECT_EQ (manager.loadQValuesFromPreset (list, index), expected) << index;

    // The earlier loads that gave nothing left no trace, so this one changes position 0 alone.
    expected.set (0, 1.75f);
    EXPECT_EQ (manager.loadQValuesFromPreset (list, 6), expected);

    // A file that is no state block, or that vanished.
    EXPECT_EQ (manager.loadQValuesFromPreset ({ folder.getChildFile ("gone.Qampreset") }, 0), expected);
}

//==============================================================================
namespace
{
    // Sets a file's or folder's modification time `offsetSeconds` from now;
    // its change time becomes now, as for any change.
    void setModified (const juce::File& file, double offsetSeconds)
    {
        // utimensat takes the access time first and the modification time second; both are set to
        // the same moment.
        timespec times[2] {};
        ::clock_gettime (CLOCK_REALTIME, &times[0]);
        times[0].tv_sec += (time_t) offsetSeconds;
        times[1] = times[0];
        // A failed assertion leaves only this helper. The test that called it runs on and records
        // the failure.
        ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
    }
}

TEST_F (PresetFolder, AListingOfAnUnchangedFolderIsReusedAndEveryChangeIsSeen)
{
    writePreset (folder, "b.Qampreset", presetXml ("0.0"));
    writePreset (folder, "Default.Qampreset", presetXml ("0.0"));
    writePreset (folder, "a.Qampreset", presetXml ("0.0"));
    writePreset (documents.folder, "outside.Qampreset", presetXml ("0.0"));
    ASSERT_EQ (::symlink (documents.folder.getChildFile ("outside.Qampreset").getFullPathName().toRawUTF8(),
                          folder.getChildFile ("link.Qampreset").getFullPathName().toRawUTF8()), 0);

    // The reference to compare with: a new manager goes through the separate steps and not
    // listPresets(), the call whose reuse is under test.
    auto freshListing = [this]
    {
        PresetManager other;
        other.presetFolder = folder;
        juce::Array<juce::File> files;
        files = other.fillTheFileArray (files);
        files = other.pushTheDefaultToTop (files);
        return text (fileNames (other.sortThePresetsAlphabetically (files)));
    };

    const auto movedAway = documents.folder.getChildFile ("moved");

    struct Change { const char* name; std::function<void()> apply; };

    // Applied in this order, each on top of what the last one left. Replacing the folder parks the
    // old one as "moved", removing the new one parks it as "moved2", and the last change brings
    // "moved" back. Removing or restoring the link's target does not touch the preset folder
    // itself, so its own times cannot tell of it.
    const Change changes[] {
        { "a file added", [&] { writePreset (folder, "c.Qampreset", presetXml ("0.0")); } },
        { "a file removed", [&] { folder.getChildFile ("b.Qampreset").deleteFile(); } },
        { "a file renamed", [&] { folder.getChildFile ("a.Qampreset").moveFileTo (folder.getChildFile ("e.Qampreset")); } },
        { "a Default renamed", [&] { folder.getChildFile ("Default.Qampreset").moveFileTo (folder.getChildFile ("z.Qampreset")); } },
        { "a link's target gone", [&] { documents.folder.getChildFile ("outside.Qampreset").deleteFile(); } },
        { "a link's target back", [&] { writePreset (documents.folder, "outside.Qampreset", presetXml ("0.0")); } },
        { "the folder replaced", [&]
          {
              folder.moveFileTo (movedAway);
              folder.createDirectory();
              writePreset (folder, "only.Qampreset", presetXml ("0.0"));
          } },
        { "the folder gone", [&] { folder.moveFileTo (movedAway.getSiblingFile ("moved2")); } },
        { "the folder back", [&] { movedAway.moveFileTo (folder); } },
    };

    for (const auto& change : changes)
    {
        // Renewed in each round, since the round before has just changed something. Without it the
        // second look below would not be allowed to reuse the first.
        letTheFolderSettle();
        const auto before = text (fileNames (manager.listPresets()));
        EXPECT_EQ (before, freshListing()) << change.name;

        {
            // Unchanged: the same listing, and the folder is not even opened.
            FolderWatch watch (folder);
            EXPECT_EQ (text (fileNames (manager.listPresets())), before) << change.name;
            // The empty name stands for the folder itself. No opening at all means that the second
            // listing came from what was remembered.
            EXPECT_EQ (watch.timesOpened (""), 0) << change.name;
        }

        // Changed right after a listing: the next one sees it.
        change.apply();
        // Asked before the fresh listing is made, so the manager has to notice the change without
        // help from another read.
        EXPECT_EQ (text (fileNames (manager.listPresets())), freshListing()) << change.name;
        EXPECT_EQ (text (fileNames (PresetFileAccess::plainList (manager))), freshListing()) << change.name;
    }

    // A listing of another folder is no listing of this one.
    letTheFolderSettle();
    // Makes sure that a listing of the first folder is remembered when the manager is aimed at the
    // second.
    manager.listPresets();
    manager.presetFolder = movedAway.getSiblingFile ("moved2");
    // "moved2" is the replacement folder that was put aside above, and it holds this one file.
    EXPECT_EQ (text (fileNames (manager.listPresets())), "only.Qampreset");
}

TEST_F (PresetFolder, AFolderChangedInTheTickOfAListingIsReadAgain)
{
    writePreset (folder, "a.Qampreset", presetXml ("0.0"));
    writePreset (folder, "b.Qampreset", presetXml ("0.0"));

    // Times not safely before the listing: a change in the same clock tick
    // would leave them as they are, so nothing may be taken on trust.
    setModified (folder, 5.0);
    // The folder's modification time now lies five seconds ahead, so it cannot become old enough
    // during the looks below.
    FolderWatch watch (folder);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (text (fileNames (manager.listPresets())), "a.Qampreset|b.Qampreset");

    // Three looks, three openings: none of them relied on the one before.
    EXPECT_EQ (watch.timesOpened (""), 3);
}

//==============================================================================
namespace
{
    // Preset files of every shape the stamps meet, by name.
    std::vector<std::pair<juce::String, juce::MemoryBlock>> filesOfEveryShape()
    {
        std::vector<std::pair<juce::String, juce::MemoryBlock>> files;
        auto add = [&files] (const char* name, juce::MemoryBlock bytes) { files.push_back ({ juce::String::fromUTF8 (name), std::move (bytes) }); };

        // Keeps the text's own layout. The length counts the closing zero byte here, while the
        // hand-made block in an earlier test leaves it out, and both have to be read.
        auto laidOut = [] (const juce::String& xmlText)
        {
            juce::MemoryOutputStream out;
            out.writeInt (StateBlock::magicNumber);
            out.writeInt (xmlText.getNumBytesAsUTF8() + 1);
            out << xmlText;
            out.writeByte (0);
            return out.getMemoryBlock();
        };

        add ("Default.Qampreset", blockFromXml (presetXml ("7.0")));
        // Sorted right after Default, it gets position 1, which it already has along with its
        // name, so there is nothing to change in it.
        add ("already.Qampreset", blockFromXml (presetXml ("1.0", "<PRESETNAME id=\"already\"/>")));
        // Holds what the stamps match loosely (root, tags and id in any case) beside what they do
        // not, such as an attribute spelled ID.
        add ("names.QAMPRESET", blockFromXml ("<kerrowQAM><presetname id=\"x\"/><PaRaM id=\"PINDEX\"/>"
                                              "<PRESETNAME id=\"y\" value=\"1\"/><PARAM ID=\"pIndex\" value=\"3\"/></kerrowQAM>"));
        add ("other.Qampreset", blockFromXml ("<Other><PARAM id=\"pIndex\" value=\"5.0\"/></Other>"));
        add ("text.Qampreset", laidOut ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KerrowQam>\n  <PARAM id=\"pIndex\" value=\"2\"/>\n"
                                        "  <NOTE a=\"&lt;&amp;&quot;&#10;\">some &amp; text <![CDATA[<raw>]]> more</NOTE>\n</KerrowQam>\n"));
        add ("trailer.Qampreset", [] { auto b = blockFromXml (presetXml ("9.0")); b.append ("garbage", 7); return b; }());
        // The '&' and '<' of the file name go into an attribute, so the name stamp has to escape
        // them to keep the file readable.
        add ("\xc3\xa9t\xc3\xa9 & <co>.Qampreset", blockFromXml (presetXml ("0.0")));
        add ("plain.Qampreset", juce::MemoryBlock ("just text", 9));

        // Stamped with its position the file outgrows the size limit, so the
        // name stamp that follows no longer reads it.
        const juce::String head ("<KerrowQam><PARAM id=\"pIndex\" value=\"\"/><FILL x=\"");
        const juce::String tail ("\"/></KerrowQam>");
        // Sized so that the file starts one byte below the limit, which the test using it checks.
        // Putting "7.0" into the empty value adds three bytes: 1,048,575 + 3 = 1,048,578, two over
        // the 1,048,576 allowed.
        const auto fill = (int) PresetManager::maxPresetFileSize - 9 - (int) juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>").length()
                          - head.length() - tail.length() - 2;
        add ("zz large.Qampreset", blockFromXml (head + juce::String::repeatedString ("f", fill) + tail));

        return files;
    }
}

TEST_F (PresetFolder, BothStampsInOnePassGiveTheBytesOfTheTwoStampsInTurn)
{
    const auto files = filesOfEveryShape();
    // Guards the sum that sizes the large file. If the writer's text changed by a few bytes, that
    // file would no longer cross the limit between the two stamps.
    ASSERT_EQ (files.back().second.getSize(), PresetManager::maxPresetFileSize - 1);

    const auto other = documents.folder.getChildFile ("other");
    other.createDirectory();

    for (const auto& [name, bytes] : files)
    {
        writeBytes (folder.getChildFile (name), bytes);
        writeBytes (other.getChildFile (name), bytes);
    }

    // Works on a copy of the same files in another folder, one stamp after the other, and so
    // provides the bytes that the single pass has to match.
    PresetManager inTurn;
    inTurn.presetFolder = other;
    auto inTurnList = inTurn.listPresets();
    // The position goes first. For the large file this matters: the position pushes it over the
    // limit, and the name stamp then leaves it alone.
    inTurn.setPresetNames (inTurn.parseAndChangeTheIndexNumOFPresets (inTurnList));

    FolderWatch watch (folder);
    const auto list = manager.listPresets();
    // The list comes back unchanged, so the stamp can stand in a chain of calls like the separate
    // ones.
    EXPECT_EQ (manager.stampPositionsAndNames (list), list);
    ASSERT_EQ (text (fileNames (list)), text (fileNames (inTurnList)));

    // One read, and at most one replacement, never written in place.
    for (const auto& [name, bytes] : files)
    {
        // Checked before the bytes are compared below, as that comparison opens the files too and
        // would add to the count.
        EXPECT_EQ (watch.timesOpened (name), 1) << name;
        EXPECT_LE (watch.times (name, IN_MOVED_TO), 1) << name;
        EXPECT_EQ (watch.times (name, IN_MODIFY), 0) << name;
    }

    for (const auto& [name, bytes] : files)
        EXPECT_EQ (readBytes (folder.getChildFile (name)), readBytes (other.getChildFile (name))) << name;

    EXPECT_EQ (readBytes (folder.getChildFile ("plain.Qampreset")), juce::MemoryBlock ("just text", 9));
    // Eighth in the sorted list, so its index is 7. It has its position but no name, just as after
    // two separate stamps.
    EXPECT_EQ (paramText (*readPreset (folder.getChildFile ("zz large.Qampreset")), "pIndex"), "7.0");
    EXPECT_EQ (text (presetNames (*readPreset (folder.getChildFile ("zz large.Qampreset")))), "");
}

TEST_F (PresetFolder, AStampedFileIsReadAgainOnlyOnceItChanged)
{
    for (auto* name : { "Default", "a", "b", "c", "d" })
        writePreset (folder, juce::String (name) + ".Qampreset", presetXml ("0.0"));

    // This pass writes the files. Their times are new, so only after the clock is shifted may a
    // later look be relied on.
    manager.stampPositionsAndNames (manager.listPresets());
    letTheFolderSettle();

    // Collects the bytes in listing order, so that two collections can be compared as a whole.
    auto stampedBytes = [this]
    {
        std::vector<juce::MemoryBlock> all;

        for (const auto& file : manager.listPresets())
            all.push_back (readBytes (file));

        return all;
    };

    const auto stamped = stampedBytes();
    const auto aBytes = readBytes (folder.getChildFile ("a.Qampreset"));

    // Found stamped once more, and then taken as it is.
    manager.stampPositionsAndNames (manager.listPresets());

    {
        FolderWatch watch (folder);
        // Another manager profits from what the first one learned, so the knowledge about stamped
        // files is shared between instances.
        PresetManager other;
        other.presetFolder = folder;
        other.stampPositionsAndNames (other.listPresets());

        for (auto* name : { "Default", "a", "b", "c", "d" })
            EXPECT_EQ (watch.timesOpened (juce::String (name) + ".Qampreset"), 0) << name;

        EXPECT_EQ (text (watch.changedNames()), "");
    }

    // Neither stamp alone (the morph-target menu runs the position stamp)
    // would change them: they are not read either. One that changed is.
    {
        FolderWatch watch (folder);
        manager.parseAndChangeTheIndexNumOFPresets (manager.listPresets());
        manager.setPresetNames (manager.listPresets());

        for (auto* name : { "Default", "a", "b", "c", "d" })
            EXPECT_EQ (watch.timesOpened (juce::String (name) + ".Qampreset"), 0) << name;

        EXPECT_EQ (text (watch.changedNames()), "");
    }

    {
        const auto b = folder.getChildFile ("b.Qampreset");
        // The name is right and only the position is wrong, so the position stamp alone has work
        // to do here.
        writeBytes (b, blockFromXml (presetXml ("9.0", "<PRESETNAME id=\"b\"/>")));

        // Begun after the file was rewritten, so that only what the manager does is counted.
        FolderWatch watch (folder);
        manager.parseAndChangeTheIndexNumOFPresets (manager.listPresets());

        // Has to come before the file is read for checking, because that read would count as
        // another opening. b is third in the list, after Default and a, hence "2.0".
        EXPECT_EQ (watch.timesOpened ("b.Qampreset"), 1);
        EXPECT_EQ (paramText (*readPreset (b), "pIndex"), "2.0");

        for (auto* name : { "Default", "a", "c", "d" })
            EXPECT_EQ (watch.timesOpened (juce::String (name) + ".Qampreset"), 0) << name;
    }

    struct Change { const char* name; const char* file; std::function<void (const juce::File&)> apply; };

    // The new bytes are as long as the old ones, since "9.0" only takes the place of another
    // three-character number. The size therefore tells nothing, and the change has to be noticed
    // some other way.
    const Change changes[] {
        { "rewritten in place", "b.Qampreset", [] (const juce::File& f)
          {
              juce::FileOutputStream out (f);
              // JUCE opens an existing file for appending, so the position goes back to the start
              // to overwrite it where it is.
              out.setPosition (0);
              const auto bytes = blockFromXml (presetXml ("9.0", "<PRESETNAME id=\"b\"/>"));
              out.write (bytes.getData(), bytes.getSize());
          } },
        { "replaced by another file", "c.Qampreset", [] (const juce::File& f)
          { writePreset (f.getParentDirectory(), "c.Qampreset", presetXml ("9.0", "<PRESETNAME id=\"c\"/>")); } },
        { "changed with its old times put back", "d.Qampreset", [] (const juce::File& f)
          {
              struct stat info {};
              ::stat (f.getFullPathName().toRawUTF8(), &info);
              juce::FileOutputStream out (f);
              out.setPosition (0);
              const auto bytes = blockFromXml (presetXml ("9.0", "<PRESETNAME id=\"d\"/>"));
              out.write (bytes.getData(), bytes.getSize());
              // Written out before the old times are put back; a write after that would set a new
              // modification time again.
              out.flush();
              // Only the access and modification times can be set this way. The change time
              // becomes now, and it is what still gives the rewrite away.
              const timespec times[2] { info.st_atim, info.st_mtim };
              ::utimensat (AT_FDCWD, f.getFullPathName().toRawUTF8(), times, 0);
          } },
    };

    for (const auto& change : changes)
    {
        // What the last round rewrote is settled again first.
        letTheFolderSettle();
        // Reads the files the last round replaced and finds them stamped, so that in the next pass
        // only the file changed here stands out.
        manager.stampPositionsAndNames (manager.listPresets());

        const auto file = folder.getChildFile (change.file);
        change.apply (file);

        FolderWatch watch (folder);
        manager.stampPositionsAndNames (manager.listPresets());

        // Read once and replaced; the unchanged files not even opened.
        EXPECT_EQ (watch.timesOpened (change.file), 1) << change.name;
        EXPECT_EQ (watch.times (change.file, IN_MOVED_TO), 1) << change.name;

        for (auto* name : { "Default.Qampreset", "a.Qampreset", "b.Qampreset", "c.Qampreset", "d.Qampreset" })
        {
            if (juce::String (name) != change.file)
            {
                // The two counts are added, so the sum is 0 only if the file was neither opened
                // nor replaced.
                EXPECT_EQ (watch.timesOpened (name) + watch.times (name, IN_MOVED_TO), 0) << change.name << ": " << name;
            }
        }

        // Default has position 0, so the letter gives the rest: 'b' - 'a' + 1 = 2, written as
        // "2.0".
        EXPECT_EQ (paramText (*readPreset (file), "pIndex"), juce::String ((double) (change.file[0] - 'a' + 1), 1)) << change.name;
    }

    // After all the changes the stamps have brought each file back to exactly the bytes it had at
    // first.
    EXPECT_EQ (stampedBytes(), stamped);

    // A new position is a change too: everything after the new file moves.
    letTheFolderSettle();
    manager.stampPositionsAndNames (manager.listPresets());
    // "b" is a prefix of "b0", so the new file comes right after b. c moves from 3 to 4 and d from
    // 4 to 5 although nobody touched them, so a file that did not change may still need a new
    // stamp.
    writePreset (folder, "b0.Qampreset", presetXml ("0.0"));
    manager.stampPositionsAndNames (manager.listPresets());

    const char* expected[] { "0.0", "1.0", "2.0", "3.0", "4.0", "5.0" };
    const auto files = manager.listPresets();
    ASSERT_EQ (text (fileNames (files)), "Default.Qampreset|a.Qampreset|b.Qampreset|b0.Qampreset|c.Qampreset|d.Qampreset");

    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ (paramText (*readPreset (files[i]), "pIndex"), expected[i]) << i;

    // a comes before the new file and keeps its position, so its bytes must not have changed.
    EXPECT_EQ (readBytes (folder.getChildFile ("a.Qampreset")), aBytes);
}

TEST_F (PresetFolder, AFileWhoseTimesAreNotSafelyPastIsReadEveryTime)
{
    // Position and name are right from the start, so the only thing left to observe is whether the
    // file is read.
    const auto file = writePreset (folder, "a.Qampreset", presetXml ("0.0", "<PRESETNAME id=\"a\"/>"));
    setModified (file, 5.0);
    FolderWatch watch (folder);

    for (int i = 0; i < 3; ++i)
        manager.stampPositionsAndNames ({ file });

    // A modification time ahead of the clock is never far enough back, so each of the three passes
    // has to open the file again.
    EXPECT_EQ (watch.timesOpened ("a.Qampreset"), 3);
    EXPECT_EQ (text (watch.changedNames()), "");
}

//==============================================================================
// File systems keep times in steps as coarse as 2 s (FAT): what a look saw is
// taken on trust only once no later change can share its times.
TEST_F (PresetFolder, NothingIsTakenOnTrustBeforeItsTimesLieTheMarginBack)
{
    // `ageNs` is how far the clock is shifted after the files were written, `trusted` whether a
    // look at that age may serve for the next.
    struct Case { const char* name; juce::int64 ageNs; bool trusted; };

    // The margin itself is already enough, while one and a half seconds are not: a file system
    // with steps of 2 s could still give a later change the same time.
    const Case cases[] {
        { "just written", 0, false },
        { "a second old", 1'000'000'000, false },
        { "one and a half seconds old", 1'500'000'000, false },
        { "the margin old", PresetManager::racyMarginNs, true },
    };

    int number = 0;

    for (const auto& c : cases)
    {
        // A folder of its own for each case, so that nothing is known of it yet.
        const auto caseFolder = folder.getChildFile (juce::String (number++));
        caseFolder.createDirectory();
        // Both files carry the right stamps already, so the looks have nothing to write and cannot
        // make the files new again.
        writePreset (caseFolder, "Default.Qampreset", presetXml ("0.0", "<PRESETNAME id=\"Default\"/>"));
        writePreset (caseFolder, "a.Qampreset", presetXml ("1.0", "<PRESETNAME id=\"a\"/>"));

        // The lock file made beforehand: the looks themselves change nothing.
        { const PresetManager::ScopedFolderLock lock (caseFolder); }

        // Begun once the files exist, so they look older by this much; it ends with the round and
        // does not carry over into the next.
        const PresetManager::ScopedClockShiftForTests aged (c.ageNs);
        PresetManager looker;
        looker.presetFolder = caseFolder;
        FolderWatch watch (caseFolder);

        for (int look = 0; look < 3; ++look)
            EXPECT_EQ (text (fileNames (looker.stampPositionsAndNames (looker.listPresets()))), "Default.Qampreset|a.Qampreset") << c.name;

        // If the first look may be relied on, the other two reuse it and there is one read;
        // otherwise there are three. The same figure goes for the folder and for both files.
        const auto reads = c.trusted ? 1 : 3;
        EXPECT_EQ (watch.timesOpened (""), reads) << c.name;
        EXPECT_EQ (watch.timesOpened ("Default.Qampreset"), reads) << c.name;
        EXPECT_EQ (watch.timesOpened ("a.Qampreset"), reads) << c.name;
        EXPECT_EQ (text (watch.changedNames()), "") << c.name;
    }
}

namespace
{
    // Runs a program from an argument list, never through a shell; true when
    // it ended with 0. `output` has what it printed.
    bool runProgram (const juce::StringArray& arguments, juce::String& output)
    {
        juce::ChildProcess process;

        // Error output is collected as well, as it becomes the reason given when the test is
        // skipped.
        if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            output = "could not be started";
            return false;
        }

        // Read to the end before waiting: a program that filled the pipe would otherwise stall,
        // with each side waiting for the other. After that it has up to 30 seconds to end.
        output = process.readAllProcessOutput().trim();
        return process.waitForProcessToFinish (30000) && process.getExitCode() == 0;
    }

    juce::File findProgram (const juce::String& name)
    {
        auto folders = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});
        // Added after PATH because tools such as mkfs.ext4 often live in these folders, which PATH
        // may not name. PATH still goes first.
        folders.addArray ({ "/usr/sbin", "/sbin" });

        for (const auto& folder : folders)
        {
            // An entry that is not an absolute path becomes an empty File, which does not exist as
            // a file and so is passed over.
            const auto candidate = juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile (name) : juce::File();

            if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return candidate;
        }

        return {};
    }

    // A small ext4 file system whose 128-byte inodes have no room for parts
    // of a second, loop-mounted on a temporary folder while this lives.
    // Making one takes root, a loop device, mkfs.ext4 and mount: whyNot says
    // which of them was missing, and the test skips.
    class WholeSecondFileSystem
    {
    public:
        // Each step that fails sets whyNot and returns with `mounted` still false. An empty whyNot
        // afterwards therefore means that the file system is there to be used.
        WholeSecondFileSystem()
        {
            if (::geteuid() != 0)
            {
                whyNot = "mounting a file system takes root";
                return;
            }

            if (! juce::File ("/dev/loop-control").exists())
            {
                whyNot = "there are no loop devices";
                return;
            }

            const auto mkfs = findProgram ("mkfs.ext4");

            if (mkfs == juce::File())
            {
                whyNot = "mkfs.ext4 is not installed";
                return;
            }

            // truncate makes the image 8 MiB long without writing that much, so the space is taken
            // up only as it is used.
            if (! place.createDirectory() || ! mountPoint.createDirectory()
                || ! image.create() || ::truncate (image.getFullPathName().toRawUTF8(), 8 * 1024 * 1024) != 0)
            {
                whyNot = "no room for the image in " + place.getFullPathName();
                return;
            }

            juce::String output;

            // -I 128 sets the inode size that leaves no room for parts of a second. -F is needed
            // because the target is a plain file and not a block device.
            if (! runProgram ({ mkfs.getFullPathName(), "-q", "-F", "-I", "128", image.getFullPathName() }, output))
            {
                whyNot = "mkfs.ext4 failed: " + output;
                return;
            }

            if (! runProgram ({ "mount", "-o", "loop", image.getFullPathName(), mountPoint.getFullPathName() }, output))
            {
                whyNot = "the image could not be mounted: " + output;
                return;
            }

            // Set only after mounting succeeded, so the destructor tries to unmount only what was
            // mounted.
            mounted = true;
        }

        ~WholeSecondFileSystem()
        {
            juce::String output;

            // A lazy unmount as the last resort: it detaches even while busy.
            if (mounted && ! runProgram ({ "umount", mountPoint.getFullPathName() }, output)
                && ! runProgram ({ "umount", "-l", mountPoint.getFullPathName() }, output))
            {
                // Still mounted: deleting the folder would delete what it shows.
                image.deleteFile();
                return;
            }

            // Reached only when nothing is mounted there any more, either because unmounting
            // worked or because mounting never did.
            place.deleteRecursively();
        }

        juce::File getRoot() const    { return mountPoint; }

        // Has to be looked at before getRoot() is used: without a mount that path is an ordinary
        // folder, or none at all.
        juce::String whyNot;

    private:
        // createTempFile only picks an unused name; the constructor makes the folder. It is
        // declared first because the two paths below start from it.
        const juce::File place { juce::File::createTempFile ("kerrow-qam-seconds") };
        const juce::File image { place.getChildFile ("image.ext4") };
        const juce::File mountPoint { place.getChildFile ("mounted") };
        bool mounted = false;
    };

    // The clock that file times are taken from, in ns.
    juce::int64 wallClockNs()
    {
        timespec now {};
        ::clock_gettime (CLOCK_REALTIME, &now);
        // Widened before multiplying, so the product is worked out in 64 bits, where present times
        // of about 1.7e18 ns fit well below the limit of 9.2e18.
        return (juce::int64) now.tv_sec * 1000000000 + now.tv_nsec;
    }

    void sleepUntilNs (juce::int64 momentNs)
    {
        // A moment already past gives zero or less, and the function returns at once. Otherwise
        // the wait is rounded up to whole milliseconds, 1,000,001 ns becoming 2 ms, so the
        // rounding cannot end it early.
        const auto waitNs = momentNs - wallClockNs();

        if (waitNs > 0)
            juce::Thread::sleep ((int) ((waitNs + 999999) / 1000000));
    }

    // Rewrites a file where it is, with bytes of the same size: on a file
    // system of whole seconds, within the second of its last change, nothing
    // of what stat shows changes.
    void rewriteInPlace (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        // With another size, stat would show the change after all and the test would prove
        // nothing.
        ASSERT_EQ (bytes.getSize(), (size_t) file.getSize());
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        // The stream starts at the end of an existing file; without this the bytes would be
        // appended.
        out.setPosition (0);
        out.write (bytes.getData(), bytes.getSize());
        out.flush();
    }
}

TEST (PresetFolderOnWholeSeconds, EveryChangeMadeInTheSecondOfALookIsSeenByTheNext)
{
    WholeSecondFileSystem fileSystem;

    if (fileSystem.whyNot.isNotEmpty())
        GTEST_SKIP() << fileSystem.whyNot;

    const auto folder = fileSystem.getRoot().getChildFile ("Presets");
    ASSERT_TRUE (folder.createDirectory());

    PresetManager manager;
    manager.presetFolder = folder;

    auto stamped = [] (const char* pIndex, const char* name)
    { return presetXml (pIndex, juce::String ("<PRESETNAME id=\"") + name + "\"/>"); };

    // Everything below happens early in one second: the kernel's stamps come
    // from a clock that lags a tick, so start a little after it begins.
    const auto second = wallClockNs() / 1000000000 + 1;
    // 30 ms into a new second, which leaves most of that second for the writes, the look and the
    // changes that have to share one time stamp.
    sleepUntilNs (second * 1000000000 + 30000000);

    // Already stamped for the positions they will get, so the look below has nothing to rewrite
    // and leaves their times alone.
    writePreset (folder, "Default.Qampreset", stamped ("0.0", "Default"));
    writePreset (folder, "Bravo.Qampreset", stamped ("1.0", "Bravo"));
    writePreset (folder, "Charlie.Qampreset", stamped ("2.0", "Charlie"));
    writePreset (folder, "Delta.Qampreset", stamped ("3.0", "Delta"));
    { const PresetManager::ScopedFolderLock lock (folder); }

    struct stat info {};
    ASSERT_EQ (::stat (folder.getChildFile ("Delta.Qampreset").getFullPathName().toRawUTF8(), &info), 0);

    // With parts of a second in the times, each change would show by itself, and the case this
    // test is about could not come up.
    if (info.st_mtim.tv_nsec != 0 || info.st_ctim.tv_nsec != 0)
        GTEST_SKIP() << "this file system keeps parts of a second";

    // The look: the times it sees lie more than a tick before it.
    sleepUntilNs (second * 1000000000 + 100000000);
    EXPECT_EQ (text (fileNames (manager.stampPositionsAndNames (manager.listPresets()))),
               "Default.Qampreset|Bravo.Qampreset|Charlie.Qampreset|Delta.Qampreset");
    // Taken after the look has returned, so the wait further down is counted from its end.
    const auto lookedAt = wallClockNs();

    // Changes in the same second, each leaving the times as they were.
    writePreset (folder, "Alpha.Qampreset", presetXml ("9.0"));
    ASSERT_TRUE (folder.getChildFile ("Charlie.Qampreset").deleteFile());
    // "Brave" is as long as "Bravo", so the size stays the same and only reading the file again
    // can show the wrong name.
    rewriteInPlace (folder.getChildFile ("Bravo.Qampreset"), blockFromXml (stamped ("1.0", "Brave")));

    // Delta keeps its place, so only its own times tell that it changed.
    rewriteInPlace (folder.getChildFile ("Delta.Qampreset"), blockFromXml (stamped ("3.0", "Delte")));

    // By now the second of the look is over and its times lie more than a second back, though not
    // yet by the margin. The times still match what the look saw, so relying on it would miss all
    // four changes.
    sleepUntilNs (lookedAt + 1100000000);
    EXPECT_EQ (text (fileNames (manager.listPresets())), "Default.Qampreset|Alpha.Qampreset|Bravo.Qampreset|Delta.Qampreset");

    // The stamps are given the folder as it is, whatever the listing said.
    juce::Array<juce::File> files;
    files = manager.fillTheFileArray (files);
    files = manager.pushTheDefaultToTop (files);
    files = manager.sortThePresetsAlphabetically (files);
    ASSERT_EQ (text (fileNames (files)), "Default.Qampreset|Alpha.Qampreset|Bravo.Qampreset|Delta.Qampreset");
    // Alpha takes position 1 and pushes Bravo to 2. With Charlie gone, Delta stays at 3, so its
    // position alone would give no reason to open it.
    manager.stampPositionsAndNames (files);

    for (int i = 0; i < files.size(); ++i)
    {
        const auto xml = readPreset (files[i]);
        ASSERT_NE (xml, nullptr) << i;
        EXPECT_EQ (paramText (*xml, "pIndex"), juce::String ((double) i, 1)) << i;
        // "Brave" and "Delte" have to be names of the past, put right from the file names, which
        // works only if both files were read again.
        EXPECT_EQ (text (presetNames (*xml)), files[i].getFileNameWithoutExtension()) << i;
    }

    // The first look knew of Charlie, so this makes sure that stamping does not bring a removed
    // file back.
    EXPECT_FALSE (folder.getChildFile ("Charlie.Qampreset").exists());
}
