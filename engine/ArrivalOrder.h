#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

// The order in which morph moves and whole-state restores arrive, whatever
// thread each comes on. Each takes the next number of one sequence where it
// arrives: a move in the processor's parameter listener, a restore as it
// begins. The editor then reads who came last from the numbers, never from
// the value a control happens to show.
//
// Every call is lock-free and allocates nothing: the listener may run on the
// audio thread.
class ArrivalOrder
{
public:
    struct Move
    {
        uint64_t stamp = 0;     // 0: no move yet
        float position = 0.0f;
    };

    // A change of the morph that no restore made (the user's, the host's
    // automation): the latest one is kept, with its position.
    void moveArrived (float position) noexcept
    {
        const auto stamp = takeStamp();
        uint32_t bits = 0;
        std::memcpy (&bits, &position, sizeof (bits));
        const auto packed = (uint64_t) (uint32_t) stamp << 32 | bits;

        // Moves of one parameter arrive one at a time, but nothing is lost if
        // two ever overlap: an older move never replaces a newer one.
        auto stored = lastMove.load();

        while (unpack (stored, stamp).stamp < stamp && ! lastMove.compare_exchange_weak (stored, packed))
        {
        }
    }

    // A request of the editor's own that a later restore voids (a new target,
    // the morph that follows a picked preset).
    uint64_t takeStamp() noexcept    { return sequence.fetch_add (1) + 1; }

    // Returns the restore's stamp.
    uint64_t restoreBegins() noexcept
    {
        begun.fetch_add (1);
        const auto stamp = takeStamp();
        lastRestore.store (stamp);
        return stamp;
    }

    // A restore that brings back the state as it stands is under way like
    // any other, but takes no number: it voids nothing. Returns the number
    // that moves arriving during it lie beyond.
    uint64_t restoreAsItStandsBegins() noexcept
    {
        begun.fetch_add (1);
        return sequence.load();
    }

    void restoreEnds() noexcept    { ended.fetch_add (1); }

    uint32_t restoresBegun() const noexcept    { return begun.load(); }
    uint32_t restoresEnded() const noexcept    { return ended.load(); }
    bool restoreUnderWay() const noexcept      { return begun.load() != ended.load(); }

    uint64_t latestStamp() const noexcept    { return sequence.load(); }

    // True when a restore began after the event stamped `stamp`.
    bool restoreBegunSince (uint64_t stamp) const noexcept    { return lastRestore.load() > stamp; }

    Move latestMove() const noexcept
    {
        // The move first: a number taken after it only lies further on.
        const auto packed = lastMove.load();
        return unpack (packed, sequence.load());
    }

    //==============================================================================
    // What the knobs must do, for a window that has dealt with every event up
    // to `carriedOut`.
    struct Verdict
    {
        enum class Kind { nothing, wait, restoreStands, blend };
        Kind kind = Kind::nothing;
        uint64_t stamp = 0;       // the event decided on: carried out up to here
        float position = 0.0f;    // for a blend
    };

    // The rule. Once no restore is under way, the knobs stand where the latest
    // event puts them: the restored values when a restore is the latest, the
    // blend at the latest move's position when a move came after the latest
    // restore. Each event is decided on at most once, and only the latest
    // matters: moves that a later move or restore overtook are never carried
    // out. While a restore is under way nothing is decided; it may yet be
    // followed by a move.
    Verdict verdictSince (uint64_t carriedOut) const noexcept
    {
        if (restoreUnderWay())
            return { Verdict::Kind::wait, carriedOut, 0.0f };

        const auto restore = lastRestore.load();
        const auto move = latestMove();

        if (move.stamp > restore && move.stamp > carriedOut)
            return { Verdict::Kind::blend, move.stamp, move.position };

        if (restore > carriedOut)
            return { Verdict::Kind::restoreStands, restore, 0.0f };

        return { Verdict::Kind::nothing, carriedOut, 0.0f };
    }

private:
    // A move keeps the low half of its stamp beside its position in one word
    // that is lock-free everywhere; the whole stamp is the number nearest to
    // `now` with that low half. Far fewer than 2^31 numbers lie between the
    // latest move and any number it is read against (each later move
    // replaces it; restores are rare), on either side of it: a move stored
    // by another thread may be newer than the stamp it is compared with.
    static Move unpack (uint64_t packed, uint64_t now) noexcept
    {
        Move move;
        const auto low = (uint32_t) (packed >> 32);
        const auto ahead = (int32_t) (low - (uint32_t) now);
        move.stamp = now + (uint64_t) (int64_t) ahead;

        const auto bits = (uint32_t) packed;
        std::memcpy (&move.position, &bits, sizeof (bits));
        return move;
    }

    std::atomic<uint64_t> sequence { 0 }, lastRestore { 0 }, lastMove { 0 };
    std::atomic<uint32_t> begun { 0 }, ended { 0 };

    static_assert (std::atomic<uint64_t>::is_always_lock_free);
    static_assert (std::atomic<uint32_t>::is_always_lock_free);
};
