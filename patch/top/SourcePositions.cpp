/*
 * Routes the top patcher's control inputs into the six control voices and gathers what the voices
 * send back. The three top-level stores feed a three-part join, and its concatenated list goes to
 * every voice. Each voice reports into a six-part join, and every list that join yields is copied
 * into positionLists and set as the binaural child's source positions. Before each hand-over the
 * receiving child is synced to the top patcher's time, so every message carries the owner's clock.
 */
#include "patch/top/SourcePositions.h"

#include <cmath>

namespace RNBO
{

void SourcePositions::connect()
{
    // Reserving here keeps later copies of lists of typical length from allocating on the engine
    // thread.
    for (auto* l : {&joinParts[0], &joinParts[1], &joinParts[2], &positionLists[0], &positionLists[1]})
        l->reserve (typicalLength);
    joined.reserve (3 * typicalLength);
    for (auto& voice : voices)
        voice.setReceiver (this);
    // s[2] feeds part 0, s[1] part 1 and s part 2, so the joined list always holds their lists in
    // that order.
    s2.connect (this, &joinInlet1);
    s1.connect (this, &joinInlet2);
    s0.connect (this, &joinInlet3);
}

void SourcePositions::reset()
{
    // Until every voice has reported, the source positions hold 0, 0 for the missing voices.
    const list origin{0.0, 0.0};
    for (int k = 0; k < static_cast<int> (voiceCount); ++k)
        voiceJoin.setPart (k, origin);
    for (auto& l : positionLists)
        l.clear();
    for (auto& part : joinParts)
        part.clear();
    joined.clear();
}

void SourcePositions::process (Index n) noexcept
{
    for (auto& voice : voices)
        voice.process (nullptr, 0, nullptr, 0, n);
    for (ChildPatcher* store : std::initializer_list<ChildPatcher*>{&s2, &s1, &s0})
        store->process (nullptr, 0, nullptr, 0, n);
}

void SourcePositions::toVoices (void (ControlVoice::*set) (double), double v) noexcept
{
    // All voices are synced before any is set, so each setter runs at the same current time.
    for (auto& voice : voices)
        voice.syncTime (getCurrentTime());
    for (auto& voice : voices)
        (voice.*set) (v);
}

void SourcePositions::selectSphere (double x)
{
    for (ListStore* topStore : std::initializer_list<ListStore*>{&s2, &s1, &s0})
    {
        topStore->syncTime (getCurrentTime());
        topStore->selectBox (x);
    }
}

void SourcePositions::joinListPart (std::size_t k, const list& values)
{
    copyWithin (values, joinParts[k]);
    // The joined list is rebuilt from all three parts each time, so a part that has not arrived
    // adds nothing; an all-empty result is not sent.
    joined.clear();
    for (const auto& part : joinParts)
        appendWithin (part, joined);
    if (!joined.empty())
        gateListToVoices (joined);
}

void SourcePositions::gateListToVoices (const list& values)
{
    for (auto& voice : voices)
        voice.syncTime (getCurrentTime());
    for (auto& voice : voices)
        voice.receiveList (values);
}

void SourcePositions::receiveVoiceReport (const list& report)
{
    // Outlets match 6 down to 1; voice k fills part k of the join.
    voiceRouter.route (report,
                       [this] (int outlet, const list& rest)
                       {
                           // Outlet 0 matches a leading 6, so for example [1, az, el] leaves
                           // outlet 5 and fills part 0. A report with nothing after its number
                           // bangs that part instead of setting it.
                           const int part = 5 - outlet;
                           const list* all =
                               rest.empty() ? voiceJoin.bangPart (part) : voiceJoin.setPart (part, rest);
                           // When the join yields no list, the positions and ZUB stay as they are.
                           if (all == nullptr)
                               return;
                           positionLists[0] = *all;
                           positionLists[1] = *all;
                           zub.syncTime (getCurrentTime());
                           zub.sourcePositions.set (*all);
                       });
}

void SourcePositions::receiveVoiceMute (double voice, double state)
{
    // Both values are truncated: voice 2.7 means voice 2, state 0.5 means unmute; 0 selects every
    // voice, and a number outside 1 to 6 matches none.
    const auto k = static_cast<long long> (std::trunc (voice));
    const bool mute = std::trunc (state) != 0.0;
    for (std::size_t v = 0; v < voices.size(); ++v)
        if (k == 0 || k == static_cast<long long> (v + 1))
            voices[v].setMuted (mute);
}

} // namespace RNBO
