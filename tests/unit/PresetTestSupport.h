#pragma once

#include "PresetManager.h"
#include "StateBlock.h"
#include "TestSupport.h"
#include "Utf8.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Small helpers for the preset tests: building preset files, reading them back.
namespace presettest
{
    inline juce::MemoryBlock blockFromXml (const juce::String& xmlText)
    {
        juce::MemoryBlock block;

        if (auto xml = juce::parseXML (xmlText))
            StateBlock::writeXml (*xml, block);

        return block;
    }

    // A preset tree with the given "pIndex" and any further children.
    inline juce::String presetXml (const juce::String& pIndex, const juce::String& extraChildren = {},
                                   const juce::String& rootTag = "KerrowQam")
    {
        return "<" + rootTag + "><PARAM id=\"wetdry\" value=\"0.25\"/><PARAM id=\"pIndex\" value=\"" + pIndex + "\"/>"
               + extraChildren + "</" + rootTag + ">";
    }

    inline void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        out.write (bytes.getData(), bytes.getSize());
        out.flush();
    }

    inline juce::File writePreset (const juce::File& folder, const juce::String& fileName, const juce::String& xmlText)
    {
        const auto file = folder.getChildFile (fileName);
        writeBytes (file, blockFromXml (xmlText));
        return file;
    }

    inline juce::MemoryBlock readBytes (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    inline std::unique_ptr<juce::XmlElement> readPreset (const juce::File& file)
    {
        const auto bytes = readBytes (file);
        return StateBlock::readXml (bytes.getData(), (int) bytes.getSize());
    }

    // The "value" text of the first "PARAM" child whose id is `id`.
    inline juce::String paramText (const juce::XmlElement& root, const juce::String& id)
    {
        for (auto* child : root.getChildIterator())
            if (child->hasTagName ("PARAM") && child->getStringAttribute ("id") == id)
                return child->getStringAttribute ("value");

        return "<none>";
    }

    inline juce::StringArray presetNames (const juce::XmlElement& root)
    {
        juce::StringArray names;

        for (auto* child : root.getChildIterator())
            if (child->getTagName().equalsIgnoreCase ("PRESETNAME"))
                names.add (child->getStringAttribute ("id"));

        return names;
    }

    inline const juce::XmlElement* lastChild (const juce::XmlElement& root)
    {
        const auto count = root.getNumChildElements();
        return count > 0 ? root.getChildElement (count - 1) : nullptr;
    }

    inline juce::StringArray fileNames (const juce::Array<juce::File>& files)
    {
        juce::StringArray names;

        for (const auto& file : files)
            names.add (file.getFileName());

        return names;
    }

    // Records what happens to the entries of one folder from its construction
    // on, as the kernel reports it while it happens: unlike inode numbers
    // (which a file replaced twice can get back) or times (which two writes in
    // one clock tick share), an event is never missed or merged away.
    class FolderWatch
    {
    public:
        explicit FolderWatch (const juce::File& folder)
            : handle (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
        {
            if (handle >= 0)
                watching = ::inotify_add_watch (handle, folder.getFullPathName().toRawUTF8(),
                                                IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM
                                                    | IN_MOVED_TO | IN_DELETE | IN_OPEN | IN_CLOSE_NOWRITE) >= 0;
        }

        ~FolderWatch()
        {
            if (handle >= 0)
                ::close (handle);
        }

        bool isWatching() const    { return watching; }

        // Names whose entry was created, written, replaced, renamed, deleted or
        // had its attributes changed; the lock file does not count.
        juce::StringArray changedNames()
        {
            collect();
            juce::StringArray names;

            for (const auto& [mask, name] : events)
                if ((mask & ~(uint32_t) (IN_OPEN | IN_CLOSE_NOWRITE | IN_ISDIR)) != 0 && name != PresetManager::lockFileName)
                    names.addIfNotAlreadyThere (name);

            return names;
        }

        // Every kind of event that `name` had (IN_MOVED_TO, IN_MODIFY, ...).
        uint32_t eventsOf (const juce::String& name)
        {
            collect();
            uint32_t all = 0;

            for (const auto& [mask, eventName] : events)
                if (eventName == name)
                    all |= mask;

            return all;
        }

        int timesOpened (const juce::String& name)    { return times (name, IN_OPEN); }

        // How many events of a kind (IN_OPEN, IN_MOVED_TO, ...) `name` had; the
        // folder itself goes by the empty name. The kernel merges an event
        // into an identical one just before it, so opens count only because
        // each read also closes the file (IN_CLOSE_NOWRITE is watched).
        int times (const juce::String& name, uint32_t kind)
        {
            collect();
            int count = 0;

            for (const auto& [mask, eventName] : events)
                if ((mask & kind) != 0 && eventName == name)
                    ++count;

            return count;
        }

        // Starts the record afresh.
        void forget()
        {
            collect();
            events.clear();
        }

    private:
        void collect()
        {
            alignas (inotify_event) char buffer[16384];

            for (;;)
            {
                const auto count = ::read (handle, buffer, sizeof (buffer));

                if (count <= 0)
                    return;

                for (ssize_t at = 0; at < count;)
                {
                    const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
                    const auto length = ::strnlen (event->name, event->len);
                    const auto name = Utf8::isValid (event->name, length) ? juce::String::fromUTF8 (event->name, (int) length)
                                                                           : juce::String ("<not UTF-8>");
                    events.push_back ({ event->mask, name });
                    at += (ssize_t) (sizeof (inotify_event) + event->len);
                }
            }
        }

        const int handle;
        bool watching = false;
        std::vector<std::pair<uint32_t, juce::String>> events;
    };

    // Another process that holds the folder's lock file until release() or
    // destruction. The constructor returns once the lock is held, told so by
    // the child through a pipe, so nothing here waits for a guessed time.
    class LockHolderProcess
    {
    public:
        explicit LockHolderProcess (const juce::File& lockFile)
        {
            const auto path = lockFile.getFullPathName().toStdString();
            int ready[2], release[2];

            if (::pipe2 (ready, O_CLOEXEC) != 0)
                return;

            if (::pipe2 (release, O_CLOEXEC) != 0)
            {
                ::close (ready[0]);
                ::close (ready[1]);
                return;
            }

            child = ::fork();

            if (child == 0)
            {
                // Only system calls from here on: the parent may run threads.
                ::close (ready[0]);
                ::close (release[1]);
                const auto fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
                const char locked = (fd >= 0 && ::flock (fd, LOCK_EX) == 0) ? 1 : 0;
                (void) ! ::write (ready[1], &locked, 1);

                // Until the parent closes its end (or dies).
                for (char c;;)
                {
                    const auto count = ::read (release[0], &c, 1);

                    if (count == 0 || (count < 0 && errno != EINTR))
                        break;
                }

                ::_exit (0);
            }

            ::close (ready[1]);
            ::close (release[0]);
            releaseHandle = release[1];

            char locked = 0;
            ssize_t count;

            do
                count = ::read (ready[0], &locked, 1);
            while (count < 0 && errno == EINTR);

            ::close (ready[0]);
            held = child > 0 && count == 1 && locked == 1;
        }

        ~LockHolderProcess()    { release(); }

        bool holds() const      { return held; }

        // Returns once the child has gone, and with it the lock.
        void release()
        {
            if (releaseHandle >= 0)
                ::close (releaseHandle);

            releaseHandle = -1;

            if (child > 0)
                while (::waitpid (child, nullptr, 0) < 0 && errno == EINTR) {}

            child = -1;
            held = false;
        }

    private:
        pid_t child = -1;
        int releaseHandle = -1;
        bool held = false;

        JUCE_DECLARE_NON_COPYABLE (LockHolderProcess)
    };

    // Files whose names JUCE must never see (not valid UTF-8), made, read and
    // removed with POSIX calls alone. They are gone when this goes, before a
    // temporary folder is deleted with JUCE's recursive delete, which would
    // read their names.
    class RawNamedFiles
    {
    public:
        explicit RawNamedFiles (const juce::File& folderToUse)
            : folder (folderToUse.getFullPathName().toStdString() + "/") {}

        ~RawNamedFiles()
        {
            for (const auto& name : names)
                ::unlink ((folder + name).c_str());
        }

        bool create (const std::string& name, const juce::MemoryBlock& bytes)
        {
            names.push_back (name);
            const auto handle = ::open ((folder + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);

            if (handle < 0)
                return false;

            const auto written = ::write (handle, bytes.getData(), bytes.getSize());
            return ::close (handle) == 0 && written == (ssize_t) bytes.getSize();
        }

        juce::MemoryBlock read (const std::string& name) const
        {
            juce::MemoryBlock bytes;
            const auto handle = ::open ((folder + name).c_str(), O_RDONLY | O_CLOEXEC);

            if (handle < 0)
                return bytes;

            char buffer[4096];

            for (ssize_t count; (count = ::read (handle, buffer, sizeof (buffer))) > 0;)
                bytes.append (buffer, (size_t) count);

            ::close (handle);
            return bytes;
        }

    private:
        const std::string folder;
        std::vector<std::string> names;
    };

    // A state block followed by padding, `totalSize` bytes in all.
    inline juce::MemoryBlock paddedBlock (const juce::String& xmlText, size_t totalSize)
    {
        auto bytes = blockFromXml (xmlText);
        const auto blockSize = bytes.getSize();
        bytes.setSize (totalSize, true);
        std::memset (static_cast<char*> (bytes.getData()) + blockSize, ' ', totalSize - blockSize);
        return bytes;
    }

    // Everything in a folder, hidden files included, by name.
    inline juce::StringArray folderContents (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        names.sort (false);
        return names;
    }

    inline juce::String text (const juce::StringArray& names)    { return names.joinIntoString ("|"); }
}
