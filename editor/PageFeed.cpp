#include "editor/PageFeed.h"

#include "editor/PageProtocol.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ZK
{

bool SnapshotGate::shouldSend (const juce::String& snapshot, int& frame)
{
    if (snapshot != last)
    {
        last = snapshot;
        again();
    }
    if (held)
        return false;
    frame = next++;
    return true;
}

void SnapshotGate::pageIsStill (const juce::var& frame, const juce::var& placesSources) noexcept
{
    if (!frame.isInt() && !frame.isInt64() && !frame.isDouble())
        return;
    // Compared as a double, which holds every int exactly: no conversion of a value out of range. A NaN
    // fails every comparison.
    const auto number = static_cast<double> (frame);
    // A page still on an older snapshot, or on the picture before the last change, has yet to draw this one.
    if (number == std::floor (number) && number >= sameSince && number < next)
    {
        held = true;
        heldWithoutSources = placesSources.isBool() && !static_cast<bool> (placesSources);
    }
}

void SnapshotGate::again() noexcept
{
    sameSince = next;
    held = false;
    heldWithoutSources = false;
}

void SnapshotGate::geometryChanged() noexcept
{
    if (!(held && heldWithoutSources))
        again();
}

PageFeed::PageFeed (Emit e, Snapshot s, std::vector<int> screen)
    : emit (std::move (e)), snapshot (std::move (s)), screenParameters (std::move (screen))
{
}

void PageFeed::parameter (int hostIndex, double value)
{
    parameters[hostIndex] = value;
}

void PageFeed::state (const juce::var& payload)
{
    pendingState = payload;
}

void PageFeed::bypass (bool isBypassed)
{
    pendingBypass = isBypassed;
}

void PageFeed::track (const juce::var& payload)
{
    pendingTrack = payload;
}

void PageFeed::versionCheck (const juce::var& payload)
{
    pendingVersionCheck = payload;
}

void PageFeed::frame (bool seen)
{
    const bool seenAgain = seen && !wasSeen;
    wasSeen = seen;
    if (!seen)
        return;
    // The screen was not drawn while unseen: its picture is out of date, whatever the meters say.
    if (seenAgain)
        gate.again();

    // The meters come from the processor, not from what the page was sent: taken first, they tell whether
    // the page draws this frame anyway.
    auto draw = snapshot();
    const auto text = draw ? juce::JSON::toString (*draw, true) : juce::String();
    const bool drawsAnyway = seenAgain || (draw && gate.wouldSend (text));
    framesSinceParameters = std::min (framesSinceParameters + 1, parameterFrames);
    if (framesSinceParameters == parameterFrames || drawsAnyway)
        sendParameters();
    if (auto payload = std::exchange (pendingState, std::nullopt))
        emit (page::event::state, *payload);
    if (const auto isBypassed = std::exchange (pendingBypass, std::nullopt))
    {
        auto payload = juce::DynamicObject::Ptr (new juce::DynamicObject());
        payload->setProperty ("isBypassed", *isBypassed);
        emit (page::event::bypass, payload.get());
    }
    if (auto payload = std::exchange (pendingVersionCheck, std::nullopt))
        emit (page::event::versioncheck, *payload);
    if (auto payload = std::exchange (pendingTrack, std::nullopt))
        emit (page::event::track, *payload);
    // Last: the screen is drawn from the parameters sent before.
    sendMeters (std::move (draw), text);
}

void PageFeed::sendParameters()
{
    const auto changed = std::exchange (parameters, {});
    // Counted from the last frame that sent any: the first change after a quiet spell goes at once.
    if (!changed.empty())
        framesSinceParameters = 0;
    for (const auto& [index, value] : changed)
    {
        auto payload = juce::DynamicObject::Ptr (new juce::DynamicObject());
        payload->setProperty ("index", index);
        payload->setProperty ("value", value);
        emit (page::event::param, payload.get());
        // Any other parameter leaves the screen's picture as it is: a still page rests through its
        // automation.
        if (std::find (screenParameters.begin(), screenParameters.end(), index) != screenParameters.end())
            gate.geometryChanged();
    }
}

void PageFeed::sendMeters (std::optional<juce::var> draw, const juce::String& text)
{
    int number = 0;
    if (!draw || !gate.shouldSend (text, number))
        return;
    if (auto* object = draw->getDynamicObject())
        object->setProperty ("frame", number);
    emit (page::event::draw, *draw);
}

} // namespace ZK
