#pragma once

// The source positions of the binaural child, as one unit of the top patcher: the six control voices,
// the three top-level list stores that Sphere selects (s[2], s[1], s), the three-part join of their lists
// gated to the voices, and the voice router and six-part join whose list becomes ZUB's source positions.
// Width, Elevation, Azimuth and Sphere come in; only the positions leave. The unit keeps no time of its
// own: it is the top patcher's, so whoever re-times it re-times the top patcher.
//
// Its voices and stores are children of the top patcher: they join the top patcher's ChildList in the
// order declared here (voices, s[2], s[1], s), which walks them for initialisation, set-up, preparation,
// rest, events and presets. The unit draws no seeds.
//
// Threads: construction on the constructing thread; reset and every inlet on the thread that drives the
// engine (reset also on the preparing thread, within the top patcher's initialisation). Nothing
// allocates for lists of typical length.

#include "patch/ChildList.h"
#include "patch/ChildPatcher.h"
#include "patch/core/BinauralChild.h"
#include "patch/objects/ListObjects.h"
#include "patch/top/CoreChildren.h"
#include "patch/top/StoreChildren.h"

#include <array>
#include <cstddef>

namespace RNBO
{

class SourcePositions final : public VoiceReceiver
{
public:
    static constexpr std::size_t voiceCount = 6;
    // The entries the unit adds to its owner's ChildList.
    static constexpr std::size_t childCount = voiceCount + 3;

    // owner: the patcher whose time the unit keeps; binaural: where the positions go (declared before
    // the unit, so it outlives it).
    template <typename List>
    SourcePositions (List& ownersChildren, TimedPatcher& owner, BinauralChild& binaural)
        : voices (ownersChildren), s2 (ownersChildren), s1 (ownersChildren), s0 (ownersChildren), top (owner),
          zub (binaural)
    {
        connect();
    }
    SourcePositions (const SourcePositions&) = delete;
    SourcePositions& operator= (const SourcePositions&) = delete;

    // Back to the state before any voice reported or any store sent (the owner's defaults).
    void reset();
    // Each voice, then s[2], s[1], s, processes n samples (they have no signals).
    void process (Index n) noexcept;

    // The control parameters, into every voice.
    void setWidth (double percent) noexcept { toVoices (&ControlVoiceChild::setWidth, percent); }
    void setElevation (double degrees) noexcept { toVoices (&ControlVoiceChild::setElevation, degrees); }
    void setAzimuth (double degrees) noexcept { toVoices (&ControlVoiceChild::setAzimuth, degrees); }
    // Sphere: each top-level store sends before the next one is selected, so the voices get part 1, then
    // parts 1 and 2, then all three.
    void selectSphere (double x);

    // VoiceReceiver: a voice's [k, azimuth, elevation] into part k of the six-part join, whose list goes
    // to ZUB; [voice, state] mutes one voice (0: all).
    void receiveVoiceReport (const list& report) override;
    void receiveVoiceMute (double voice, double state) override;

    MillisecondTime getCurrentTime() const override { return top.getCurrentTime(); }
    void syncTime (MillisecondTime time) override { top.syncTime (time); }

    ListedArray<ControlVoiceChild, voiceCount> voices;
    Listed<SphereListS2> s2;
    Listed<SphereListS1> s1;
    Listed<SphereListS0> s0;

private:
    void connect();
    void toVoices (void (ControlVoice::*set) (double), double v) noexcept;
    // Every part sends: a part that has not arrived yet counts as empty.
    void joinListPart (std::size_t k, const list& values);
    template <std::size_t K> void joinListPart (const list& values) { joinListPart (K, values); }
    void gateListToVoices (const list& values);

    TimedPatcher& top;
    BinauralChild& zub;
    std::array<list, 3> joinParts;
    list joined;
    Router<6> voiceRouter{{6.0, 5.0, 4.0, 3.0, 2.0, 1.0}};
    Join<voiceCount> voiceJoin;
    std::array<list, 2> positionLists;
    MemberListInlet<SourcePositions> joinInlet1{*this, &SourcePositions::joinListPart<0>},
        joinInlet2{*this, &SourcePositions::joinListPart<1>}, joinInlet3{*this, &SourcePositions::joinListPart<2>};
};

} // namespace RNBO
