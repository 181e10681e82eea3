#pragma once

#include "PresetManager.h"
#include "StateBlock.h"
#include "TestSupport.h"

#include <sys/stat.h>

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

    inline ino_t inodeOf (const juce::File& file)
    {
        struct stat info {};
        ::stat (file.getFullPathName().toRawUTF8(), &info);
        return info.st_ino;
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
