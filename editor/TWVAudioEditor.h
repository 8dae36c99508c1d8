#pragma once

#include "editor/RNBOAudioEditor.h"
#include "plugin/TWVAudioProcessor.h"

// The product's editor: the web editor at the product's size, whose one document of its own is the meter
// snapshot "draw.json" the page draws its levels from. Message thread.
class TWVAudioEditor : public ZK::RNBOAudioEditor
{
public:
    explicit TWVAudioEditor (TWVAudioProcessor& processor);

    // "draw.json" exactly: the snapshot, when the meters changed since the last one.
    std::optional<juce::var> getResource (const juce::String& name) override;

    // {"peak": {"dry", "wet"}, "rms": {"dry", "wet"}} of the meters, which it resets; nothing when no
    // peak changed since the last snapshot. An RMS entry is the largest window value since the last
    // snapshot (0 when none completed).
    static std::optional<juce::var> meterSnapshot (ZK::DrawData& drawData);

private:
    TWVAudioProcessor& product;
};
