#include "StateBlock.h"

namespace StateBlock
{

namespace
{
    // JUCE's parser takes a text that stops inside the root's start or end tag
    // for a whole document, so a block cut short would restore as a different
    // (often empty) tree. The root element must be closed: a start tag ending
    // in "/>", or its end tag. Whatever follows it is ignored, as the parser does.
    bool isRootElementComplete (const juce::String& document, const juce::String& tagName)
    {
        const auto length = document.length();
        auto i = document.indexOfChar ('<');

        while (i >= 0)
        {
            if (document.substring (i, i + 2) == "<?" || document.substring (i, i + 2) == "<!")
            {
                // The declaration, a comment or a document type: skip it whole.
                const juce::String terminator = document.substring (i, i + 2) == "<?" ? "?>"
                                              : (document.substring (i, i + 4) == "<!--" ? "-->" : ">");
                const auto end = document.indexOf (i + 2, terminator);

                if (end < 0)
                    return false;

                i = document.indexOf (end + terminator.length(), "<");
                continue;
            }

            // The root's start tag: find its '>' outside quoted values.
            juce::juce_wchar quote = 0, previous = 0;
            int j = i + 1;

            for (; j < length; ++j)
            {
                const auto c = document[j];

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    break;
                }

                previous = c;
            }

            if (j >= length)
                return false;

            if (previous == '/')
                return true;

            const auto closing = document.lastIndexOf ("</" + tagName);

            return closing > j
                && document.substring (closing + tagName.length() + 2).trimStart().startsWithChar ('>');
        }

        return false;
    }
}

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

    if (textLength == 0)
        return {};

    // The UTF-8 decoder can look a few bytes ahead when the text ends inside a
    // multi-byte sequence: decode a zero-padded copy, never the caller's bytes.
    juce::HeapBlock<char> copy ((size_t) textLength + 8, true);
    std::memcpy (copy.get(), text, (size_t) textLength);

    // JUCE's XML reader steps over a multi-byte sequence by its lead byte and
    // would walk past the end of a text cut inside one: text that is not valid
    // UTF-8 is no XML document anyway.
    if (! juce::CharPointer_UTF8::isValidString (copy.get(), textLength))
        return {};

    const auto document = juce::String::fromUTF8 (copy.get(), textLength);
    auto xml = juce::parseXML (document);

    if (xml == nullptr || ! isRootElementComplete (document, xml->getTagName()))
        return {};

    return xml;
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
