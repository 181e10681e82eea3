#include "XmlScanner.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace XmlScanner
{

namespace
{
    // Whitespace as JUCE's parser skips it, limited to ASCII: what other
    // characters count depends on the process's locale.
    bool isSpace (char c) noexcept
    {
        return c == ' ' || (c >= '\t' && c <= '\r');
    }

    // The ASCII part of JUCE's identifier characters. Beyond ASCII its answer
    // depends on the locale too, so names stay within ASCII.
    bool isNameChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool isAsciiLetter (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }

    char toLower (char c) noexcept
    {
        return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c;
    }

    int hexValue (char c) noexcept
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    class Scanner
    {
    public:
        explicit Scanner (std::string_view textToScan) noexcept : text (textToScan) {}

        bool scanDocument() noexcept
        {
            if (! skipProlog())
                return false;

            // The root element; whatever follows its end is never parsed.
            return at ('<') && isNameChar (peek (1)) && scanElements();
        }

    private:
        std::string_view text;
        size_t pos = 0;

        struct Name { size_t start, length; };
        Name openElements[maximumDepth] {};
        int depth = 0;
        int names = 0;

        bool atEnd() const noexcept                      { return pos >= text.size(); }
        char peek (size_t offset = 0) const noexcept     { return pos + offset < text.size() ? text[pos + offset] : '\0'; }
        bool at (char c) const noexcept                  { return pos < text.size() && text[pos] == c; }
        bool startsWith (std::string_view s) const noexcept { return text.substr (pos, s.size()) == s; }

        void skipSpaces() noexcept
        {
            while (! atEnd() && isSpace (text[pos]))
                ++pos;
        }

        // Moves past the first `terminator` found from `from` on; false when
        // there is none. The parser searches from the same place.
        bool skipPast (size_t from, std::string_view terminator) noexcept
        {
            const auto found = from <= text.size() ? text.find (terminator, from) : std::string_view::npos;

            if (found == std::string_view::npos)
                return false;

            pos = found + terminator.size();
            return true;
        }

        // Whitespace, comments and one declaration, before the root.
        bool skipProlog() noexcept
        {
            bool seenDeclaration = false;

            for (;;)
            {
                skipSpaces();

                if (startsWith ("<!--"))
                {
                    if (! skipPast (pos + 4, "-->"))
                        return false;
                }
                else if (startsWith ("<?"))
                {
                    const bool isDeclaration = startsWith ("<?xml") && (isSpace (peek (5)) || peek (5) == '?');

                    if (! isDeclaration || seenDeclaration || ! skipPast (pos + 2, "?>"))
                        return false;

                    seenDeclaration = true;
                }
                else
                {
                    return true;
                }
            }
        }

        Name scanName() noexcept
        {
            const auto start = pos;

            while (! atEnd() && isNameChar (text[pos]))
                ++pos;

            return { start, pos - start };
        }

        // A reference after '&', in a value or in text: one of the five
        // predefined entities, or a character reference the parser reads whole.
        bool scanReference() noexcept
        {
            ++pos;

            if (at ('#'))
            {
                ++pos;
                const bool hex = at ('x') || at ('X');
                const int maxDigits = hex ? 8 : 12;
                uint32_t code = 0;
                int digits = 0;

                if (hex)
                    ++pos;

                for (; ! atEnd() && text[pos] != ';'; ++pos, ++digits)
                {
                    const int digit = hex ? hexValue (text[pos]) : (text[pos] >= '0' && text[pos] <= '9' ? text[pos] - '0' : -1);

                    if (digit < 0 || digits >= maxDigits)
                        return false;

                    // Anything above the last code point stays above it.
                    code = code > 0x10ffff ? code : code * (hex ? 16u : 10u) + (uint32_t) digit;
                }

                if (atEnd() || digits == 0)
                    return false;

                ++pos;   // the ';'
                return code >= 1 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
            }

            const auto start = pos;

            while (! atEnd() && isAsciiLetter (text[pos]))
                ++pos;

            if (! at (';'))
                return false;

            const auto name = text.substr (start, pos - start);
            ++pos;

            for (const std::string_view known : { "amp", "quot", "apos", "lt", "gt" })
            {
                if (name.size() != known.size())
                    continue;

                bool same = true;

                for (size_t i = 0; i < name.size(); ++i)
                    same = same && toLower (name[i]) == known[i];

                if (same)
                    return true;
            }

            return false;
        }

        bool scanAttributeValue() noexcept
        {
            const auto quote = text[pos++];

            while (! atEnd())
            {
                const auto c = text[pos];

                if (c == quote)
                {
                    ++pos;
                    return true;
                }

                if (c == '&')
                {
                    if (! scanReference())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }

            return false;
        }

        // From '<' to the end of the start tag. Sets `isEmpty` for "/>".
        bool scanStartTag (Name& name, bool& isEmpty) noexcept
        {
            ++pos;
            name = scanName();

            if (name.length == 0 || ++names > maximumNames)
                return false;

            for (;;)
            {
                skipSpaces();

                if (startsWith ("/>"))
                {
                    pos += 2;
                    isEmpty = true;
                    return true;
                }

                if (at ('>'))
                {
                    ++pos;
                    isEmpty = false;
                    return true;
                }

                if (atEnd() || ! isNameChar (text[pos]) || ++names > maximumNames)
                    return false;

                scanName();
                skipSpaces();

                if (! at ('='))
                    return false;

                ++pos;
                skipSpaces();

                if (! (at ('"') || at ('\'')) || ! scanAttributeValue())
                    return false;
            }
        }

        // From "</": the end tag of the innermost open element, by its exact name.
        bool scanEndTag() noexcept
        {
            pos += 2;
            const auto name = scanName();
            const auto& open = openElements[depth - 1];

            if (text.substr (name.start, name.length) != text.substr (open.start, open.length))
                return false;

            skipSpaces();

            if (! at ('>'))
                return false;

            ++pos;
            --depth;
            return true;
        }

        // The root element and everything inside it, without recursion.
        bool scanElements() noexcept
        {
            for (;;)
            {
                // Here `pos` is at the '<' of a start tag.
                if (depth >= maximumDepth)
                    return false;

                Name name {};
                bool isEmpty = false;

                if (! scanStartTag (name, isEmpty))
                    return false;

                if (isEmpty)
                {
                    if (depth == 0)
                        return true;
                }
                else
                {
                    openElements[depth++] = name;
                }

                // Content up to the next start tag, or up to the root's end:
                // whitespace and comments only. Text, references and CDATA
                // would become text elements, which JUCE's single-line writer
                // cannot write (it follows a text element with line breaks
                // and indentation, and dereferences the format's missing line
                // break), so a preset holding one would crash every listing
                // that stamps it. Our writer never makes them.
                for (;;)
                {
                    if (atEnd())
                        return false;

                    const auto c = text[pos];

                    if (isSpace (c))
                    {
                        ++pos;
                    }
                    else if (c != '<')
                    {
                        return false;
                    }
                    else if (peek (1) == '/')
                    {
                        if (! scanEndTag())
                            return false;

                        if (depth == 0)
                            return true;
                    }
                    else if (startsWith ("<!--"))
                    {
                        if (! skipPast (pos + 4, "-->"))
                            return false;
                    }
                    else if (isNameChar (peek (1)))
                    {
                        break;   // a child's start tag
                    }
                    else
                    {
                        // Processing instructions, document types, a gap after '<'.
                        return false;
                    }
                }
            }
        }
    };
}

bool isAcceptable (const char* text, size_t size) noexcept
{
    if (text == nullptr)
        return false;

    // The parser's text ends at its first zero byte.
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, size)))
        size = (size_t) (zero - text);

    return Scanner (std::string_view (text, size)).scanDocument();
}

}
