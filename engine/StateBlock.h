#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace StateBlock
{
    constexpr int magicNumber = 0x21324356;

    // Reads the XML document of a state block: at least nine bytes, the magic
    // number, a positive length L, then at most L bytes of text up to the first
    // zero byte. Anything else gives nothing. Never reads past `sizeInBytes`.
    // The text must be strict UTF-8 and a document that XmlScanner accepts
    // (its root closed, nested at most 64 deep) before JUCE's parser sees it;
    // every check takes time in proportion to the text's length.
    std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes, int magic = magicNumber);

    // Writes `xml` as a state block: magic, length, single-line text, zero byte.
    void writeXml (const juce::XmlElement& xml, juce::MemoryBlock& destData, int magic = magicNumber);

    // A stored parameter value as every reader takes it (the restore, the
    // morph): its text read as a decimal number (JUCE's reading, 0 when there
    // is none), or nothing when that is not a finite single-precision value.
    // "nan", "-inf" and 1e39 thus count as absent, never as a number that a
    // control or a parameter could be handed.
    std::optional<float> finiteValue (const juce::var& stored);

    // Tag comparison that ignores case, code point by code point.
    bool equalsIgnoringCase (const juce::String& a, const juce::String& b);

    // Ordering that ignores case: upper-cased code points compared one by one,
    // a text that ends first comes first. Negative when `a` comes before `b`,
    // zero when they are equal ignoring case, positive otherwise. No natural
    // ordering of numbers ("Preset 10" before "Preset 2"), and characters
    // between the upper- and lower-case letters follow the letters ("ab"
    // before "a_b").
    int compareIgnoringCase (const juce::String& a, const juce::String& b);
}
