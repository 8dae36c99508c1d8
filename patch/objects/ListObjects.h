#pragma once

#include "platform/rnbo/RNBO_List.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace RNBO
{

// Control objects of the generated patch that hold or shape patch lists. Each applies its rule and
// returns (or hands to a callback) what it passes on; the owning patcher does the wiring.
//
// Threads: the audio thread, where messages and clock events arrive. Lists keep the storage they grew
// to, and each object reserves `typicalLength` elements at construction, so lists of the patch's sizes
// never allocate while processing.
inline constexpr Index typicalLength = 16;

// Appends from to to as far as to has room without growing; the rest is cut off. A list from outside
// the patch (a "listin") may be of any length, and the audio thread never allocates.
inline void appendWithin (const list& from, list& to)
{
    const Index n = std::min (from.size(), to.getCapacity() - to.size());
    for (Index i = 0; i < n; ++i)
        to.push (from.begin()[i]);
}

// to = from, as far as to has room without growing (see appendWithin).
inline void copyWithin (const list& from, list& to)
{
    if (&from == &to)
        return;
    to.clear();
    appendWithin (from, to);
}

// Message box: a stored list, sent on a bang when not empty.
class MessageBox
{
public:
    MessageBox (std::initializer_list<double> initial = {}) : stored (initial)
    {
        stored.reserve (typicalLength);
    }

    // "listin" with a number or a list, and setting from inside the patch: replace without sending. A
    // list longer than the box's room (typicalLength values, or its set-up list's length) is cut.
    void set (double v)
    {
        stored.clear();
        stored.push (v);
    }
    void set (const list& values) { copyWithin (values, stored); }
    // Set-up with a list of any length: the box grows to hold it. May allocate.
    void setUp (const list& values) { stored = values; }

    // A bang: the list to send, or null when the box is empty.
    const list* bang() const noexcept { return stored.empty() ? nullptr : &stored; }
    const list& contents() const noexcept { return stored; }

private:
    list stored;
};

// Change filter: passes a list on only when it differs from the previous one (a NaN always differs).
class ChangeFilter
{
public:
    ChangeFilter() { previous.reserve (typicalLength); }

    bool changed (const list& incoming)
    {
        bool differs = incoming.size() != previous.size();
        for (Index i = 0; !differs && i < incoming.size(); ++i)
            differs = !(incoming.begin()[i] == previous.begin()[i]);
        previous = incoming;
        return differs;
    }

private:
    list previous;
};

// List prepend: the stored prefix followed by the incoming list.
class ListPrepend
{
public:
    explicit ListPrepend (std::initializer_list<double> prefixValues = {}) : prefix (prefixValues)
    {
        output.reserve (typicalLength);
    }

    // What does not fit the reserved output is cut off.
    const list& apply (const list& incoming)
    {
        copyWithin (prefix, output);
        appendWithin (incoming, output);
        return output;
    }

private:
    list prefix;
    list output;
};

// List de-interleave: elements at even positions and at odd positions. The patch passes the odd list on
// first (right outlet), then the even list.
inline void deinterleave (const list& incoming, list& even, list& odd)
{
    even.clear();
    odd.clear();
    for (Index i = 0; i < incoming.size(); ++i)
        (i % 2 == 0 ? even : odd).push (incoming.begin()[i]);
}

// Indexed iteration: calls onPair(element, index) for each element in order. The patch passes the
// element on first (right outlet), then the index (left outlet).
template <typename Fn> void forEachIndexed (const list& incoming, Fn&& onPair)
{
    for (Index i = 0; i < incoming.size(); ++i)
        onPair (incoming.begin()[i], static_cast<double> (i));
}

// Pack: cold inlets store elements; the hot first inlet stores element 0 and passes the whole list.
class Pack
{
public:
    Pack (std::initializer_list<double> initial) : stored (initial) {}

    void setElement (Index k, double v) { stored[k] = v; }
    const list& hot (double v)
    {
        stored[0] = v;
        return stored;
    }

private:
    list stored;
};

// Router: compares the first element with each outlet's match value, in outlet order; every match passes
// on the rest of the list (a bang when empty, a number when it holds one element, else a list).
template <int Outlets> class Router
{
public:
    explicit Router (const std::array<double, Outlets>& matchValues) : matches (matchValues)
    {
        rest.reserve (typicalLength);
    }

    void setMatch (int outlet, double v) noexcept { matches[static_cast<std::size_t> (outlet)] = v; }

    // Calls onMatch(outlet, rest) for each matching outlet (counted from 0); returns false when the list
    // matched nothing and was dropped.
    template <typename Fn> bool route (const list& incoming, Fn&& onMatch)
    {
        rest = incoming;
        const double key = rest.shift();
        bool matched = false;
        for (int k = 0; k < Outlets; ++k)
        {
            if (key == matches[static_cast<std::size_t> (k)])
            {
                matched = true;
                onMatch (k, static_cast<const list&> (rest));
            }
        }
        return matched;
    }

private:
    std::array<double, Outlets> matches;
    list rest;
};

// N-part join: each part's inlet replaces that part; every part then passes on the concatenation of all
// parts, when it is not empty.
template <int Parts> class Join
{
public:
    Join()
    {
        for (auto& p : parts)
            p.reserve (typicalLength);
        joined.reserve (typicalLength * Parts);
    }

    const list* setPart (int k, const list& values)
    {
        parts[static_cast<std::size_t> (k)] = values;
        return join();
    }
    const list* setPart (int k, double v)
    {
        auto& p = parts[static_cast<std::size_t> (k)];
        p.clear();
        p.push (v);
        return join();
    }
    // A bang keeps the part and still triggers.
    const list* bangPart (int) { return join(); }

    const list& part (int k) const noexcept { return parts[static_cast<std::size_t> (k)]; }

private:
    const list* join()
    {
        joined.clear();
        for (const auto& p : parts)
            for (const double v : p)
                joined.push (v);
        return joined.empty() ? nullptr : &joined;
    }

    std::array<list, Parts> parts;
    list joined;
};

} // namespace RNBO
