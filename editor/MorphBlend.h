#pragma once

#include "StateBlock.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// The morph's arithmetic on plain values: which entries of a preset's tree
// take part, and the straight-line blend between two stored values.
namespace MorphBlend
{
    struct Entry
    {
        juce::String id;
        float value;
    };

    // Entries that are never blended, compared ignoring case: the parameters
    // that are no knob level, and three names no parameter of ours carries.
    inline bool isSkipped (const juce::String& id)
    {
        static const char* const skipped[] = { "pIndex", "abtn", "bbtn", "cbtn", "bypass", "randbtn", "noise",
                                               "morphS", "togbtn", "morph", "presetmenustorer", "reddotstate" };

        return std::any_of (std::begin (skipped), std::end (skipped),
                            [&] (const char* s) { return id.equalsIgnoreCase (s); });
    }

    // The "PARAM" children of a preset's root, in document order, less the
    // skipped ones and those without a finite value; nothing when there is no
    // root or it is of another type.
    inline std::vector<Entry> entriesOf (const juce::XmlElement* root, const juce::String& rootTag)
    {
        std::vector<Entry> entries;

        if (root == nullptr || ! root->getTagName().equalsIgnoreCase (rootTag))
            return entries;

        for (auto* child : root->getChildIterator())
        {
            if (! child->getTagName().equalsIgnoreCase ("PARAM"))
                continue;

            const auto id = child->getStringAttribute ("id");

            if (isSkipped (id))
                continue;

            // A value the restore would not take is no value here either: a
            // slider handed NaN would post updates to its Value forever.
            if (const auto value = StateBlock::finiteValue (child->getStringAttribute ("value")))
                entries.push_back ({ id, *value });
        }

        return entries;
    }

    // p at t = 0, q at t = 1: the lower value plus the share of the distance
    // that t gives on the way from p, the distance taken in single precision
    // and the sum in double.
    inline float blend (float p, float q, double t) noexcept
    {
        const double m = p < q ? t : 1.0 - t;
        const float lo = std::min (p, q), hi = std::max (p, q);
        const float d = hi - lo;
        return (float) ((double) lo + m * (double) d);
    }

    // Every pair of entries with the same ID (compared exactly), in the order
    // current x target, handed to `apply` with its blended value; the last pair
    // for an ID decides. Two values far apart (beyond float range between
    // them) blend to no number: such a pair moves nothing.
    inline void blendAll (const std::vector<Entry>& current, const std::vector<Entry>& target, double t,
                          const std::function<void (const juce::String& id, float value)>& apply)
    {
        for (const auto& p : current)
            for (const auto& q : target)
                if (p.id == q.id)
                    if (const auto value = blend (p.value, q.value, t); std::isfinite (value))
                        apply (p.id, value);
    }
}
