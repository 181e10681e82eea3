#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <utility>

// Lists the preset files of the shared preset folder, orders them, stamps each
// with its position and its name, and reads a preset's Q values.
//
// The folder is shared by every instance, process and user of the machine, so
// a preset file is only ever replaced whole (see writePresetFile), and every
// stamping listing and every preset write runs under ScopedFolderLock.
class PresetManager
{
public:
    PresetManager();

    juce::Array<juce::File> fillTheFileArray (juce::Array<juce::File> files);
    juce::Array<juce::File> pushTheDefaultToTop (juce::Array<juce::File> files);
    juce::Array<juce::File> sortThePresetsAlphabetically (juce::Array<juce::File> files);
    juce::Array<juce::File> parseAndChangeTheIndexNumOFPresets (juce::Array<juce::File> files);
    juce::Array<juce::File> setPresetNames (juce::Array<juce::File> files);

    // The plain listing of presetFolder: fillTheFileArray on an empty list,
    // pushTheDefaultToTop, sortThePresetsAlphabetically. While the folder has
    // not changed since the last one was made, that one comes back without
    // reading the folder or sorting again.
    juce::Array<juce::File> listPresets();

    // parseAndChangeTheIndexNumOFPresets followed by setPresetNames, with the
    // same bytes in every file, but each file read and replaced at most once.
    // A file that this process found stamped for its position and name, and
    // that has not changed since, is not read again.
    juce::Array<juce::File> stampPositionsAndNames (juce::Array<juce::File> files);

    // A listing is reused, and a file found stamped is skipped, only while
    // the times of the folder or the file are what they were, and only when
    // those times lay this long before the look that saw them began: any
    // later change must then give other times.
    //
    // File times are kept coarser than they are read. The kernel stamps a
    // change from a clock that lags the one read here by up to a tick (a few
    // ms), and a file system keeps only its own step of time: whole seconds
    // on ext4 with 128-byte inodes and on some network and FUSE file systems,
    // 2 s on FAT. The kernel's file systems truncate to their step, so a
    // stamp can lie almost a whole step before the change it marks, and a
    // change made almost a step after another gets the same stamp. Rounding
    // to the nearest step moves a stamp back at most half a step, rounding up
    // not at all: truncation is the worst case, and FAT's step the largest.
    // A change that follows a look begun 2 s and a tick after the stamp it
    // saw therefore gets a later stamp; 50 ms stands for the tick, and for a
    // file server's clock running slightly behind ours.
    static constexpr juce::int64 racyMarginNs = 2'050'000'000;

    // For tests and benchmarks only: the plug-in never makes one. While it
    // lives, the clock that racyMarginNs is measured on runs `shiftNs` ahead,
    // so that what was written a moment ago counts as old without waiting.
    // The last one made must end first.
    class ScopedClockShiftForTests
    {
    public:
        explicit ScopedClockShiftForTests (juce::int64 shiftNs);
        ~ScopedClockShiftForTests();

    private:
        const juce::int64 previousShiftNs;

        JUCE_DECLARE_NON_COPYABLE (ScopedClockShiftForTests)
    };

    std::unique_ptr<juce::XmlElement> getXmlFromBinary (const void* data, int sizeInBytes) const;
    juce::Array<float> loadQValuesFromPreset (juce::Array<juce::File> files, int index);

    // What loadQValuesFromPreset does once it has read the file: takes the Q
    // values of the state block in `bytes` into qValues and returns a copy.
    // A caller that restores the same bytes gets the Q values of exactly the
    // preset it restored, however the file changes in between.
    juce::Array<float> loadQValuesFromBytes (const juce::MemoryBlock& bytes);

    // The same for a parsed tree: takes its Q values into qValues, each at
    // its own position, and returns a copy, or nothing (qValues untouched)
    // when the tree holds no Q-value child. Positions the tree does not give
    // keep what earlier reads gave them.
    std::optional<juce::Array<float>> takeQValuesFrom (const juce::XmlElement& root);

    // Reads a preset file whole. The folder is writable by every user, so a
    // name ending in the extension may stand for anything: only a regular file
    // (after following a link) is opened, it is opened without waiting (a FIFO
    // put in its place after the check is refused, not waited on), and a file
    // larger than maxPresetFileSize is no state block and is not read at all.
    // False, with `bytes` empty, for everything else.
    static bool readPresetFile (const juce::File& file, juce::MemoryBlock& bytes);

    // A state block is about a kilobyte; this leaves room for any preset.
    static constexpr size_t maxPresetFileSize = 1024 * 1024;

    // The shared documents folder: KERROW_QAM_SHARED_DOCUMENTS when it names a
    // folder, the system's common documents folder otherwise.
    static juce::File getSharedDocumentsFolder();

    //==============================================================================
    // Holds the preset folder for one stamping listing or one preset write.
    // Inside this process it takes getProcessLock(), shared by every instance;
    // towards other processes it takes an advisory lock on a lock file in the
    // folder. It waits only briefly for another process (a host must not stall
    // while another one stamps), and goes on without the lock file when it
    // cannot have it or cannot open it (a missing or read-only folder): then
    // nothing may be written, and holdsLockFile() says so. Re-entrant on one
    // thread, so a caller may hold it around a whole listing whose stamps take
    // it again, and the wait happens once.
    class ScopedFolderLock
    {
    public:
        explicit ScopedFolderLock (const juce::File& folder);
        ~ScopedFolderLock();

        // True when the lock file of the folder is held (by this or an outer lock).
        bool holdsLockFile() const noexcept;

    private:
        const juce::ScopedLock processLock;
        juce::File folder;
        int lockFileHandle = -1;
        bool isOutermostForFolder = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedFolderLock)
    };

    // The one in-process lock behind ScopedFolderLock.
    static juce::CriticalSection& getProcessLock();

    // The lock file's name inside the preset folder (hidden, and not ending in
    // the preset extension, so that no listing takes it for a preset).
    static constexpr const char* lockFileName = ".KerrowQam-presets.lock";

    // Replaces `file` whole with `data`: the bytes go to a temporary file in the
    // same folder (its name ends in ".tmp"), every write is checked and flushed,
    // and only then is it renamed over the old file, which keeps its permissions.
    // On any failure the old file stays as it was and false comes back. It
    // takes ScopedFolderLock itself (callers usually hold it already) and
    // writes nothing when the lock file of the folder cannot be held.
    static bool writePresetFile (const juce::File& file, const juce::MemoryBlock& data);

    // False for a file (or a folder) that this process may not write, and for
    // one that carries no write permission at all. A privileged process could
    // write the latter anyway; it is left alone as the read-only file it was
    // marked to be.
    static bool isWritable (const juce::File& fileOrFolder);

    //==============================================================================
    juce::File presetFolder;
    juce::Array<float> qValues;

    // What a position of qValues takes when a block gives a later position
    // but neither it nor any earlier read did: the processor's table B. A
    // position beyond this table takes 0, as a value with no number does.
    juce::Array<float> qValuesForGaps;

    int magicNumber = 0x21324356;
    juce::String fileExtension { ".Qampreset" };
    juce::String rootTag { "KerrowQam" };

private:
    template <typename Stamp>
    void rewritePresetFiles (const juce::Array<juce::File>& files, bool stampsBoth, Stamp&& stamp);

    struct FolderIdentity
    {
        juce::int64 device = 0, inode = 0, modifiedNs = 0, changedNs = 0;
        static FolderIdentity of (const struct stat& info) noexcept;
        bool operator== (const FolderIdentity& other) const noexcept;
    };

    // The last plain listing, and what the folder looked like when it began.
    struct PlainListing
    {
        bool valid = false;
        juce::String folderPath;
        FolderIdentity folder;

        // Links with the extension, and whether each led to a regular file: a
        // link's target can change without the folder changing.
        juce::Array<std::pair<juce::String, bool>> links;
        juce::Array<juce::File> files;
    };

    static void stampPosition (juce::XmlElement& root, int position);
    void stampName (juce::XmlElement& root, const juce::File& file) const;

    juce::Array<juce::File> readFolder (juce::Array<std::pair<juce::String, bool>>* links) const;
    bool isListingCurrent() const;

    PlainListing lastListing;
};
