#include "PresetManager.h"
#include "LeadingNumber.h"
#include "RegularFile.h"
#include "StateBlock.h"
#include "Utf8.h"

#include <algorithm>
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

            if (::fstatat (::dirfd (folder), name, &info, 0) != 0 || ! S_ISREG (info.st_mode))
                continue;

            // The whole path, not getChildFile: that one reads a leading "~"
            // as a home folder.
            found.add (juce::File (folderPath + fileName));
        }

        ::closedir (folder);
    }

    // The directory's own order differs between machines; code-point order of
    // the names makes the listing, and so entry 0 without a "Default", stable.
    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compare (b.getFileName()) < 0; });

    files.addArray (found);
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
    const auto n = files.size();

    if (n < 3)
        return files;

    // Entry 0 is never compared, and equal names swap every time they meet:
    // stored lists and "pIndex" values depend on exactly these passes.
    for (int pass = 0; pass < n - 2; ++pass)
        for (int j = 2; j < n; ++j)
            if (StateBlock::compareIgnoringCase (files.getReference (j - 1).getFileNameWithoutExtension(),
                                                 files.getReference (j).getFileNameWithoutExtension()) >= 0)
                files.swap (j - 1, j);

    return files;
}

template <typename Stamp>
void PresetManager::rewritePresetFiles (const juce::Array<juce::File>& files, Stamp&& stamp)
{
    if (files.isEmpty())
        return;

    const ScopedFolderLock lock (presetFolder);

    // Another process is stamping the same folder, or it cannot be locked:
    // leave the files to the holder.
    if (! lock.holdsLockFile())
        return;

    for (int i = 0; i < files.size(); ++i)
    {
        const auto& file = files.getReference (i);

        // A file this process may not write is neither stamped nor replaced.
        if (! isWritable (file) || ! isWritable (file.getParentDirectory()))
            continue;

        juce::MemoryBlock oldBytes;

        if (! readPresetFile (file, oldBytes))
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
    }
}

juce::Array<juce::File> PresetManager::parseAndChangeTheIndexNumOFPresets (juce::Array<juce::File> files)
{
    rewritePresetFiles (files, [] (juce::XmlElement& root, int position, const juce::File&)
    {
        for (auto* child : root.getChildIterator())
            if (StateBlock::equalsIgnoringCase (child->getTagName(), "PARAM")
                && StateBlock::equalsIgnoringCase (child->getStringAttribute ("id"), "pIndex"))
                child->setAttribute ("value", (double) (float) position);
    });

    return files;
}

juce::Array<juce::File> PresetManager::setPresetNames (juce::Array<juce::File> files)
{
    const auto extensionLength = fileExtension.length();

    rewritePresetFiles (files, [extensionLength] (juce::XmlElement& root, int, const juce::File& file)
    {
        juce::Array<juce::XmlElement*> oldNames;

        for (auto* child : root.getChildIterator())
            if (StateBlock::equalsIgnoringCase (child->getTagName(), "PRESETNAME"))
                oldNames.add (child);

        for (auto* child : oldNames)
            root.removeChildElement (child, true);

        root.createNewChildElement ("PRESETNAME")
            ->setAttribute ("id", file.getFileName().dropLastCharacters (extensionLength));
    });

    return files;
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

    for (int k = 0; k < 14; ++k)
    {
        const auto tag = "QVALUES" + juce::String (k);

        for (auto* child : xml->getChildIterator())
        {
            if (! StateBlock::equalsIgnoringCase (child->getTagName(), tag))
                continue;

            const auto text = child->getStringAttribute ("value").trim();
            qValues.set (k, LeadingNumber::read (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        }
    }

    return qValues;
}

bool PresetManager::readPresetFile (const juce::File& file, juce::MemoryBlock& bytes)
{
    bytes.reset();

    const auto path = file.getFullPathName();
    struct stat info;

    // Look before opening: opening a device can have effects of its own.
    if (! RegularFile::exists (file))
        return false;

    const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
        return false;

    // The name may stand for something else by now: what counts is what was opened.
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size >= 0
              && (size_t) info.st_size <= maxPresetFileSize;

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
                if (filled > maxPresetFileSize)
                {
                    ok = false;
                    break;
                }

                buffer.setSize (std::min (filled * 2, maxPresetFileSize + 1));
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
