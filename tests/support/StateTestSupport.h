/*
 * Lets a test look up what a host sees of each parameter, read and set parameters by id, build
 * state blocks by hand and take a snapshot of a processor. Snapshots taken before and after a
 * restore compare equal only if it changed nothing recorded in them. A block is a magic word and a
 * length word of four bytes each, the UTF-8 text and a zero byte; the functions that build a block
 * and those that read one all count on this layout. The table of parameters also fixes the order
 * of the values in a snapshot.
 */
#pragma once

// Helpers for the tests of the processor's parameters and its state block.

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace testsupport
{
    // The 27 parameters in the order the host sees them, with everything a
    // host or a stored state can observe about them.
    struct ParameterRow
    {
        // A reference, not a copy: a row is valid only as long as the string it was built from.
        const juce::String& id;
        const char* name;
        const char* label;
        float min, max, interval, skew;
        // For the output gain, 0.50018865 lies 249 steps of 0.001 above the minimum 0.25118864,
        // which is why it is not a round 0.5.
        float hostDefault;     // as the host, the tree and the mirror see it: snapped and limited
        // A pointer to member, so one table serves any processor: `processor.*row.mirror` picks
        // that processor's own atomic.
        std::atomic<float> GrendalAudioProcessor::* mirror;
    };

    inline const std::vector<ParameterRow>& parameterRows()
    {
        using P = GrendalAudioProcessor;

        // Built on the first call and shared by later ones. A change of order here changes the
        // index of a value in each snapshot, though mirrors and parameters still match each other
        // row by row.
        static const std::vector<ParameterRow> rows {
            { P::paramBypassButton,          "Bypass#",     " ",   0.0f, 1.0f,    1.0f,    1.0f, 0.0f, &P::valueBypassButton },
            { P::paramLowPass,               "Low Pass",    "  ",  0.0f, 1.0f,    0.001f,  1.0f, 1.0f, &P::valueLowPass },
            { P::paramHighPass,              "High Pass",   "   ", 0.0f, 1.0f,    0.001f,  1.0f, 1.0f, &P::valueHighPass },
            { P::param125Hz,                 "125 Hz",      " ",   0.0f, 1.0f,    0.001f,  1.0f, 1.0f, &P::value125Hz },
            { P::param175Hz,                 "175 Hz",      " ",   0.0f, 1.0f,    0.001f,  1.0f, 1.0f, &P::value175Hz },
            { P::param250Hz,                 "250 Hz",      " ",   0.0f, 1.0f,    0.001f,  1.0f, 1.0f, &P::value250Hz },
            { P::param350Hz,                 "350 Hz",      " ",   0.0f, 1.0f,    0.001f,  1.0f, 1.0f, &P::value350Hz },
            { P::param500Hz,                 "500 Hz",      " ",   0.0f, 1.0f,    0.001f,  1.0f, 1.0f, &P::value500Hz },
            { P::param750Hz,                 "700 Hz",      " ",   0.0f, 1.0f,    0.001f,  1.0f, 1.0f, &P::value750Hz },
            { P::param1000Hz,                "1000 Hz",     " ",   0.0f, 1.0f,    0.001f,  1.0f, 1.0f, &P::value1000Hz },
            { P::param1400Hz,                "1400 Hz",     " ",   0.0f, 1.0f,    0.001f,  1.0f, 1.0f, &P::value1400Hz },
            { P::param2000Hz,                "2000 Hz",     " ",   0.0f, 1.0f,    0.001f,  1.0f, 1.0f, &P::value2000Hz },
            { P::param2800Hz,                "2800 Hz",     " ",   0.0f, 1.0f,    0.001f,  1.0f, 1.0f, &P::value2800Hz },
            { P::param4000Hz,                "4000 Hz",     " ",   0.0f, 1.0f,    0.001f,  1.0f, 1.0f, &P::value4000Hz },
            { P::param5600Hz,                "5600 Hz",     " ",   0.0f, 1.0f,    0.001f,  1.0f, 1.0f, &P::value5600Hz },
            { P::paramToggleButton,          "Odd/Even",    " ",   0.0f, 1.0f,    0.001f,  1.0f, 0.0f, &P::valueToggleButton },
            { P::paramWetDry,                "Wet/Dry",     " ",   0.0f, 1.0f,    0.001f,  1.0f, 0.0f, &P::valueWetDry },
            { P::paramPresetMenuIndexStorer, "Preset #",    " ",   0.0f, 1000.0f, 1.0f,    1.0f, 0.0f, &P::currentPresetIndex },
            { P::paramAButton,               "A",           " ",   0.0f, 1.0f,    1.0f,    1.0f, 1.0f, &P::valueAButton },
            { P::paramBButton,               "B",           " ",   0.0f, 1.0f,    1.0f,    1.0f, 0.0f, &P::valueBButton },
            { P::paramCButton,               "C",           " ",   0.0f, 1.0f,    1.0f,    1.0f, 0.0f, &P::valueCButton },
            { P::paramRandButton,            "Rand",        " ",   0.0f, 1.0f,    1.0f,    1.0f, 0.0f, &P::valueRandButton },
            { P::paramOutputGain,            "Output Gain", " ",   0.25118864f, 3.9810719f, 0.001f, 0.4f, 0.50018865f, &P::valueOutputGain },
            { P::paramLeftDelay,             "Left Delay",  " ",   0.001f, 0.099f, 0.0001f, 1.0f, 0.001f, &P::valueLeftDelay },
            { P::paramRightDelay,            "Right Delay", " ",   0.001f, 0.099f, 0.0001f, 1.0f, 0.001f, &P::valueRightDelay },
            { P::paramFloorNoise,            "Floor Noise", " ",   0.0f, 1.0f,    1.0f,    1.0f, 0.0f, &P::valueFloorNoise },
            { P::paramMorphingSlider,        "Morphing",    " ",   0.0f, 1.0f,    0.001f,  1.0f, 0.0f, &P::valueMorphingSlider },
        };

        return rows;
    }

    inline juce::AudioParameterFloat& floatParameter (GrendalAudioProcessor& processor, const juce::String& id)
    {
        // The id must name a float parameter of the tree: the cast gives null for an unknown id or
        // another parameter type, and jassert reports that in Debug builds only.
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (processor.treeState.getParameter (id));
        jassert (parameter != nullptr);
        return *parameter;
    }

    // A parameter's value as the host sees it. (Until its first change JUCE keeps
    // the raw default inside the parameter, 0 for the delays, below their range.)
    inline float hostValue (GrendalAudioProcessor& processor, const juce::String& id)
    {
        auto& parameter = floatParameter (processor, id);
        // AudioParameterFloat keeps getValue() private, so it is called through the base class.
        // The round trip through the normalised value brings a raw 0 into range: for a delay it
        // normalises to 0 and converts back to 0.001.
        return parameter.convertFrom0to1 (static_cast<const juce::AudioProcessorParameter&> (parameter).getValue());
    }

    // Sets a parameter as a host does: a normalised value, with the host notified.
    inline void setParameter (GrendalAudioProcessor& processor, const juce::String& id, float valueInItsUnits)
    {
        auto& parameter = floatParameter (processor, id);
        // The caller gives the parameter's own units and the range does the rest: a left delay of
        // 0.002 is sent as (0.002 - 0.001) / 0.098, about 0.0102.
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (valueInItsUnits));
    }

    //==============================================================================
    inline uint32_t readLittleEndian32 (const juce::MemoryBlock& block, size_t offset)
    {
        // The caller must see to it that four bytes exist from `offset` on. Bytes 56 43 32 21 read
        // as 0x21324356 on a machine of either byte order, since the value is put together by
        // shifts.
        const auto* b = static_cast<const uint8_t*> (block.getData()) + offset;
        return (uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24);
    }

    // The XML text of a state block (between the header and the zero byte).
    inline juce::String textOf (const juce::MemoryBlock& block)
    {
        // Eight header bytes and the zero byte make nine, so a block of exactly nine gives an
        // empty text and the subtraction below cannot go negative. The last byte is dropped
        // without a look at its value: a block built without the zero byte loses the last byte of
        // its text here.
        if (block.getSize() < 9)
            return {};

        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    }

    inline juce::String saveText (GrendalAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return textOf (block);
    }

    // A state block built by hand: magic, length field, text bytes, optional zero byte.
    struct BlockSpec
    {
        // Written low byte first unless bigEndianMagic is set, so the block starts with 56 43 32
        // 21.
        uint32_t magic = 0x21324356;
        // Turns round the magic word only; the length stays little-endian.
        bool bigEndianMagic = false;
        // Any negative value selects the true length, while 0 is written as a real 0. The 64-bit
        // type leaves room for every 32-bit length beside that marker.
        int64_t lengthField = -1;        // -1: the length of the text
        bool terminate = true;
        // Appended even when `terminate` is false, and then directly behind the text.
        juce::MemoryBlock trailing;      // bytes after the zero byte
    };

    // With the default spec, the four-byte text "<A/>" gives 8 + 4 + 1 = 13 bytes and a length
    // field of 4.
    inline juce::MemoryBlock makeBlock (const juce::String& text, const BlockSpec& spec = {})
    {
        juce::MemoryBlock block;
        const auto* utf8 = text.toRawUTF8();
        // Bytes, not characters, and without the terminator, so a non-ASCII character counts with
        // its full UTF-8 length.
        const auto textLength = (uint32_t) text.getNumBytesAsUTF8();
        const auto length = spec.lengthField < 0 ? textLength : (uint32_t) spec.lengthField;

        auto appendWord = [&block] (uint32_t word, bool bigEndian)
        {
            uint8_t bytes[4];

            // Byte i takes the bits from 8 * i upwards, or from 8 * (3 - i) for big-endian:
            // 0x21324356 then starts with 21 instead of 56.
            for (int i = 0; i < 4; ++i)
                bytes[i] = (uint8_t) (word >> (8 * (bigEndian ? 3 - i : i)));

            block.append (bytes, 4);
        };

        appendWord (spec.magic, spec.bigEndianMagic);
        appendWord (length, false);
        // The whole text goes in whatever the length field claims, so a test can make the two
        // disagree in either direction.
        block.append (utf8, textLength);

        if (spec.terminate)
        {
            const char zero = 0;
            block.append (&zero, 1);
        }

        block.append (spec.trailing.getData(), spec.trailing.getSize());
        return block;
    }

    inline void restore (GrendalAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    inline juce::String declaration()    { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"; }

    inline juce::String document (const juce::String& rootTag, const juce::String& children)
    {
        return declaration() + " <" + rootTag + ">" + children + "</" + rootTag + ">";
    }

    // Both strings are pasted in unescaped; a quote or an ampersand in them reaches the XML parser
    // as it is.
    inline juce::String paramChild (const juce::String& id, const juce::String& value)
    {
        return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
    }

    //==============================================================================
    // Everything a restore could change: the saved block, every mirror, every
    // parameter and the undo history.
    struct ObservableState
    {
        juce::MemoryBlock block;
        std::vector<float> mirrors, parameters;
        bool canUndo = false;
        juce::StringArray undoDescriptions;
        int actionsInCurrentTransaction = 0;

        bool operator== (const ObservableState& other) const
        {
            // Floats are compared exactly, with no tolerance. A NaN among them makes a state
            // unequal even to its own copy.
            return block == other.block && mirrors == other.mirrors && parameters == other.parameters
                && canUndo == other.canUndo && undoDescriptions == other.undoDescriptions
                && actionsInCurrentTransaction == other.actionsInCurrentTransaction;
        }
    };

    // GoogleTest finds this through the argument's namespace and prints both states when a
    // comparison fails, so it has to stay beside the type. It shows only the number of undo
    // descriptions, though equality compares their texts.
    inline std::ostream& operator<< (std::ostream& out, const ObservableState& s)
    {
        out << "\n  block: " << textOf (s.block) << "\n  mirrors:";
        for (auto v : s.mirrors) out << ' ' << v;
        out << "\n  parameters:";
        for (auto v : s.parameters) out << ' ' << v;
        return out << "\n  undo: " << s.canUndo << ", " << s.undoDescriptions.size() << " transactions, "
                   << s.actionsInCurrentTransaction << " actions in the current one";
    }

    inline ObservableState observe (GrendalAudioProcessor& processor)
    {
        ObservableState s;
        // Saved before the undo history is read, so that anything saving adds to the history is
        // counted in this same snapshot.
        processor.getStateInformation (s.block);

        for (const auto& row : parameterRows())
        {
            s.mirrors.push_back ((processor.*row.mirror).load());
            s.parameters.push_back (hostValue (processor, row.id));
        }

        s.canUndo = processor.undoManager.canUndo();
        s.undoDescriptions = processor.undoManager.getUndoDescriptions();
        s.actionsInCurrentTransaction = processor.undoManager.getNumActionsInCurrentTransaction();
        return s;
    }

    // Gives a processor a state away from its defaults and an undo history,
    // so that any change a bad block made would show.
    inline void moveAwayFromDefaults (GrendalAudioProcessor& processor)
    {
        // Each value differs from its default in the table: 0.25 against 0, 1.0 against about 0.5,
        // and 0.002 against 0.001.
        setParameter (processor, GrendalAudioProcessor::paramWetDry, 0.25f);
        setParameter (processor, GrendalAudioProcessor::paramOutputGain, 1.0f);
        setParameter (processor, GrendalAudioProcessor::paramLeftDelay, 0.002f);

        // A child that is no parameter, so a replaced tree shows in the saved block even if all
        // parameter values stay the same. Its properties are set without the undo manager; only
        // the append below is recorded, in a transaction of its own.
        juce::ValueTree extra ("EXTRA");
        extra.setProperty ("id", "reddotstate", nullptr);
        extra.setProperty ("value", 1, nullptr);
        processor.undoManager.beginNewTransaction();
        processor.treeState.state.appendChild (extra, &processor.undoManager);

        // Let the tree take the parameter values in before anything is observed.
        juce::MemoryBlock flushed;
        processor.getStateInformation (flushed);
    }
}
