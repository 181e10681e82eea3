#include "StateBlock.h"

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

    if (length <= 0)
        return {};

    const auto available = juce::jmin (sizeInBytes - 8, length);
    const auto* text = reinterpret_cast<const char*> (bytes + 8);
    const auto* end = static_cast<const char*> (std::memchr (text, 0, (size_t) available));
    const auto textLength = end != nullptr ? (int) (end - text) : available;

    // JUCE's parser takes a text that stops inside the root's start or end tag
    // for a whole document. Every well-formed document ends with a '>' (of its
    // root's end tag, or of a comment after it) and at most white space, so a
    // text that doesn't was cut short.
    auto contentLength = textLength;

    while (contentLength > 0 && juce::CharacterFunctions::isWhitespace (text[contentLength - 1]))
        --contentLength;

    if (contentLength == 0 || text[contentLength - 1] != '>')
        return {};

    // The UTF-8 decoder can look a few bytes ahead when the text ends inside a
    // multi-byte sequence: decode a zero-padded copy, never the caller's bytes.
    juce::HeapBlock<char> copy ((size_t) textLength + 8, true);
    std::memcpy (copy.get(), text, (size_t) textLength);

    return juce::parseXML (juce::String::fromUTF8 (copy.get(), textLength));
}

void writeXml (const juce::XmlElement& xml, juce::MemoryBlock& destData, int magic)
{
    {
        juce::MemoryOutputStream out (destData, false);
        out.writeInt (magic);
        out.writeInt (0);
        xml.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }

    const auto textLength = (uint32_t) destData.getSize() - 9;
    auto* header = static_cast<uint8_t*> (destData.getData());
    header[4] = (uint8_t) (textLength & 0xff);
    header[5] = (uint8_t) ((textLength >> 8) & 0xff);
    header[6] = (uint8_t) ((textLength >> 16) & 0xff);
    header[7] = (uint8_t) ((textLength >> 24) & 0xff);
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

            if (u1 != u2)
                return u1 < u2 ? -1 : 1;
        }

        if (c1 == 0)
            return 0;
    }
}

}
