#pragma once

#include "patch/objects/ControlValues.h"
#include "patch/objects/ListObjects.h"
#include "patch/ChildPatcher.h"

#include <array>

namespace RNBO
{

// Where a voice reports: the top level's voice router ([k, azimuth, elevation]) and its mute handler
// ([voice, state]). The voice re-times the receiver with its own time before each call.
class VoiceReceiver : public virtual TimedPatcher
{
public:
    virtual void receiveVoiceReport (const list& report) = 0;
    virtual void receiveVoiceMute (double voice, double state) = 0;
};

// "modulo" of a voice (with its reflections "p_obj-60" and "p_obj-61"): wraps the azimuth into
// -180 to 180 and folds an elevation past a pole back into range, turning the azimuth by 180 degrees.
//
// Threads: the audio thread. Nothing allocates.
class VoiceModulo : public TimedObject
{
public:
    using TimedObject::TimedObject;

    // theta in degrees; keeps theta + 180 for later re-wraps and returns the wrapped azimuth.
    double azimuthIn (double theta) noexcept
    {
        stored = theta + 180.0;
        return wrap();
    }
    // The kept azimuth with the current fold offset, wrapped into -180 to 180.
    double wrap() const noexcept;
    // x in degrees (limited to -540 to 540); returns the elevation in -90 to 90 for every x the patch
    // produces and sets the fold offset (0, -180 after one reflection, -360 after two).
    double elevationIn (double x) noexcept;

    double offset() const noexcept { return o; }
    void initializeMembers() override { stored = o = 0.0; }

private:
    double stored = 0.0;
    double o = 0.0;
};

// "p_obj-226", one of the six control voices: takes its (azimuth, elevation) pair from the joined
// source-position list, scales it by Width, adds Azimuth and Elevation, wraps and folds it, and
// reports [k, azimuth, elevation] to the top level when the pair changed. No signals.
//
// Threads: as ChildPatcher; every inlet runs on the audio thread and allocates nothing for lists of
// up to 16 values.
class ControlVoice : public ChildPatcher
{
public:
    explicit ControlVoice (const char* name);

    void setReceiver (VoiceReceiver* r) noexcept { receiver = r; }
    // Voice k (1 to 6), set right after initialise.
    void setVoiceNumber (int k) noexcept { voiceNumber = k; }
    int voice() const noexcept { return voiceNumber; }
    // Object set-up: the boxes float, the source values 0.
    void setupObjects() noexcept override;
    // Re-times the voice and its modulo, then schedules the voice's start-up event at its current time.
    void startUp (MillisecondTime now) override;

    // The joined source-position list: voice k takes elements 2k - 2 (azimuth) and 2k - 1 (elevation).
    void receiveList (const list& values);
    // Width in percent (0 to 200), as a "valin" to "p_obj-226/number_obj-147".
    void setWidth (double w);
    // Azimuth and Elevation parameters: the operand, then the path again from the last scaled value.
    void setAzimuth (double degrees);
    void setElevation (double degrees);

    void setMuted (bool m) noexcept { muted = m; }
    const list& lastList() const noexcept { return kept; }

    // The voice stores nothing: only the empty entries of "modulo" and its two reflections.
    void savePresetState (PatcherState& state) override;

    void process (ConstSignalArray inputs, Index numInputs, SignalArray outputs, Index numOutputs,
                  Index n) override;
    // A voice has no signals: it rests as it processes.
    bool rest (Index n) override
    {
        process (nullptr, 0, nullptr, 0, n);
        return true;
    }
    void handleNumber (MessageTag tag, MessageTag objectId, ParameterValue value) override;
    void handleBang (MessageTag tag, MessageTag objectId) override;
    const char* ownName (MessageTag tag) override;

    VoiceModulo modulo{*this};

protected:
    void initializeMembers() override;
    void onClock (ClockId id, bool, ParameterValue) override;

private:
    enum Box
    {
        sourceAzimuth,   // number_obj-59
        sourceElevation, // number_obj-60
        width,           // number_obj-147
        azimuthOut,      // number_obj-164
        elevationOut,    // number_obj-182
        boxCount
    };
    void startup();
    void boxValin (std::size_t box, double v);
    // A source value into its number box, then its chain (azimuthRun or elevationRun).
    void sourcePath (std::size_t box, void (ControlVoice::*run) (double), double s);
    void azimuthRun (double s);
    void elevationRun (double s);
    void foldElevation (double x);
    void sendAzimuthOut (double r);

    VoiceReceiver* receiver = nullptr;
    int voiceNumber = 0;
    bool muted = false;
    bool started = false;
    std::array<NumberBox, boxCount> boxes;
    Router<1> azimuthRouter{{0.0}}, elevationRouter{{0.0}};
    Pack azimuthPack{0.0, 0.0}, elevationPack{0.0, 0.0}, outputPack{0.0, 0.0};
    ScaleObject azimuthScale, elevationScale;
    DivideObject widthRatio{100.0};
    double azimuthOperand = 0.0, elevationOperand = 0.0;
    double lastScaledAzimuth = 0.0, lastScaledElevation = 0.0;
    ChangeFilter changeFilter;
    list kept, even, odd, report;
};

} // namespace RNBO
