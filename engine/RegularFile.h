#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

namespace RegularFile
{
    // Whether a name stands for a regular file, after following links. The
    // shared documents folder is writable by every user, so any name in it may
    // be a FIFO, a device or a folder; opening those can block or have effects
    // of their own, so a reader or an opener looks with this first.
    inline bool exists (const juce::File& file)
    {
        struct stat info;
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }
}
