#pragma once

// Included by the VST3 client that the build compiles from a checked copy of
// JUCE's wrapper (see PatchedVst3Client.cmake).
//
// Behind our state block JUCE keeps a small value tree of its own (the
// host-side bypass). Its reader trusts every count in it: a damaged project
// can make it allocate gigabytes, loop for billions of steps or recurse until
// the stack is gone. These bytes are walked here first, with every count
// bounded by the bytes that are left; only a tree that reads whole is handed on.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>

namespace kerrow_qam_vst3
{
    class PrivateStateWalker
    {
    public:
        PrivateStateWalker (const void* data, size_t size) noexcept
            : bytes (static_cast<const uint8_t*> (data)), remaining (size) {}

        bool walkTree (int depth) noexcept
        {
            size_t typeLength = 0;

            if (depth > maxDepth || ! readString (typeLength))
                return false;

            if (typeLength == 0)
                return true;   // JUCE reads no tree from this and stops

            int64_t numProperties = 0;

            if (! readCompressedInt (numProperties))
                return false;

            if (numProperties < 0)
                return true;   // JUCE stops here too

            if ((uint64_t) numProperties > remaining)
                return false;

            for (int64_t i = 0; i < numProperties; ++i)
            {
                size_t nameLength = 0;

                if (! readString (nameLength) || ! walkValue())
                    return false;
            }

            int64_t numChildren = 0;

            if (! readCompressedInt (numChildren) || numChildren < 0 || (uint64_t) numChildren > remaining)
                return false;

            for (int64_t i = 0; i < numChildren; ++i)
                if (! walkTree (depth + 1))
                    return false;

            return true;
        }

    private:
        static constexpr int maxDepth = 8;

        bool skip (size_t count) noexcept
        {
            if (count > remaining)
                return false;

            bytes += count;
            remaining -= count;
            return true;
        }

        bool readString (size_t& length) noexcept
        {
            const auto* end = static_cast<const uint8_t*> (std::memchr (bytes, 0, remaining));

            if (end == nullptr)
                return false;

            length = (size_t) (end - bytes);
            return skip (length + 1);
        }

        bool readCompressedInt (int64_t& value) noexcept
        {
            if (remaining < 1)
                return false;

            const auto sizeByte = bytes[0];
            const auto numBytes = (size_t) (sizeByte & 0x7f);

            if (numBytes > 4 || ! skip (1) || remaining < numBytes)
                return false;

            uint32_t magnitude = 0;

            for (size_t i = 0; i < numBytes; ++i)
                magnitude |= (uint32_t) bytes[i] << (8 * i);

            skip (numBytes);
            value = (sizeByte & 0x80) != 0 ? -(int64_t) magnitude : (int64_t) magnitude;
            return true;
        }

        // A value as JUCE's var reads it. Arrays are not among what JUCE
        // writes here, and are the one form that nests without a bound.
        bool walkValue() noexcept
        {
            int64_t numBytes = 0;

            if (! readCompressedInt (numBytes))
                return false;

            if (numBytes <= 0)
                return true;

            if ((uint64_t) numBytes > remaining)
                return false;

            const auto marker = bytes[0];
            skip (1);

            switch (marker)
            {
                case 1:  return skip (4);   // int
                case 2:
                case 3:  return true;       // bool
                case 4:
                case 6:  return skip (8);   // double, int64
                case 7:  return false;      // array
                default: return skip ((size_t) numBytes - 1);   // text, binary, undefined, unknown
            }
        }

        const uint8_t* bytes;
        size_t remaining;
    };

    inline bool isReadablePrivateState (const void* data, size_t size) noexcept
    {
        PrivateStateWalker walker (data, size);
        return walker.walkTree (0);
    }
}
