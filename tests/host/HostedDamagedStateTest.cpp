// Damaged project states restored through the built bundle. Behind our state
// block the VST3 wrapper keeps a trailer of its own: its private value tree,
// the tree's size as 8 bytes, and the text "JUCEPrivateData". A host hands
// back whatever its project file holds, so every field of that trailer is
// outside input.

#include "HostedBundleSupport.h"
#include "TestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace testsupport;

namespace
{
    constexpr size_t identifierSize = 15;   // "JUCEPrivateData"

    // Our block, then the wrapper's trailer: 8 zero bytes, the private tree,
    // its size, the identifier.
    struct Trailer
    {
        size_t blockSize = 0;

        explicit Trailer (const juce::MemoryBlock& component)
        {
            const auto* bytes = static_cast<const uint8_t*> (component.getData());
            blockSize = 9 + (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
        }

        static size_t sizeFieldOffset (const juce::MemoryBlock& component)    { return component.getSize() - identifierSize - 8; }

        // A component state whose private tree is `tree`, with a matching size field.
        juce::MemoryBlock withPrivateTree (const juce::MemoryBlock& component, const juce::MemoryBlock& tree) const
        {
            juce::MemoryOutputStream out;
            out.write (component.getData(), blockSize);
            out.writeInt64 (0);
            out.write (tree.getData(), tree.getSize());
            out.writeInt64 ((juce::int64) tree.getSize());
            out.write ("JUCEPrivateData", identifierSize);
            return out.getMemoryBlock();
        }
    };

    juce::MemoryBlock bytes (std::initializer_list<int> values, const char* prefix = "JUCEPrivateData")
    {
        juce::MemoryOutputStream out;
        out.write (prefix, std::strlen (prefix) + 1);

        for (auto value : values)
            out.writeByte ((char) value);

        return out.getMemoryBlock();
    }

    struct DamagedHostState : ::testing::Test
    {
        void SetUp() override
        {
            source = loadBundleInstance();
            ASSERT_NE (source, nullptr) << "could not load " << bundlePath;

            auto* wetDry = findHostedParameter (*source, "wetdry");
            ASSERT_NE (wetDry, nullptr);
            wetDry->setValueNotifyingHost (0.5f);

            source->getStateInformation (saved);
            state = std::make_unique<HostState> (saved);
            ASSERT_NE (state->xml, nullptr);
            ASSERT_GT (state->component.getSize(), identifierSize + 16);
            ASSERT_EQ (std::memcmp (static_cast<const char*> (state->component.getData()) + state->component.getSize() - identifierSize,
                                    "JUCEPrivateData", identifierSize), 0);
        }

        // Restores `component` into a fresh instance: the wrapper must not
        // fall over, and our own block behind it still restores.
        void expectRestoresOurBlock (const juce::MemoryBlock& component)
        {
            auto target = loadBundleInstance();
            ASSERT_NE (target, nullptr);

            const auto hostState = state->withComponent (component);
            target->setStateInformation (hostState.getData(), (int) hostState.getSize());

            auto* wetDry = findHostedParameter (*target, "wetdry");
            ASSERT_NE (wetDry, nullptr);
            EXPECT_NEAR (wetDry->getValue(), 0.5f, 1.0e-6f);
        }

        testsupport::ScopedSharedDocuments documents;
        std::unique_ptr<juce::AudioPluginInstance> source;
        juce::MemoryBlock saved;
        std::unique_ptr<HostState> state;
    };
}

TEST_F (DamagedHostState, EveryByteOfTheTrailersSizeFieldChangedStillRestoresOurBlock)
{
    const auto offset = Trailer::sizeFieldOffset (state->component);

    for (size_t byte = 0; byte < 8; ++byte)
    {
        for (const auto value : { 0x01, 0x7f, 0x80, 0xff })
        {
            SCOPED_TRACE ("size byte " + std::to_string (byte) + " = " + std::to_string (value));

            auto damaged = state->component;
            static_cast<uint8_t*> (damaged.getData())[offset + byte] ^= (uint8_t) value;
            expectRestoresOurBlock (damaged);
        }
    }
}

TEST_F (DamagedHostState, ASizeFieldLargerThanTheDataIsIgnoredWhateverItsValue)
{
    const auto offset = Trailer::sizeFieldOffset (state->component);

    for (const auto size : { (juce::int64) state->component.getSize(), (juce::int64) offset, (juce::int64) -1,
                             (juce::int64) 0x7fffffff, (juce::int64) 0x100000000LL })
    {
        SCOPED_TRACE (size);
        auto damaged = state->component;
        const auto little = juce::ByteOrder::swapIfBigEndian ((juce::uint64) size);
        std::memcpy (static_cast<char*> (damaged.getData()) + offset, &little, 8);
        expectRestoresOurBlock (damaged);
    }
}

TEST_F (DamagedHostState, APrivateTreeWithCountsBeyondItsBytesIsNotRead)
{
    const Trailer trailer (state->component);

    // Each tree claims more than it holds: a huge property count, a huge child
    // count, an array value of a billion items, binary data of 2 GB, children
    // nested past any sensible depth, and no terminator on the type.
    juce::MemoryOutputStream deep;
    for (int level = 0; level < 20000; ++level)
    {
        deep.write ("t", 2);
        deep.writeByte (0);   // no properties
        deep.writeByte (1);
        deep.writeByte (1);   // one child
    }

    const juce::MemoryBlock trees[] {
        bytes ({ 0x04, 0xff, 0xff, 0xff, 0x7f }),
        bytes ({ 0x00, 0x04, 0xff, 0xff, 0xff, 0x7f }),
        bytes ({ 0x01, 0x01, 'B', 0, 0x01, 0x10, 0x07, 0x04, 0x00, 0xca, 0x9a, 0x3b, 0x00 }),
        bytes ({ 0x01, 0x01, 'B', 0, 0x04, 0xff, 0xff, 0xff, 0x7f, 0x08, 0x00 }),
        deep.getMemoryBlock(),
        juce::MemoryBlock ("JUCEPrivate", 11),
    };

    for (size_t i = 0; i < std::size (trees); ++i)
    {
        SCOPED_TRACE ("tree " + std::to_string (i));
        expectRestoresOurBlock (trailer.withPrivateTree (state->component, trees[i]));
    }
}

TEST_F (DamagedHostState, TheWrappersOwnTrailerStillCarriesTheHostsBypass)
{
    // The mended reader keeps what the wrapper stores there: the framework's
    // bypass, restored along with our block.
    auto* bypass = source->getParameters().getLast();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);

    juce::MemoryBlock withBypass;
    source->getStateInformation (withBypass);

    auto target = loadBundleInstance();
    ASSERT_NE (target, nullptr);
    target->setStateInformation (withBypass.getData(), (int) withBypass.getSize());

    EXPECT_EQ (target->getParameters().getLast()->getValue(), 1.0f);
    EXPECT_NEAR (findHostedParameter (*target, "wetdry")->getValue(), 0.5f, 1.0e-6f);
}
