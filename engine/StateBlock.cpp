/*
 * Converts between XML and a binary block with an eight-byte header, and reads and compares the
 * values and names stored in it. Reading checks the header, cuts the text at its first zero byte
 * and validates it before parsing, and each failure returns null. Writing fills in the length
 * last, once the text's size is known.
 */
#include "StateBlock.h"

#include "Utf8.h"
#include "XmlScanner.h"

#include <cmath>

namespace StateBlock
{

std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes, int magic)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const uint8_t*> (data);

    if ((int) juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    // Lengths of 0x80000000 and above turn negative in the cast and are refused here too.
    if (length <= 0)
        return {};

    // A truncated block is still tried: 50 bytes with a stated length of 100 leave 42 to search.
    const auto available = juce::jmin (sizeInBytes - 8, length);
    const auto* text = reinterpret_cast<const char*> (bytes + 8);
    const auto* end = static_cast<const char*> (std::memchr (text, 0, (size_t) available));
    const auto textLength = end != nullptr ? (int) (end - text) : available;

    if (textLength == 0)
        return {};

    // Overlong forms pass JUCE's own UTF-8 check and are then sized wrongly by
    // its String: only strictly valid text becomes one.
    if (! Utf8::isValid (text, (size_t) textLength) || ! XmlScanner::isAcceptable (text, (size_t) textLength))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, textLength));
}

void writeXml (const juce::XmlElement& xml, juce::MemoryBlock& destData, int magic)
{
    {
        // The inner scope matters: the stream's destructor trims the block to the bytes written,
        // and the size is read after it.
        juce::MemoryOutputStream out (destData, false);
        out.writeInt (magic);
        out.writeInt (0);
        xml.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }

    // Leaves out the eight header bytes and the final zero: a block of 109 bytes stores 100.
    const auto textLength = (uint32_t) destData.getSize() - 9;
    auto* header = static_cast<uint8_t*> (destData.getData());
    header[4] = (uint8_t) (textLength & 0xff);
    header[5] = (uint8_t) ((textLength >> 8) & 0xff);
    header[6] = (uint8_t) ((textLength >> 16) & 0xff);
    header[7] = (uint8_t) ((textLength >> 24) & 0xff);
}

std::optional<float> finiteValue (const juce::var& stored)
{
    const auto value = (double) stored;
    const auto narrowed = (float) value;

    // 1e39 passes the first test but is infinite once narrowed, so both are needed.
    if (! std::isfinite (value) || ! std::isfinite (narrowed))
        return std::nullopt;

    return narrowed;
}

bool equalsIgnoringCase (const juce::String& a, const juce::String& b)
{
    auto p = a.getCharPointer();
    auto q = b.getCharPointer();

    for (;;)
    {
        const auto c1 = p.getAndAdvance();
        const auto c2 = q.getAndAdvance();

        if (c1 != c2 && juce::CharacterFunctions::toUpperCase (c1) != juce::CharacterFunctions::toUpperCase (c2))
            return false;

        // Both texts end here together; had only one ended, the test above would have returned.
        if (c1 == 0)
            return true;
    }
}

int compareIgnoringCase (const juce::String& a, const juce::String& b)
{
    auto p = a.getCharPointer();
    auto q = b.getCharPointer();

    for (;;)
    {
        const auto c1 = p.getAndAdvance();
        const auto c2 = q.getAndAdvance();

        if (c1 != c2)
        {
            const auto u1 = juce::CharacterFunctions::toUpperCase (c1);
            const auto u2 = juce::CharacterFunctions::toUpperCase (c2);

            // The terminator's 0 sorts below every character, so "ab" precedes "abc".
            if (u1 != u2)
                return u1 < u2 ? -1 : 1;
        }

        if (c1 == 0)
            return 0;
    }
}

}
