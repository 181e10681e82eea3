#include "PresetManager.h"
#include "LeadingNumber.h"
#include "RegularFile.h"
#include "StateBlock.h"
#include "Utf8.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
    bool writeAll (int fd, const void* data, size_t size)
    {
        const auto* bytes = static_cast<const char*> (data);

        while (size > 0)
        {
            const auto written = ::write (fd, bytes, size);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                return false;
            }

            bytes += written;
            size -= (size_t) written;
        }

        return true;
    }

    // The file-creation mask, read without changing it (umask() would change
    // it for every thread of the host for a moment).
    mode_t currentUmask()
    {
        const auto status = juce::File ("/proc/self/status").loadFileAsString();

        for (const auto& line : juce::StringArray::fromLines (status))
        {
            if (! line.startsWith ("Umask:"))
                continue;

            const auto octal = line.fromFirstOccurrenceOf (":", false, false).trim();

            if (octal.isEmpty() || ! octal.containsOnly ("01234567"))
                break;

            mode_t mask = 0;

            for (auto c : octal)
                mask = (mode_t) ((mask << 3) | (mode_t) (c - '0'));

            return mask & 0777;
        }

        return 022;
    }

    struct HeldFolder
    {
        juce::File folder;
        int lockFileHandle = -1;
    };

    // Folders whose lock file this process holds; guarded by the process lock.
    juce::Array<HeldFolder>& getHeldFolders()
    {
        static juce::Array<HeldFolder> heldFolders;
        return heldFolders;
    }

    int findHeldFolder (const juce::File& folder)
    {
        auto& held = getHeldFolders();

        for (int i = 0; i < held.size(); ++i)
            if (held.getReference (i).folder == folder)
                return i;

        return -1;
    }

    int openLockFile (const juce::File& folder)
    {
        if (! folder.isDirectory())
            return -1;

        const auto path = folder.getChildFile (PresetManager::lockFileName).getFullPathName();
        int fd = -1;

        // Never waits in open(): anyone may have put a FIFO under this name.
        constexpr int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

        if (PresetManager::isWritable (folder))
            fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | flags, 0666);

        // Another user's lock file, or a folder we may not write: an existing
        // lock file can still be locked through a read-only handle.
        if (fd < 0)
            fd = ::open (path.toRawUTF8(), O_RDONLY | flags);

        struct stat info;

        if (fd >= 0 && (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode)))
        {
            ::close (fd);
            fd = -1;
        }

        return fd;
    }

    // Waits briefly: a host must not stall its start-up because another
    // process is stamping the folder, or stopped while holding it. Whoever
    // holds the lock stamps the same files, so going on without writing loses
    // nothing.
    bool lockWithTimeout (int fd)
    {
        constexpr int timeoutMs = 250, pollMs = 5;

        for (int waited = 0;; waited += pollMs)
        {
            if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
                return true;

            if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= timeoutMs)
                return false;

            juce::Thread::sleep (pollMs);
        }
    }

    //==============================================================================
    // A change in the same step of file time as a look at a file or folder
    // leaves its times as they were: what was seen may only vouch for later
    // looks when its last change lay PresetManager::racyMarginNs before the
    // look began (git treats "racy" index entries the same way).
    juce::int64 nanoseconds (const timespec& t) noexcept
    {
        return (juce::int64) t.tv_sec * 1000000000 + (juce::int64) t.tv_nsec;
    }

    std::atomic<juce::int64> clockShiftNs { 0 };

    juce::int64 nowNs() noexcept
    {
        timespec t {};
        ::clock_gettime (CLOCK_REALTIME, &t);
        return nanoseconds (t) + clockShiftNs.load();
    }

    bool wasQuietBefore (const struct stat& info, juce::int64 momentNs) noexcept
    {
        return std::max (nanoseconds (info.st_mtim), nanoseconds (info.st_ctim)) + PresetManager::racyMarginNs <= momentNs;
    }

    // Reads a file whole (see PresetManager::readPresetFile), and says what
    // was read: `info` describes the file that was opened.
    bool readWholeFile (const juce::File& file, juce::MemoryBlock& bytes, struct stat& info)
    {
        bytes.reset();

        const auto path = file.getFullPathName();

        // Look before opening: opening a device can have effects of its own.
        if (! RegularFile::exists (file))
            return false;

        const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

        if (fd < 0)
            return false;

        // The name may stand for something else by now: what counts is what was opened.
        bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size >= 0
                  && (size_t) info.st_size <= PresetManager::maxPresetFileSize;

        if (ok)
        {
            // One byte more than the file had: a file that grew since is still
            // read only up to one byte past the limit, and then refused.
            juce::MemoryBlock buffer ((size_t) info.st_size + 1);
            size_t filled = 0;

            for (;;)
            {
                if (filled == buffer.getSize())
                {
                    if (filled > PresetManager::maxPresetFileSize)
                    {
                        ok = false;
                        break;
                    }

                    buffer.setSize (std::min (filled * 2, PresetManager::maxPresetFileSize + 1));
                }

                const auto count = ::read (fd, static_cast<char*> (buffer.getData()) + filled, buffer.getSize() - filled);

                if (count < 0)
                {
                    if (errno == EINTR)
                        continue;

                    ok = false;
                    break;
                }

                if (count == 0)
                    break;

                filled += (size_t) count;
            }

            if (ok)
            {
                buffer.setSize (filled);
                bytes.swapWith (buffer);
            }
        }

        ::close (fd);
        return ok;
    }

    //==============================================================================
    // Files of one folder that this process read and found needing no
    // rewrite for their position and name, with what each file was then. A
    // file that changed in any way (content, permissions, owner, links, or
    // replaced by another) changes its change time, which nobody but the
    // kernel sets. Guarded by the process lock; holds one listing's worth.
    struct FileIdentity
    {
        juce::int64 device, inode, size, modifiedNs, changedNs;
        int position;

        static FileIdentity of (const struct stat& info, int position) noexcept
        {
            return { (juce::int64) info.st_dev, (juce::int64) info.st_ino, (juce::int64) info.st_size,
                     nanoseconds (info.st_mtim), nanoseconds (info.st_ctim), position };
        }

        bool operator== (const FileIdentity& other) const noexcept
        {
            return device == other.device && inode == other.inode && size == other.size
                && modifiedNs == other.modifiedNs && changedNs == other.changedNs && position == other.position;
        }
    };

    struct SettledFiles
    {
        juce::String folderPath;
        std::unordered_map<std::string, FileIdentity> files;
    };

    SettledFiles& getSettledFiles()
    {
        static SettledFiles settled;
        return settled;
    }

    // True when `file`, at `position` of a listing of `folderPath`, is what it
    // was when it was found needing no rewrite for that position and its
    // name: neither stamp would change a byte of it.
    bool isSettledAt (const SettledFiles& settled, const juce::String& folderPath, const juce::File& file, int position)
    {
        if (settled.folderPath != folderPath)
            return false;

        const auto path = file.getFullPathName();
        const auto known = settled.files.find (path.toStdString());
        struct stat info;

        return known != settled.files.end() && ::stat (path.toRawUTF8(), &info) == 0
            && FileIdentity::of (info, position) == known->second;
    }

    //==============================================================================
    // The preset order, computed without the passes that define it.
    //
    // The passes leave entries of different names in name order. Entries of
    // equal names (a group, members in their listed order) are reordered by
    // the passes this way: an entry of a smaller name never changes the
    // group's order, and in pass p the group's first m_p members rotate left
    // by one, where m_p counts the members with fewer than p entries of a
    // greater name listed before them (B_i for the i-th member). So the first
    // j members rotate in c_j passes, those p with B_j < p <= B_(j+1), and
    // since m_p never falls from pass to pass, the rotations apply for j
    // ascending.
    void orderByNameAsThePassesDo (juce::Array<juce::File>& files)
    {
        const auto count = files.size() - 1;     // entry 0 never moves
        const auto passes = files.size() - 2;

        // The upper-cased code points of each name, once per entry.
        std::vector<std::u32string> keys ((size_t) count);

        for (int i = 0; i < count; ++i)
        {
            const auto name = files.getReference (i + 1).getFileNameWithoutExtension();
            auto& key = keys[(size_t) i];
            key.reserve ((size_t) name.length());

            for (auto p = name.getCharPointer(); ! p.isEmpty();)
                key.push_back ((char32_t) juce::CharacterFunctions::toUpperCase (p.getAndAdvance()));
        }

        std::vector<int> order ((size_t) count);
        std::iota (order.begin(), order.end(), 0);
        std::stable_sort (order.begin(), order.end(), [&keys] (int a, int b) { return keys[(size_t) a] < keys[(size_t) b]; });

        // Rank of each entry's name among the distinct names.
        std::vector<int> rank ((size_t) count);
        int ranks = 0;

        for (size_t k = 0; k < order.size(); ++k)
        {
            if (k > 0 && keys[(size_t) order[k - 1]] != keys[(size_t) order[k]])
                ++ranks;

            rank[(size_t) order[k]] = ranks;
        }

        ++ranks;

        // B for every entry: entries of a greater name listed before it.
        std::vector<int> tree ((size_t) ranks + 1, 0), greaterBefore ((size_t) count);

        for (int i = 0; i < count; ++i)
        {
            int atMost = 0;

            for (int r = rank[(size_t) i] + 1; r > 0; r -= r & -r)
                atMost += tree[(size_t) r];

            greaterBefore[(size_t) i] = i - atMost;

            for (int r = rank[(size_t) i] + 1; r <= ranks; r += r & -r)
                ++tree[(size_t) r];
        }

        juce::Array<juce::File> sorted;
        sorted.ensureStorageAllocated (files.size());
        sorted.add (files.getReference (0));

        for (size_t start = 0; start < order.size();)
        {
            auto end = start + 1;

            while (end < order.size() && rank[(size_t) order[end]] == rank[(size_t) order[start]])
                ++end;

            const auto group = order.begin() + (std::ptrdiff_t) start;
            const auto size = (int) (end - start);

            for (int j = 2; j <= size; ++j)
            {
                const auto from = greaterBefore[(size_t) group[j - 1]];
                const auto to = j < size ? std::min (greaterBefore[(size_t) group[j]], passes) : passes;
                const auto rotations = std::max (0, to - from) % j;

                std::rotate (group, group + rotations, group + j);
            }

            for (auto k = start; k < end; ++k)
                sorted.add (files.getReference (order[k] + 1));

            start = end;
        }

        files.swapWith (sorted);
    }
}

PresetManager::ScopedClockShiftForTests::ScopedClockShiftForTests (juce::int64 shiftNs)
    : previousShiftNs (clockShiftNs.exchange (shiftNs))
{
}

PresetManager::ScopedClockShiftForTests::~ScopedClockShiftForTests()
{
    clockShiftNs.store (previousShiftNs);
}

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

//==============================================================================
juce::Array<juce::File> PresetManager::fillTheFileArray (juce::Array<juce::File> files)
{
    files.addArray (readFolder (nullptr));
    return files;
}

juce::Array<juce::File> PresetManager::readFolder (juce::Array<std::pair<juce::String, bool>>* links) const
{
    // Anyone may name a file in this folder: JUCE's string handling must never
    // see a name that is not valid UTF-8, so the folder is read here, name by
    // name, and such a name is left out before any String is made of it. The
    // extension counts in any case (JUCE's wildcards would match it exactly).
    juce::Array<juce::File> found;
    auto folderPath = presetFolder.getFullPathName();

    if (! folderPath.endsWithChar ('/'))
        folderPath << '/';

    if (auto* folder = ::opendir (folderPath.toRawUTF8()))
    {
        while (const auto* entry = ::readdir (folder))
        {
            const auto* name = entry->d_name;
            const auto length = std::strlen (name);

            if (! Utf8::isValid (name, length))
                continue;

            const auto fileName = juce::String::fromUTF8 (name, (int) length);

            if (! fileName.endsWithIgnoreCase (fileExtension))
                continue;

            // Only a regular file, after following a link, is a preset: a FIFO,
            // a socket or a device would block or never end when read.
            struct stat info;
            const auto isPreset = ::fstatat (::dirfd (folder), name, &info, 0) == 0 && S_ISREG (info.st_mode);

            if (links != nullptr)
            {
                struct stat own;
                const auto isLink = entry->d_type == DT_LNK
                                 || (entry->d_type == DT_UNKNOWN
                                     && ::fstatat (::dirfd (folder), name, &own, AT_SYMLINK_NOFOLLOW) == 0
                                     && S_ISLNK (own.st_mode));

                if (isLink)
                    links->add ({ folderPath + fileName, isPreset });
            }

            // The whole path, not getChildFile: that one reads a leading "~"
            // as a home folder.
            if (isPreset)
                found.add (juce::File (folderPath + fileName));
        }

        ::closedir (folder);
    }

    // The directory's own order differs between machines; code-point order of
    // the names makes the listing, and so entry 0 without a "Default", stable.
    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compare (b.getFileName()) < 0; });

    return found;
}

PresetManager::FolderIdentity PresetManager::FolderIdentity::of (const struct stat& info) noexcept
{
    return { (juce::int64) info.st_dev, (juce::int64) info.st_ino, nanoseconds (info.st_mtim), nanoseconds (info.st_ctim) };
}

bool PresetManager::FolderIdentity::operator== (const FolderIdentity& other) const noexcept
{
    return device == other.device && inode == other.inode && modifiedNs == other.modifiedNs
        && changedNs == other.changedNs;
}

bool PresetManager::isListingCurrent() const
{
    if (! lastListing.valid || lastListing.folderPath != presetFolder.getFullPathName())
        return false;

    struct stat info;

    // A folder that vanished or was replaced is a change.
    if (::stat (lastListing.folderPath.toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return false;

    if (! (FolderIdentity::of (info) == lastListing.folder))
        return false;

    for (const auto& [path, wasPreset] : lastListing.links)
        if ((::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode)) != wasPreset)
            return false;

    return true;
}

juce::Array<juce::File> PresetManager::listPresets()
{
    if (isListingCurrent())
        return lastListing.files;

    lastListing = {};

    PlainListing listing;
    listing.folderPath = presetFolder.getFullPathName();

    // The folder is looked at before it is read: a change while it is read
    // then shows in its times.
    const auto began = nowNs();
    struct stat info;
    const auto folderSeen = ::stat (listing.folderPath.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);

    auto files = readFolder (&listing.links);
    files = pushTheDefaultToTop (files);
    files = sortThePresetsAlphabetically (files);

    if (folderSeen && wasQuietBefore (info, began))
    {
        listing.valid = true;
        listing.folder = FolderIdentity::of (info);
        listing.files = files;
        lastListing = std::move (listing);
    }

    return files;
}

juce::Array<juce::File> PresetManager::pushTheDefaultToTop (juce::Array<juce::File> files)
{
    const auto defaultName = "Default" + fileExtension;

    for (int i = 0; i < files.size(); ++i)
    {
        if (StateBlock::equalsIgnoringCase (files.getReference (i).getFileName(), defaultName))
        {
            files.swap (0, i);
            break;
        }
    }

    return files;
}

juce::Array<juce::File> PresetManager::sortThePresetsAlphabetically (juce::Array<juce::File> files)
{
    // Entry 0 is never compared, and equal names end where the passes of
    // neighbour swaps put them: stored lists and "pIndex" values depend on
    // exactly that order.
    if (files.size() >= 3)
        orderByNameAsThePassesDo (files);

    return files;
}

template <typename Stamp>
void PresetManager::rewritePresetFiles (const juce::Array<juce::File>& files, bool stampsBoth, Stamp&& stamp)
{
    if (files.isEmpty())
        return;

    const ScopedFolderLock lock (presetFolder);

    // Another process is stamping the same folder, or it cannot be locked:
    // leave the files to the holder.
    if (! lock.holdsLockFile())
        return;

    // Only a pass of both stamps can find a file settled for both; the others
    // use what it found.
    auto& settled = getSettledFiles();
    SettledFiles nowSettled { presetFolder.getFullPathName(), {} };

    for (int i = 0; i < files.size(); ++i)
    {
        const auto& file = files.getReference (i);
        auto key = file.getFullPathName().toStdString();

        // Unchanged since it was found stamped for this place: neither stamp
        // would change a byte of it.
        if (isSettledAt (settled, nowSettled.folderPath, file, i))
        {
            if (stampsBoth)
                nowSettled.files.emplace (key, settled.files.at (key));

            continue;
        }

        // A file this process may not write is neither stamped nor replaced.
        if (! isWritable (file) || ! isWritable (file.getParentDirectory()))
            continue;

        const auto readBegan = nowNs();
        juce::MemoryBlock oldBytes;
        struct stat info;

        if (! readWholeFile (file, oldBytes, info))
            continue;

        auto xml = getXmlFromBinary (oldBytes.getData(), (int) oldBytes.getSize());

        if (xml == nullptr)
            continue;   // not a state block: never modified

        if (StateBlock::equalsIgnoringCase (xml->getTagName(), rootTag))
            stamp (*xml, i, file);

        juce::MemoryBlock newBytes;
        StateBlock::writeXml (*xml, newBytes, magicNumber);

        if (newBytes != oldBytes)
            writePresetFile (file, newBytes);
        else if (stampsBoth && wasQuietBefore (info, readBegan))
            nowSettled.files.emplace (std::move (key), FileIdentity::of (info, i));
    }

    if (stampsBoth)
        settled = std::move (nowSettled);
}

juce::Array<juce::File> PresetManager::parseAndChangeTheIndexNumOFPresets (juce::Array<juce::File> files)
{
    rewritePresetFiles (files, false, [this] (juce::XmlElement& root, int position, const juce::File&)
                        { stampPosition (root, position); });

    return files;
}

juce::Array<juce::File> PresetManager::setPresetNames (juce::Array<juce::File> files)
{
    rewritePresetFiles (files, false, [this] (juce::XmlElement& root, int, const juce::File& file)
                        { stampName (root, file); });

    return files;
}

juce::Array<juce::File> PresetManager::stampPositionsAndNames (juce::Array<juce::File> files)
{
    rewritePresetFiles (files, true, [this] (juce::XmlElement& root, int position, const juce::File& file)
    {
        stampPosition (root, position);

        // Where the two stamps run one after the other, a file that the first
        // one made too large is not read by the second.
        juce::MemoryBlock afterFirst;
        StateBlock::writeXml (root, afterFirst, magicNumber);

        if (afterFirst.getSize() <= maxPresetFileSize)
            stampName (root, file);
    });

    return files;
}

void PresetManager::stampPosition (juce::XmlElement& root, int position)
{
    for (auto* child : root.getChildIterator())
        if (StateBlock::equalsIgnoringCase (child->getTagName(), "PARAM")
            && StateBlock::equalsIgnoringCase (child->getStringAttribute ("id"), "pIndex"))
            child->setAttribute ("value", (double) (float) position);
}

void PresetManager::stampName (juce::XmlElement& root, const juce::File& file) const
{
    juce::Array<juce::XmlElement*> oldNames;

    for (auto* child : root.getChildIterator())
        if (StateBlock::equalsIgnoringCase (child->getTagName(), "PRESETNAME"))
            oldNames.add (child);

    for (auto* child : oldNames)
        root.removeChildElement (child, true);

    root.createNewChildElement ("PRESETNAME")
        ->setAttribute ("id", file.getFileName().dropLastCharacters (fileExtension.length()));
}

std::unique_ptr<juce::XmlElement> PresetManager::getXmlFromBinary (const void* data, int sizeInBytes) const
{
    return StateBlock::readXml (data, sizeInBytes, magicNumber);
}

juce::Array<float> PresetManager::loadQValuesFromPreset (juce::Array<juce::File> files, int index)
{
    if (! juce::isPositiveAndBelow (index, files.size()))
        return qValues;

    juce::MemoryBlock bytes;

    if (! readPresetFile (files.getReference (index), bytes))
        return qValues;

    return loadQValuesFromBytes (bytes);
}

juce::Array<float> PresetManager::loadQValuesFromBytes (const juce::MemoryBlock& bytes)
{
    if (bytes.getSize() > maxPresetFileSize)
        return qValues;

    // The processor's own reader: the fixed magic number, whatever the field holds.
    const auto xml = StateBlock::readXml (bytes.getData(), (int) bytes.getSize());

    if (xml == nullptr || ! StateBlock::equalsIgnoringCase (xml->getTagName(), rootTag))
        return qValues;

    return takeQValuesFrom (*xml).value_or (qValues);
}

std::optional<juce::Array<float>> PresetManager::takeQValuesFrom (const juce::XmlElement& root)
{
    bool found = false;

    for (int k = 0; k < 14; ++k)
    {
        const auto tag = "QVALUES" + juce::String (k);

        for (auto* child : root.getChildIterator())
        {
            if (! StateBlock::equalsIgnoringCase (child->getTagName(), tag))
                continue;

            // Each value plays at its own position, whichever positions the
            // block leaves out before it: those no read has given yet take
            // qValuesForGaps, so that nothing slides into another's place.
            while (qValues.size() < k)
                qValues.add (juce::isPositiveAndBelow (qValues.size(), qValuesForGaps.size())
                                 ? qValuesForGaps.getUnchecked (qValues.size()) : 0.0f);

            const auto text = child->getStringAttribute ("value").trim();
            qValues.set (k, LeadingNumber::read (text.toRawUTF8(), text.getNumBytesAsUTF8()));
            found = true;
        }
    }

    if (! found)
        return std::nullopt;

    return qValues;
}

bool PresetManager::readPresetFile (const juce::File& file, juce::MemoryBlock& bytes)
{
    struct stat info;
    return readWholeFile (file, bytes, info);
}

//==============================================================================
juce::CriticalSection& PresetManager::getProcessLock()
{
    static juce::CriticalSection lock;
    return lock;
}

PresetManager::ScopedFolderLock::ScopedFolderLock (const juce::File& folderToLock)
    : processLock (getProcessLock()), folder (folderToLock)
{
    if (findHeldFolder (folder) >= 0)
        return;

    lockFileHandle = openLockFile (folder);

    if (lockFileHandle >= 0 && ! lockWithTimeout (lockFileHandle))
    {
        ::close (lockFileHandle);
        lockFileHandle = -1;
    }

    isOutermostForFolder = true;
    getHeldFolders().add ({ folder, lockFileHandle });
}

PresetManager::ScopedFolderLock::~ScopedFolderLock()
{
    if (! isOutermostForFolder)
        return;

    const auto index = findHeldFolder (folder);

    if (index >= 0)
        getHeldFolders().remove (index);

    if (lockFileHandle >= 0)
    {
        ::flock (lockFileHandle, LOCK_UN);
        ::close (lockFileHandle);
    }
}

bool PresetManager::ScopedFolderLock::holdsLockFile() const noexcept
{
    const auto index = findHeldFolder (folder);
    return index >= 0 && getHeldFolders().getReference (index).lockFileHandle >= 0;
}

//==============================================================================
bool PresetManager::isWritable (const juce::File& fileOrFolder)
{
    struct stat info;

    if (::stat (fileOrFolder.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;

    return ::access (fileOrFolder.getFullPathName().toRawUTF8(), W_OK) == 0;
}

bool PresetManager::writePresetFile (const juce::File& file, const juce::MemoryBlock& data)
{
    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory())
        return false;

    // Nested inside the caller's lock this costs nothing; without it, the
    // file is not written behind the back of a process that holds the folder.
    const ScopedFolderLock lock (folder);

    if (! lock.holdsLockFile())
        return false;

    // Hidden and ending in ".tmp": no instance lists it as a preset.
    auto pattern = folder.getChildFile (".KerrowQam-XXXXXX.tmp").getFullPathName();
    juce::HeapBlock<char> tempPath ((size_t) pattern.getNumBytesAsUTF8() + 1, true);
    std::memcpy (tempPath.get(), pattern.toRawUTF8(), (size_t) pattern.getNumBytesAsUTF8());

    const auto fd = ::mkstemps (tempPath.get(), 4);

    if (fd < 0)
        return false;

    // The new file takes the place of the old one for every user: keep its
    // permissions (and, when we may, its owner). A new file gets what the
    // creation mask allows.
    struct stat info;
    const auto targetPath = file.getFullPathName();
    const auto exists = ::stat (targetPath.toRawUTF8(), &info) == 0;

    if (exists && ::geteuid() == 0)
        (void) ::fchown (fd, info.st_uid, info.st_gid);

    const auto mode = exists ? (mode_t) (info.st_mode & 07777) : (mode_t) (0666 & ~currentUmask());

    bool ok = ::fchmod (fd, mode) == 0
           && writeAll (fd, data.getData(), data.getSize())
           && ::fsync (fd) == 0;

    ok = (::close (fd) == 0) && ok;

    if (ok)
        ok = ::rename (tempPath.get(), targetPath.toRawUTF8()) == 0;

    if (! ok)
    {
        ::unlink (tempPath.get());
        return false;
    }

    // Make the rename itself durable; a failure here changes nothing already done.
    const auto folderHandle = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folderHandle >= 0)
    {
        (void) ::fsync (folderHandle);
        ::close (folderHandle);
    }

    return true;
}
