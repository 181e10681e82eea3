// The check that stands before JUCE's XML parser. Only texts the scanner
// accepts are ever handed to the parser here: the refused ones include texts
// on which the parser hangs, overflows its stack or reads out of bounds.

#include "XmlScanner.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Hands over a pointer and a byte count. The vector leaves out the zero that ends a
    // std::string, so a scan that leans on a terminator runs off the allocation instead of
    // stopping by luck. An embedded zero byte counts like any other byte, and an empty text
    // arrives with size 0 and a pointer that may be null.
    bool accepts (const std::string& text)
    {
        // A heap copy of exactly the text's size, so that AddressSanitizer
        // sees any read past its end.
        std::vector<char> copy (text.begin(), text.end());
        return XmlScanner::isAcceptable (copy.data(), copy.size());
    }

    // Wraps the innermost text in depth - 1 elements, so nested (3) puts one L inside two E
    // elements. The depth is right only while the innermost text is itself one level deep. A depth
    // of 1 or less returns that text alone.
    std::string nested (int depth, const std::string& innermost = "<L/>")
    {
        std::string text;

        for (int i = 0; i < depth - 1; ++i)
            text += "<E>";

        text += innermost;

        for (int i = 0; i < depth - 1; ++i)
            text += "</E>";

        return text;
    }

    // One table row. The name goes into the failure message and is the only thing there that tells
    // rows apart. The text is a std::string so that a row can be computed or hold a zero byte; a
    // plain literal would be cut at its first zero when converted.
    struct Case
    {
        const char* name;
        std::string text;
    };

    // Shared by both tables and the cut test. It holds no root element, so on its own it must be
    // refused.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
}

// A row belongs here only if both checks in the loop hold for it: the scanner lets it through and
// the parser returns a document. A text that the parser merely survives is not enough.
TEST (XmlScanner, AcceptsWhatTheStateBlockMayHoldAndTheParserReadsWhole)
{
    // Several rows sit exactly on a limit whose other side is in the refusal table. Decimal
    // 1114111 is 0x10FFFF, the last code point, and 1114112 is refused there. 0xE000 is the first
    // value after the surrogates, and 0xD800 the first surrogate. Twelve decimal or eight
    // hexadecimal digits pass, while thirteen or nine do not. Move both rows of a pair together
    // when a limit changes.
    const Case cases[] {
        { "the block's own form", declaration + " <KerrowQam><PARAM id=\"wetdry\" value=\"0.5\"/><PRESETNAME id=\"Caf&#233;\"/></KerrowQam>" },
        { "no declaration", "<R/>" },
        { "declaration in single quotes", "<?xml version='1.0'?><R/>" },
        { "whitespace and comments around the declaration", " \n<!-- a -->\t<?xml version=\"1.0\"?>\r\n<!-- b --> <R/>" },
        { "a comment holding markup", "<!-- <R> <?pi?> <!DOCTYPE --><R/>" },
        { "both quote kinds", "<R a=\"it's\" b='say \"hi\"'/>" },
        { "spaces around the equals sign", "<R a = \"1\"\n\tb\r=\n'2'/>" },
        { "attributes without a space between", "<R a=\"1\"b=\"2\"/>" },
        { "markup characters in a value", "<R a=\"<>/\" b='>'/>" },
        { "the five entities, in any case", "<R a=\"&amp;&quot;&apos;&lt;&gt;&AMP;&Lt;&QUOT;\"/>" },
        { "character references", "<R a=\"&#233;&#10;&#1;&#x1F3B5;&#X10FFFF;&#xE000;&#1114111;\"/>" },
        { "the longest digit runs the parser reads", "<R a=\"&#000000000065;&#x0000004A;\"/>" },
        { "names with every allowed character", "<r:x-1.a_B a-b.c_1:d=\"v\" _=\"\" 9=\"\"/>" },
        { "whitespace and comments between elements", "<R>\n\t<A/>\r\n <!-- <? & text --> <B>\v\f</B>\n</R>" },
        { "whitespace inside end tags", "<R><A></A \t><B/></R\n>" },
        { "non-ASCII values", "<R a=\"\xc3\xa9\xe2\x82\xac\" b='\xf0\x9f\x8e\xb5'/>" },
        { "anything after a closed root", "<R/>garbage <? <!DOCTYPE x> &bogus; <" },
        { "an unfinished comment after the root", "<R></R> <!-- x" },
        { "elements nested as deep as allowed", nested (XmlScanner::maximumDepth) },
        { "a deep tree closed by its start tag", nested (XmlScanner::maximumDepth, "<L></L>") },
    };

    // EXPECT instead of ASSERT lets the remaining rows run after one fails. The parser gets the
    // text with its explicit byte length, as the scanner does.
    for (const auto& c : cases)
    {
        EXPECT_TRUE (accepts (c.text)) << c.name;

        // Whatever the scanner lets through, the parser reads into a document.
        EXPECT_NE (juce::parseXML (juce::String::fromUTF8 (c.text.data(), (int) c.text.size())), nullptr) << c.name;
    }
}

// These rows go to the scanner alone. Do not add the parser call of the accepting test here,
// because some of the texts would hang or crash the test program.
TEST (XmlScanner, RefusesWhatTheParserMishandlesOrTakesForADocumentWhenItIsNone)
{
    // Two literals are split on purpose. Written in one piece, the empty instruction would contain
    // a trigraph, which older language modes replace with a brace. In the row with whitespace
    // beyond ASCII inside a tag, the letter a after the last hexadecimal escape would be read as
    // one more digit of it. The zero-byte rows append '\0' to a std::string, since a literal would
    // end there. The reference 0xFFFFFFFF has eight digits, so it passes the digit limit and must
    // be caught by its value, even in 32-bit arithmetic.
    const Case cases[] {
        // Nothing that could be a document.
        { "empty", "" },
        { "only whitespace", " \n\t" },
        { "only a declaration", declaration },
        { "only a comment", "<!-- x -->" },
        { "text before the root", "x<R/>" },
        { "a second root-like start", "<<R/>" },

        // Processing instructions: inside an element followed by text the parser loops forever.
        { "instruction inside the root, text after it", "<R><?" "?>/</R>" },
        { "instruction inside the root", "<R><?pi x?><A/></R>" },
        { "instruction after the declaration", declaration + "<?pi?><R/>" },
        { "instruction instead of a declaration", "<?xml-stylesheet href=\"a\"?><R/>" },
        { "two declarations", declaration + declaration + "<R/>" },
        { "instruction inside a start tag", "<R <?x?> a=\"1\"/>" },

        // Document types and other markup declarations.
        { "document type before the root", declaration + "<!DOCTYPE R [<!ENTITY e \"x\">]><R>&e;</R>" },
        { "document type inside the root", "<R><!DOCTYPE x></R>" },
        { "other markup declaration", "<R><!ELEMENT x></R>" },

        // Unterminated constructs.
        { "declaration", "<?xml version=\"1.0\"" },
        { "comment before the root", "<!-- x <R/>" },
        { "start tag name", "<R" },
        { "start tag after an attribute", "<R a=\"1\"" },
        { "empty-element tag", "<R a=\"1\"/" },
        { "attribute name", "<R a" },
        { "attribute without a value", "<R a/>" },
        { "attribute after its equals sign", "<R a=" },
        { "attribute value", "<R a=\"1/>" },
        { "unquoted value", "<R a=1/>" },
        { "root without its end tag", "<R><A/>" },
        { "child without its end tag", "<R><A></R>" },
        { "end tag cut inside its name", "<R><A/></R" },
        { "end tag cut after its name", "<R><A/></R " },
        { "end tag cut after its slash", "<R><A/></" },
        { "comment inside the root", "<R><!-- x</R>" },
        { "CDATA section", "<R><![CDATA[x</R>" },

        // Text elements, which JUCE's single-line writer cannot write back.
        { "text inside the root", "<R>text</R>" },
        { "text after a child", "<R><A/>t</R>" },
        { "text inside a child", "<R><A>t</A></R>" },
        { "a CDATA section", "<R><![CDATA[x]]></R>" },
        { "an empty CDATA section", "<R><![CDATA[]]></R>" },
        { "a reference inside the root", "<R>&amp;</R>" },
        { "a reference to a space inside the root", "<R>&#32;</R>" },
        { "whitespace beyond ASCII inside the root", "<R>\xe3\x80\x80</R>" },
        { "a gap inside the empty-element mark", "<R / >" },

        // References: the parser reads past its text on one cut short.
        { "hexadecimal reference at the end", "<w>&#X" },
        { "hexadecimal reference at the end of a value", "<w a=\"&#X" },
        { "decimal reference at the end", "<R a=\"&#12" },
        { "reference without a number at the end", "<R a=\"&#" },
        { "ampersand at the end", "<R a=\"&" },
        { "entity at the end", "<R a=\"&amp" },
        { "reference not ended by ';'", "<R a=\"&#65 \"/>" },
        { "hexadecimal reference not ended by ';'", "<R a=\"&#x41\"/>" },
        { "reference without digits", "<R a=\"&#;\"/>" },
        { "hexadecimal reference without digits", "<R a=\"&#x;\"/>" },
        { "letters in a decimal reference", "<R a=\"&#1a;\"/>" },
        { "a bad hexadecimal digit", "<R a=\"&#xZ;\"/>" },
        { "more decimal digits than the parser reads", "<R a=\"&#0000000000065;\"/>" },
        { "more hexadecimal digits than the parser reads", "<R a=\"&#x00000004A;\"/>" },
        { "reference to zero", "<R a=\"&#0;\"/>" },
        { "reference to a surrogate", "<R a=\"&#xD800;\"/>" },
        { "reference beyond the last code point", "<R a=\"&#x110000;\"/>" },
        { "decimal reference beyond the last code point", "<R a=\"&#1114112;\"/>" },
        { "reference far beyond the last code point", "<R a=\"&#xFFFFFFFF;\"/>" },
        { "an entity the parser would look up in a document type", "<R a=\"&bogus;\"/>" },
        { "an entity that would become markup", "<R a=\"&<A/>;\"/>" },
        { "a bare ampersand in a value", "<R a=\"a & b\"/>" },

        // Structure.
        { "end tag naming another element", "<R><A></B></R>" },
        { "root closed by another name", "<R><A/></B>" },
        { "end tag differing in case", "<R></r>" },
        { "a gap after '<'", "< R/>" },
        { "a gap after '<' inside", "<R>< A/></R>" },
        { "a name beyond ASCII", "<R\xc3\xa9/>" },
        { "an attribute name beyond ASCII", "<R \xc3\xa9=\"1\"/>" },
        { "whitespace beyond ASCII inside a tag", "<R\xe3\x80\x80" "a=\"1\"/>" },
        { "a comment inside a start tag", "<R <!--x--> a=\"1\"/>" },
        { "elements nested one deeper than allowed", nested (XmlScanner::maximumDepth + 1) },
        { "a zero byte inside the root", std::string ("<R>") + '\0' + "</R>" },
        { "a zero byte inside a comment", std::string ("<R><!--") + '\0' + "--></R>" },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (accepts (c.text)) << c.name;
}

// The second call claims ten bytes behind a null pointer, so the pointer has to be checked before
// the first read; the length alone cannot decide.
TEST (XmlScanner, ANullTextIsRefused)
{
    EXPECT_FALSE (XmlScanner::isAcceptable (nullptr, 0));
    EXPECT_FALSE (XmlScanner::isAcceptable (nullptr, 10));
}

TEST (XmlScanner, AcceptsOnlyWhatTheParserReadsAcrossEveryCutOfADocument)
{
    // Every prefix of a document with every construct: the scanner accepts
    // exactly those that hold the whole root, and the parser reads each of them.
    const std::string text = declaration + " <!-- c --><R a=\"&amp;&#233;\" b='x'>\n <!--e--><A/><B c=\"1\"></B ></R>tail";
    // Index just past the root's end tag: find gives the position of its '<', and the tag is four
    // bytes long. The text must contain this end tag only once, or the first match would give too
    // early a cut.
    const auto rootEnd = text.find ("</R>") + 4;

    // Runs from the empty prefix to the whole text, both included. The four bytes of "tail" make
    // the last five sizes acceptable: the cut right after the root and one more for each letter.
    for (size_t size = 0; size <= text.size(); ++size)
    {
        const auto prefix = text.substr (0, size);
        // Comparing for equality checks both directions at once: a cut inside the root that is
        // accepted fails, and so does a complete root that is refused.
        EXPECT_EQ (accepts (prefix), size >= rootEnd) << "cut to " << size << " bytes: " << prefix;

        // Asks the scanner again instead of using rootEnd, so that a wrongly accepted prefix also
        // reaches the parser and a refused one never does.
        if (accepts (prefix))
        {
            EXPECT_NE (juce::parseXML (juce::String::fromUTF8 (prefix.data(), (int) prefix.size())), nullptr) << size;
        }
    }
}

TEST (XmlScanner, TakesLargeAndDeepTextsInOnePass)
{
    // Sizes that a scan revisiting earlier bytes would take minutes over.
    const std::string longValue (8 * 1024 * 1024, 'v');
    EXPECT_TRUE (accepts ("<R a=\"" + longValue + "\"/>"));
    // The closing quote is missing, so the scanner has to run through all 8 MiB of the value
    // before it can refuse.
    EXPECT_FALSE (accepts ("<R a=\"" + longValue + "/>"));

    // Elements and attributes up to the bound (the root and 3,333 children
    // with two attributes each), and one more.
    std::string manyChildren = "<R>";

    // Each child uses three names, its element and two attributes, and the root uses one: 1 + 3 *
    // 3333 = 10000. This fills the bound exactly only while maximumNames - 1 divides by 3. With
    // 10001, the division would still give 3333 children, and the extra element below would fit
    // instead of being refused.
    for (int i = 0; i < (XmlScanner::maximumNames - 1) / 3; ++i)
        manyChildren += "<PARAM id=\"x\" value=\"&#49;\"/><!-- --> ";

    EXPECT_TRUE (accepts (manyChildren + "</R>"));
    EXPECT_FALSE (accepts (manyChildren + "<A/></R>"));
    // The number of names is within the bound here; the missing end tag of the root is what makes
    // it unacceptable.
    EXPECT_FALSE (accepts (manyChildren));

    std::string manyAttributes = "<R";

    // The root's own name counts too, so this many attributes give one name more than allowed. The
    // index keeps the attribute names distinct.
    for (int i = 0; i < XmlScanner::maximumNames; ++i)
        manyAttributes += " a" + std::to_string (i) + "=''";

    EXPECT_FALSE (accepts (manyAttributes + "/>"));
    // The values are empty, so the last space is the one before the last attribute. Cutting there
    // drops exactly that attribute and leaves the total at the bound.
    EXPECT_TRUE (accepts (manyAttributes.substr (0, manyAttributes.rfind (' ')) + "/>"));

    // Far too deep, refused without recursion.
    EXPECT_FALSE (accepts (nested (1000000)));
}
