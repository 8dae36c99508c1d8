#pragma once

// "p_obj-71", the tone section of the output section: per channel a low cut (high-pass), a high cut
// (low-pass) and a mid peak in series, each stage's coefficients from one coefficient object shared by
// both channels. The tone list sets the three frequencies and the mid gain; three start-up objects set
// the Q of each object to 0.7, which counts from the next tone list. Once the section has sounded, a new
// frequency (and the mid gain with it) glides there: the stages are designed again every
// Glide::controlStep samples from the gliding frequency (on a logarithmic scale) and gain, and land on
// exactly the design a held setting has.
//
// Threads: initializeMembers, setupObjects and prepare on the preparing thread (prepare may allocate); the
// tone list, clock events, messages and process on the audio thread, allocation-free.

#include "patch/objects/Biquad.h"
#include "patch/objects/FilterCoefficients.h"
#include "patch/objects/Glide.h"
#include "patch/objects/ListObjects.h"
#include "patch/output/UnitTiming.h"
#include "patch/ChildPatcher.h"

#include <array>

namespace RNBO
{

class ToneSection : public TimedObject, public EventTarget
{
public:
    enum Stage
    {
        lowcutStage,
        highcutStage,
        midStage,
        stageCount
    };

    enum Signal : Index
    {
        Left,
        Right
    };

    explicit ToneSection (ChildPatcher& owner);

    // Types 1, 0 and 4 at 1000 Hz, gain 1, Q 1, nothing computed yet (silence until each frequency
    // arrived once); start-up lists [0.7]; the patcher's rate back to 44100.
    void initializeMembers() override;
    // The tone list of the top patcher's set-up step.
    void setupObjects() override;
    // Sizes the work buffers and clears the histories of the biquads (OUT prepares its grandchildren on
    // the first prepare and after a change of rate or block size). A new rate computes the coefficients in
    // force again for it. May allocate.
    void prepare (SampleRate sampleRate, Index maxBlockSize) override;

    // Schedules the three start-up events at the section's current time (the output section's start-up).
    void scheduleStartupEvents();

    // The tone list [low cut Hz, high cut Hz, mid Hz, mid gain dB]: kept, then applied from the last
    // element present down, so a new mid gain counts for the mid frequency of the same list.
    void receiveToneList (const list& tone);
    // The four inlets the tone list reaches. Frequencies recompute their stage and write it into both
    // channels; the mid gain only stores.
    void setMidGain (double dB) noexcept;
    void setMidFrequency (double f) noexcept { setFrequency (midStage, f); }
    void setHighcutFrequency (double f) noexcept { setFrequency (highcutStage, f); }
    void setLowcutFrequency (double f) noexcept { setFrequency (lowcutStage, f); }

    // Left: input left through the three stages to output left; right likewise. Inputs and outputs must
    // not overlap.
    void process (const SampleValue* const* inputs, SampleValue* const* outputs, Index n) noexcept override;

    // Whether a frequency or the mid gain is on its way to a new value.
    bool gliding() const noexcept;

    // Start-up events of the three Q objects; "startupbang" to one of them; "listin" to message_obj-10.
    void processClockEvent (MillisecondTime time, ClockId id, bool hasValue, ParameterValue value) override;
    void onBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time) override;
    void onNumberMessage (MessageTag tag, MessageTag objectId, MillisecondTime time,
                          ParameterValue v) override;
    void onListMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, const list& v) override;
    // The section's object names for their hashes; null for any other.
    static const char* tagToName (MessageTag tag) noexcept;

    const FilterCoefficients& filter (Stage s) const noexcept { return filters[s]; }
    const BiquadCoefficients& stageCoefficients (int channel, Stage s) const noexcept
    {
        return biquads[static_cast<std::size_t> (channel)][s].coefficients();
    }

    MessageBox toneListBox;    // the tone list of the top patcher's set-up step
    list toneList;             // copy of the last tone list received
    MessageBox idleListBox;    // a stored list that nothing sends

private:
    // One start-up object: its clock event id, its path and the object whose Q it sets.
    struct StartupQ
    {
        ClockId eventId;
        const char* path;
        Stage target;
        MessageBox values;
    };

    void setFrequency (Stage s, double f) noexcept;
    void fire (StartupQ& object) noexcept;
    void run (const SampleValue* const* inputs, SampleValue* const* outputs, int count) noexcept;
    // Writes the design in force for stage s into both channels: the gliding one while it moves.
    void follow (Stage s) noexcept;

    std::array<FilterCoefficients, stageCount> filters;
    std::array<std::array<Biquad, stageCount>, 2> biquads;
    std::array<StartupQ, 3> startups;
    double midGainDb = 0.0;
    std::array<Glide, stageCount> frequencyGlides; // log2 of the frequency
    Glide midGainGlide;                            // dB
    bool started = false;                          // sounded since the last start or preparation
    UnitTiming timing;
    SignalBuffer t0, t1;
};

} // namespace RNBO
