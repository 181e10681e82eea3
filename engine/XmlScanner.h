#pragma once

#include <cstddef>

// JUCE's XML parser cannot be trusted with bytes from outside: it loops
// forever on a processing instruction followed by text inside an element,
// reads past the end of its text on a character reference cut short,
// recurses once per nesting level until the stack runs out, and takes a text
// that stops inside the root's start or end tag for a whole document. This
// scanner looks at the text first, in one pass over its bytes, and lets
// through only documents that the parser reads safely and completely.
namespace XmlScanner
{
    // Our documents are two levels deep; the rest is headroom.
    constexpr int maximumDepth = 64;

    // Elements and attributes together. Ours hold fewer than 150. JUCE pools
    // every name it reads in one sorted array, so a document of many distinct
    // names takes time that grows with their square (1.5 MB of them took
    // 3.6 s to restore, and a host state can be of any size).
    constexpr int maximumNames = 10000;

    // True when `text` (its first `size` bytes, up to the first zero byte
    // among them, where the parser's text would end) is a document that may
    // be handed to JUCE's parser. What it accepts:
    // - before the root: whitespace, comments and at most one XML declaration;
    // - elements whose names and attribute names are made of ASCII letters,
    //   digits and "_-:.", nested at most `maximumDepth` deep, each closed by
    //   "/>" or by an end tag that names it, with `maximumNames` elements and
    //   attributes at most;
    // - attribute values in double or single quotes, holding the five
    //   predefined entity references (in any case, as JUCE reads them) and
    //   decimal or hexadecimal character references to a Unicode scalar
    //   value, each ended by ';' within the digit counts JUCE reads (12
    //   decimal, 8 hexadecimal);
    // - between elements: whitespace and comments;
    // - anything at all after the root's end, which the parser never reads.
    // Everything else is refused, among it: processing instructions other than
    // the declaration, document types, other entity references, text and
    // CDATA inside elements (JUCE's single-line writer crashes on the text
    // elements they make), unterminated tags, values, comments and
    // references, and a root that is not closed.
    bool isAcceptable (const char* text, size_t size) noexcept;
}
