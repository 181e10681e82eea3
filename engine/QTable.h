#pragma once

#include "LatestValue.h"

#include <juce_core/juce_core.h>

#include <array>

// A Q table: one second-section Q per filter path (0 the low-pass, 1 to 12 the
// bands, 13 the high-pass). A table can be shorter than 14 entries when a
// preset provides fewer values.
struct QTableValues
{
    static constexpr int capacity = 14;

    std::array<float, capacity> values {};
    int size = 0;

    static QTableValues fromArray (const juce::Array<float>& source) noexcept
    {
        QTableValues table;
        table.size = juce::jmin (source.size(), capacity);

        for (int i = 0; i < table.size; ++i)
            table.values[(size_t) i] = source.getUnchecked (i);

        return table;
    }

    juce::Array<float> toArray() const
    {
        juce::Array<float> result;
        result.addArray (values.data(), size);
        return result;
    }
};

// A Q table that one thread may replace while another reads it, in fixed
// storage: readers always get a whole table, and nothing is ever reallocated.
class SharedQTable
{
public:
    SharedQTable() = default;
    explicit SharedQTable (const juce::Array<float>& initial) : table (QTableValues::fromArray (initial)) {}

    SharedQTable& operator= (const juce::Array<float>& newValues) noexcept
    {
        table.store (QTableValues::fromArray (newValues));
        return *this;
    }

    void store (const QTableValues& newValues) noexcept    { table.store (newValues); }
    QTableValues load() const noexcept                      { return table.load(); }

    juce::Array<float> toArray() const                      { return load().toArray(); }
    int size() const noexcept                               { return load().size; }
    bool isEmpty() const noexcept                           { return size() == 0; }

    float operator[] (int index) const noexcept
    {
        const auto values = load();
        return juce::isPositiveAndBelow (index, values.size) ? values.values[(size_t) index] : 0.0f;
    }

    bool operator== (const juce::Array<float>& other) const    { return toArray() == other; }
    bool operator!= (const juce::Array<float>& other) const    { return ! operator== (other); }

private:
    LatestValue<QTableValues> table;
};
