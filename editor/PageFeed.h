#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace ZK
{

// Whether a meter snapshot is worth sending to the page. Fed the same snapshot (no sound while the host's
// engine runs), the page's screen fades its trails and then stops changing, and says so; sending that
// snapshot more would keep the web view's processes busy for a picture that no longer changes. A snapshot
// that differs is sent at once, and so is the next after `again` (something else the picture is drawn
// from changed: a parameter the screen is drawn from, the window's size, a new page, the window shown
// again). Each snapshot sent goes with a number, which the page gives back when it is still.
class SnapshotGate
{
public:
    // Whether to send `snapshot` (its JSON text); when it is, takes the number it goes with.
    bool shouldSend (const juce::String& snapshot, int& frame);
    // The page's screen is still, drawn last from the snapshot numbered `frame`, as the page reports it.
    // Only a whole number among those sent since the picture last changed holds the page; anything else
    // (a number from before, one never sent, a fraction, not a number) changes nothing. `placesSources`
    // false (exactly that boolean) says the still picture shows no source, so the parameters the screen
    // places its sources by do not change it.
    void pageIsStill (const juce::var& frame, const juce::var& placesSources = true) noexcept;
    void again() noexcept;
    // Whether `shouldSend` would send `snapshot` now, changing nothing.
    bool wouldSend (const juce::String& snapshot) const noexcept { return !held || snapshot != last; }
    // A parameter the screen is drawn from changed: the snapshot goes out again, unless the page is still
    // on a picture without sources (no sound), which that parameter leaves as it is.
    void geometryChanged() noexcept;

private:
    juce::String last;
    int next = 1;      // the number of the next snapshot sent
    int sameSince = 1; // the first number sent since the snapshot or the picture last changed
    bool held = false; // the page is still on what it would be sent
    bool heldWithoutSources = false;
};

// Decides what the page is sent and when. Every change the page draws from the host's side comes in
// here: host parameters, the plug-in state, bypass, the track, the version reply, and the meters (through
// the snapshot gate). Nothing goes to a page nobody sees: changes wait, each stream keeping only its
// newest, and all of them go out in the frame the page is seen again, before its meters. While the page
// is seen they go out once per frame, at most one event per parameter with its newest value: the page
// renders a changed knob once a frame, not once per host block. A frame that the page draws anyway (its
// meters go out) carries them; one that would carry nothing but parameters goes only every
// `parameterFrames`-th frame, which halves what a knob automated in silence costs.
//
// Threads: message thread only. The audio thread's changes reach it through the editor's polls.
class PageFeed
{
public:
    // A frame every 47 ms, about 21 a second: a knob following automation still moves rather than jumps,
    // and the page's processes render at most that often, however often the host moves its parameters.
    static constexpr int frameMs = 47;
    // Parameters alone go every second frame at most: 94 ms, about 11 renderings a second, still a knob
    // that moves; the newest value goes at the latest one frame after the host's last change.
    static constexpr int parameterFrames = 2;

    using Emit = std::function<void (const juce::String& eventId, const juce::var& payload)>;
    // The meters' snapshot as the page is sent it ("draw.json"); nothing when there is none.
    using Snapshot = std::function<std::optional<juce::var>()>;

    // `screenParameters`: the host indices of the parameters the page's screen is drawn from; a change of
    // one of them sends a still page the meters again.
    PageFeed (Emit emit, Snapshot snapshot, std::vector<int> screenParameters);

    // A host parameter's new value (its host index, the value in the parameter's own units).
    void parameter (int hostIndex, double value);
    void state (const juce::var& payload);
    void bypass (bool isBypassed);
    void track (const juce::var& payload);
    void versionCheck (const juce::var& payload);

    // One frame: while `seen`, everything waiting goes to the page, then the meters' snapshot if the gate
    // lets it; otherwise nothing is sent. The first frame seen after an unseen one sends the meters again.
    void frame (bool seen);

    // The gate, for the page's still reports and for what else the screen is drawn from (a resize).
    SnapshotGate& meters() noexcept { return gate; }

private:
    void sendParameters();
    void sendMeters (std::optional<juce::var> draw, const juce::String& text);

    const Emit emit;
    const Snapshot snapshot;
    const std::vector<int> screenParameters;
    SnapshotGate gate;
    bool wasSeen = true;
    int framesSinceParameters = parameterFrames; // frames seen since parameters last went out

    // Waiting for the next frame seen: each parameter's newest value by host index, and each other
    // stream's newest payload.
    std::map<int, double> parameters;
    std::optional<juce::var> pendingState, pendingTrack, pendingVersionCheck;
    std::optional<bool> pendingBypass;
};

} // namespace ZK
