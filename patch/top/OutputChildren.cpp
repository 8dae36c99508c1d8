/*
 * Runs the "OUT" child's audio chain and keeps the state the top patcher writes into it. Each
 * block goes through the two input biquads, the EXT child and a sequence of unchanged-pass stages
 * for EQ, p_obj-71 and LIM, with trim, Style and volume gains in between. The chain rotates four
 * scratch buffers between stages. initializeMembers, setupObjects, allocateBuffers,
 * prepareToProcess and scheduleStartupEvents reach the two patcher children, EXT and p_obj_74,
 * directly. Incoming messages are handled here first and then forwarded to both children.
 */
#include "patch/top/OutputChildren.h"

#include "patch/objects/MessageTags.h"

namespace RNBO
{

namespace
{
// Object id that onNumberMessage and onListMessage compare against, so that only "listin" aimed at
// this message box changes it.
constexpr MessageTag message87Id = tagHash ("OUT/message_obj-87");
// Names that tagToName answers itself before asking the children.
constexpr const char* names[] = {"listout", "OUT/message_obj-87", "listin"};

// Until the equaliser, the tone section and the limiter are built they pass the pair on unchanged.
void passPair (const double* in0, const double* in1, double* out0, double* out1, Index n) noexcept
{
    copySignal (in0, out0, n);
    copySignal (in1, out1, n);
}
} // namespace

// Returns every member to its start state; the trim starts at 3 on both sides, while the Style and
// volume gains start at zero.
void RNBOSubpatcher_709::initializeMembers()
{
    volumeGains = {};
    fixedGains = {3.0, 3.0};
    fixedGainList.clear();
    styleGains = {};
    styleGainKept = 0.0;
    styleGainList.clear();
    styleChainList.clear();
    toneListCopy.clear();
    message_obj_87.set (list{});
    for (auto& b : inputBiquads)
        b.setCoefficients ({});
    p_obj_71.toneList.clear();
    for (auto& band : EQ.bands)
    {
        band.routeInput32.clear();
        band.routeInput31.clear();
        band.settings32.clear();
        band.settings31.clear();
    }
    LIM.mode = LimiterModeState{};
    // The limiter starts muted until a settings list reaches the mode inlet.
    LIM.lim.muted = true;
    LIM.lim.settings = LimiterSettings{};
    forEachPatcherChild (
        [this] (ChildPatcher& child)
        {
            // Each child is linked with this patcher as both of the last two arguments before it
            // initialises.
            child.link (getEngine(), this, this);
            child.initialize();
            child.setParameterOffset (0);
        });
    // Makes this object the receiver of p_obj_74's coefficient outlet, which calls
    // setInputCoefficient.
    p_obj_74.setTarget (this);
}

void RNBOSubpatcher_709::setupObjects()
{
    message_obj_87.set (list{1.678804});
    LIM.lim.setupObjects();
    p_obj_71.toneListBox.set (list{20.0, 20000.0, 2550.0, 0.0});
    EXT.setupObjects();
}

void RNBOSubpatcher_709::allocateBuffers()
{
    LIM.lim.allocateBuffers();
    EXT.allocateBuffers();
}

void RNBOSubpatcher_709::prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force)
{
    // Scratch buffers only grow, so a smaller block size keeps the larger memory.
    for (auto& b : work)
        if (b.size() < maxBlockSize)
            b.resize (maxBlockSize);
    // This patcher is prepared before its children, in the same order for every call.
    ChildPatcher::prepareToProcess (sampleRate, maxBlockSize, force);
    forEachPatcherChild ([&] (ChildPatcher& child)
                         { child.prepareToProcess (sampleRate, maxBlockSize, force); });
}

void RNBOSubpatcher_709::setupObjectsForRate()
{
    for (auto& b : inputBiquads)
        b.prepare (true);
    LIM.settingsInlet.setSampleRate (sampleRate());
}

void RNBOSubpatcher_709::scheduleStartupEvents (MillisecondTime time)
{
    syncTime (time);
    LIM.syncTime (time);
    EQ.syncTime (time);
    for (auto& band : EQ.bands)
        band.syncTime (time);
    p_obj_71.syncTime (time);
    EXT.scheduleStartupEvents (time);
    p_obj_74.scheduleStartupEvents (time);
}

void RNBOSubpatcher_709::perform (const SampleValue* const* inputs, SampleValue* const* outputs,
                                  Index count) noexcept
{
    // perform's loops and the biquads take an int count, while EXT and passPair take the Index.
    const int n = static_cast<int> (count);
    double* s0 = work[0].data();
    double* s1 = work[1].data();
    double* s2 = work[2].data();
    double* s3 = work[3].data();

    // The input tilt filters write into s0/s1, and EXT then writes its result into s2/s3.
    inputBiquads[0].process (inputs[0], s0, n);
    inputBiquads[1].process (inputs[1], s1, n);
    {
        const double* in[2] = {s0, s1};
        double* out[2] = {s2, s3};
        EXT.process (in, 2, out, 2, count);
    }
    // After this stage left is in s1 and right in s0; the next stage puts left in s3 and right in
    // s2.
    passPair (s2, s3, s1, s0, count); // EQ
    passPair (s1, s0, s3, s2, count); // p_obj-71

    // Trim, Style and volume in series; left leaves in s0, right in s3.
    for (int i = 0; i < n; ++i)
    {
        // The left loop must run first: it reads left from s3 before the right loop overwrites s3
        // with the right channel taken from s2.
        s0[i] = s3[i] * fixedGains[0];
        s3[i] = s0[i] * styleGains[0];
        s0[i] = s3[i] * volumeGains[0];
    }
    for (int i = 0; i < n; ++i)
    {
        s3[i] = s2[i] * fixedGains[1];
        s2[i] = s3[i] * styleGains[1];
        s3[i] = s2[i] * volumeGains[1];
    }
    // The limiter stage copies left from s0 and right from s3 to the two outputs.
    passPair (s0, s3, outputs[0], outputs[1], count); // LIM
    // p_obj_74 gets no audio; it runs only for its timing and its coefficient output.
    p_obj_74.process (nullptr, 0, nullptr, 0, count);
}

void RNBOSubpatcher_709::setInputCoefficient (int k, double value) noexcept
{
    for (auto& b : inputBiquads)
    {
        BiquadCoefficients c = b.coefficients();
        double* fields[5] = {&c.a0, &c.a1, &c.a2, &c.b1, &c.b2};
        // An index outside 0..4 changes no field, but each biquad still has its current
        // coefficients set again.
        if (k >= 0 && k < 5)
            *fields[k] = value;
        b.setCoefficients (c);
    }
}

void RNBOSubpatcher_709::setStyleGainPair (double gain)
{
    // The Style gain is stored three ways: as a scalar, as a one-element list and as the pair that
    // perform multiplies by.
    styleGainKept = gain;
    styleGainList.clear();
    styleGainList.push (gain);
    styleGains = {gain, gain};
}

void RNBOSubpatcher_709::setFixedGains (const list& values)
{
    fixedGainList = values;
    // An empty list sets both trim gains to 0, which silences the output.
    const double g = values.empty() ? 0.0 : values[0];
    fixedGains[1] = g;
    fixedGains[0] = g;
}

void RNBOSubpatcher_709::receiveLimiterSettings (const list& values)
{
    // OUT's clock is passed down to LIM and then to lim, and the mode inlet hears the list before
    // the settings inlet.
    LIM.syncTime (getCurrentTime());
    LIM.modeInlet.receiveSettingsList (values);
    LIM.lim.syncTime (LIM.getCurrentTime());
    LIM.settingsInlet.receiveList (values);
}

void RNBOSubpatcher_709::receiveStyleList (const list& values)
{
    styleChainList = values;
    p_obj_74.syncTime (getCurrentTime());
    p_obj_74.receiveStyleList (values);
}

void RNBOSubpatcher_709::onNumberMessage (MessageTag tag, MessageTag objectId, MillisecondTime time,
                                          ParameterValue v)
{
    syncTime (time);
    // Only a "listin" addressed to message_obj-87 changes the box; every message is still
    // forwarded to both children.
    if (tag == tags::listin && objectId == message87Id)
        message_obj_87.set (v);
    forEachPatcherChild ([&] (ChildPatcher& child) { child.onNumberMessage (tag, objectId, time, v); });
}

void RNBOSubpatcher_709::onListMessage (MessageTag tag, MessageTag objectId, MillisecondTime time,
                                        const list& values)
{
    syncTime (time);
    if (tag == tags::listin && objectId == message87Id)
        message_obj_87.set (values);
    forEachPatcherChild ([&] (ChildPatcher& child) { child.onListMessage (tag, objectId, time, values); });
}

// A bang to the message box does nothing: its list is never sent.
void RNBOSubpatcher_709::onBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time)
{
    syncTime (time);
    forEachPatcherChild ([&] (ChildPatcher& child) { child.onBangMessage (tag, objectId, time); });
}

void RNBOSubpatcher_709::onBufferUpdate (DataRefIndex index, MillisecondTime time)
{
    forEachPatcherChild ([&] (ChildPatcher& child) { child.onBufferUpdate (index, time); });
}

const char* RNBOSubpatcher_709::tagToName (MessageTag tag)
{
    // A tag this patcher owns is answered without asking the children.
    if (const char* own = tags::findName (names, tag))
        return own;
    const char* answer = "";
    forEachPatcherChild (
        [&] (ChildPatcher& child)
        {
            // The first child that gives a non-empty name wins; when none does, the result is the
            // empty string.
            if (*answer == '\0')
                if (const char* name = child.tagToName (tag); name != nullptr)
                    answer = name;
        });
    return answer;
}

} // namespace RNBO
