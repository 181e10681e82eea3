#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Hands a small, trivially copyable value from any number of writer threads to
// readers on other threads (the audio thread among them) without a lock and
// without allocating. Readers always see one whole value that some writer
// stored; the newest wins. Writers never wait; a reader retries only while a
// write to the very slot it reads is in flight, then settles for the newest
// value another slot holds whole, and gives up (keeping its previous copy)
// only after a bounded number of tries.
//
// The payload is held as relaxed atomic words, so the seqlock-style copy is
// free of data races in the C++ memory model, not just in practice.
template <typename T, size_t numSlots = 16>
class LatestValue
{
    static_assert (std::is_trivially_copyable_v<T>, "payload must be trivially copyable");

public:
    explicit LatestValue (const T& initial = T{})
    {
        for (auto& slot : slots)
            slot.sequence.store (0, std::memory_order_relaxed);

        store (initial);
    }

    void store (const T& value) noexcept
    {
        // A writer claims its slot from rest. Two writers whose tickets share a
        // slot would otherwise write it at the same time (one of them delayed
        // by the scheduler), leaving a mix that the sequence cannot reveal;
        // one that finds its slot busy, or already holding a newer store,
        // takes the next ticket instead of waiting.
        uint64_t ticket = 0;
        Slot* claimed = nullptr;

        while (claimed == nullptr)
        {
            ticket = nextTicket.fetch_add (1, std::memory_order_relaxed) + 1;
            auto& candidate = slots[ticket % numSlots];
            auto sequence = candidate.sequence.load (std::memory_order_relaxed);

            if (sequence % 2 == 0 && sequence < ticket * 2
                && candidate.sequence.compare_exchange_strong (sequence, ticket * 2 - 1, std::memory_order_relaxed))
                claimed = &candidate;
        }

        auto& slot = *claimed;
        std::atomic_thread_fence (std::memory_order_release);

        Words words {};
        std::memcpy (words.data(), &value, sizeof (T));

        for (size_t i = 0; i < words.size(); ++i)
            slot.words[i].store (words[i], std::memory_order_relaxed);

        slot.sequence.store (ticket * 2, std::memory_order_release);

        auto latest = newest.load (std::memory_order_relaxed);

        while (latest < ticket && ! newest.compare_exchange_weak (latest, ticket, std::memory_order_release,
                                                                  std::memory_order_relaxed))
        {
        }
    }

    // Copies the newest whole value into `out`. Returns false, leaving `out` as
    // it was, only if writers kept overwriting the slot during every try.
    bool load (T& out) const noexcept
    {
        uint64_t ignored = 0;
        return load (out, ignored);
    }

    // As above, also telling which store the value came from (see version()).
    bool load (T& out, uint64_t& loadedVersion) const noexcept
    {
        for (int attempt = 0; attempt < 16; ++attempt)
            if (tryLoad (newest.load (std::memory_order_acquire), out, loadedVersion))
                return true;

        // Writers kept reusing the newest slot while it was read: take the
        // newest value that another slot holds whole. It is at most a few
        // stores old. Every failed try means some writer finished or began a
        // store meanwhile, so only writers storing back to back can make
        // these tries run out (a few microseconds at most).
        for (int attempt = 0; attempt < 256; ++attempt)
        {
            uint64_t ticket = 0;

            for (const auto& slot : slots)
            {
                const auto sequence = slot.sequence.load (std::memory_order_acquire);

                if (sequence % 2 == 0 && sequence / 2 > ticket)
                    ticket = sequence / 2;
            }

            if (ticket != 0 && tryLoad (ticket, out, loadedVersion))
                return true;
        }

        return false;
    }

    T load() const noexcept
    {
        T value {};
        load (value);
        return value;
    }

    // Increases with every store; lets a reader tell cheaply whether anything new arrived.
    uint64_t version() const noexcept    { return newest.load (std::memory_order_acquire); }

private:
    // Copies the value of store `ticket` if its slot still holds it whole.
    bool tryLoad (uint64_t ticket, T& out, uint64_t& loadedVersion) const noexcept
    {
        const auto& slot = slots[ticket % numSlots];

        if (slot.sequence.load (std::memory_order_acquire) != ticket * 2)
            return false;

        Words words {};

        for (size_t i = 0; i < words.size(); ++i)
            words[i] = slot.words[i].load (std::memory_order_relaxed);

        std::atomic_thread_fence (std::memory_order_acquire);

        if (slot.sequence.load (std::memory_order_relaxed) != ticket * 2)
            return false;

        std::memcpy (static_cast<void*> (&out), words.data(), sizeof (T));
        loadedVersion = ticket;
        return true;
    }

    static constexpr size_t numWords = (sizeof (T) + sizeof (uint32_t) - 1) / sizeof (uint32_t);
    using Words = std::array<uint32_t, numWords>;

    // Each slot on cache lines of its own, so that a reader copying one slot
    // does not fight over the line with a writer filling the next; with
    // sixteen of them a slot is reused only after sixteen further stores,
    // far more than can happen while a reader copies it.
    struct alignas (64) Slot
    {
        std::atomic<uint64_t> sequence { 0 };
        std::array<std::atomic<uint32_t>, numWords> words {};
    };

    std::array<Slot, numSlots> slots;
    alignas (64) std::atomic<uint64_t> nextTicket { 0 };
    alignas (64) std::atomic<uint64_t> newest { 0 };

    static_assert (std::atomic<uint64_t>::is_always_lock_free);
    static_assert (std::atomic<uint32_t>::is_always_lock_free);
};
