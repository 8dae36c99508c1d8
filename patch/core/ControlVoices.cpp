/*
 * Runs a control voice's message path. receiveList cuts the joined position list to size, splits
 * it into azimuths and elevations, and routes each value by its index plus one to the voice that
 * matches it. A routed value passes through its number box, the scale that Width sets and the
 * Azimuth or Elevation operand. VoiceModulo then wraps the azimuth or folds the elevation.
 * sendAzimuthOut packs the [azimuth, elevation] pair and reports it to the receiver only when it
 * changed. The routers match nothing but 0 and reports carry no voice number until startup has
 * run, either from the scheduled clock event or from a startupbang.
 */
#include "patch/core/ControlVoices.h"

#include "patch/objects/MessageTags.h"
#include "platform/rnbo/RNBO_PatcherState.h"
#include "patch/objects/PatcherClock.h"

namespace RNBO
{

namespace
{
// Object paths of the five number boxes, in Box order, and of the start-up object.
constexpr std::array<const char*, 5> boxPaths{"p_obj-226/number_obj-59", "p_obj-226/number_obj-60",
                                              "p_obj-226/number_obj-147", "p_obj-226/number_obj-164",
                                              "p_obj-226/number_obj-182"};
constexpr const char* startupPath = "p_obj-226/loadbang_obj-2";

// One reflection at a pole: 180 - x above 0, -180 - x below.
double reflect (double x) noexcept
{
    // Mirrors x about +90 or -90: 100 gives 80 and -100 gives -80, while 300 gives -120, which a
    // second reflection turns into -60.
    return x >= 0.0 ? 180.0 - x : -180.0 - x;
}
bool inRange (double x) noexcept
{
    return x >= -90.0 && x <= 90.0;
}
} // namespace

double VoiceModulo::wrap() const noexcept
{
    const double x = stored + o;
    // o moves the kept azimuth by the current fold, so after one reflection of the elevation the
    // azimuth comes out turned by 180 degrees.
    return x >= 0.0 ? ModuloOp::apply (x, 360.0) - 180.0 : ModuloOp::apply (x, -360.0) + 180.0;
}

double VoiceModulo::elevationIn (double x) noexcept
{
    // Each branch below sets o before it returns, so a wrap that follows uses the offset of the
    // fold just chosen.
    x = x < -540.0 ? -540.0 : (x > 540.0 ? 540.0 : x);
    if (inRange (x))
    {
        o = 0.0;
        return x;
    }
    const double once = reflect (x);
    if (inRange (once))
    {
        // One reflection is enough for 120, which gives 60. For 300 the first reflection gives
        // -120, which is still out of range, so the code falls through to o = -360 and -60.
        o = -180.0;
        return once;
    }
    o = -360.0;
    return reflect (once);
}

ControlVoice::ControlVoice (const char* name) : ChildPatcher (name, {0, 0, 0})
{
    // Reserving the lists here lets receiveList and sendAzimuthOut fill them on the audio thread
    // without allocating for typical lengths.
    for (auto* l : {&kept, &even, &odd, &report})
        l->reserve (typicalLength);
    boxes[width].setRange (0.0, 200.0);
}

void ControlVoice::initializeMembers()
{
    muted = false;
    started = false;
    for (auto& box : boxes)
    {
        box.setFormat (NumberBox::floatFormat);
        box.setValue (0.0);
    }
    // The routers keep matching 0 until startup sets the voice number, so no index + 1 from a list
    // reaches this voice before then.
    azimuthRouter.setMatch (0, 0.0);
    elevationRouter.setMatch (0, 0.0);
    azimuthPack.setElement (0, 0.0);
    azimuthPack.setElement (1, 0.0);
    elevationPack.setElement (0, 0.0);
    elevationPack.setElement (1, 0.0);
    outputPack.setElement (0, 0.0);
    outputPack.setElement (1, 0.0);
    // The scales map 1:1 over the full range until setWidth rewrites their output limits.
    azimuthScale = ScaleObject{-180.0, 180.0, -180.0, 180.0, 1.0};
    elevationScale = ScaleObject{-90.0, 90.0, -90.0, 90.0, 1.0};
    widthRatio.setRight (100.0);
    azimuthOperand = elevationOperand = 0.0;
    lastScaledAzimuth = lastScaledElevation = 0.0;
    report.clear();
    report.push (0.0);
    changeFilter.changed (report); // the filter starts from [0]
    report.clear();
    kept.clear();
}

void ControlVoice::setupObjects() noexcept
{
    for (auto box : {sourceAzimuth, sourceElevation, width})
        boxes[box].setFormat (NumberBox::floatFormat);
    boxes[sourceAzimuth].setValue (0.0);
    boxes[sourceElevation].setValue (0.0);
}

void ControlVoice::startUp (MillisecondTime now)
{
    syncTime (now);
    modulo.syncTime (now);
    // Without an engine nothing is scheduled, and the voice starts only when a startupbang message
    // arrives.
    if (auto* engine = getEngine())
        engine->scheduleClockEvent (this, startupBangEventId, getCurrentTime());
}

void ControlVoice::onClock (ClockId id, bool, ParameterValue)
{
    if (id == startupBangEventId)
        startup();
}

void ControlVoice::startup()
{
    if (receiver != nullptr)
    {
        receiver->syncTime (getCurrentTime());
        // The receiver is re-timed first and then told that this voice is unmuted (state 0).
        receiver->receiveVoiceMute (voiceNumber, 0.0);
    }
    azimuthRouter.setMatch (0, voiceNumber);
    elevationRouter.setMatch (0, voiceNumber);
    started = true;
}

void ControlVoice::receiveList (const list& values)
{
    // Cut to what the lists hold (six voices take the first twelve values).
    copyWithin (values, kept);
    // even receives the azimuths and odd the elevations, matching how the feeds below use them.
    deinterleave (kept, even, odd);
    // Elevations first, then azimuths; each pair [index + 1, value] is routed to the voice it names.
    auto feed = [] (const list& side, Pack& pack, Router<1>& router, auto&& path)
    {
        forEachIndexed (side,
                        [&] (double v, double index)
                        {
                            // The value fills the pack's cold slot first, so hot(index + 1) emits
                            // [index + 1, value]. The router passes the remaining [value] on only
                            // when index + 1 equals its match.
                            pack.setElement (1, v);
                            router.route (pack.hot (index + 1.0),
                                          [&] (int, const list& rest) { path (rest[0]); });
                        });
    };
    // Elevations run first, so each azimuth report that follows already carries the new elevation
    // and fold offset.
    feed (odd, elevationPack, elevationRouter,
          [this] (double v) { sourcePath (sourceElevation, &ControlVoice::elevationRun, v); });
    feed (even, azimuthPack, azimuthRouter,
          [this] (double v) { sourcePath (sourceAzimuth, &ControlVoice::azimuthRun, v); });
}

void ControlVoice::sourcePath (std::size_t box, void (ControlVoice::*run) (double), double s)
{
    // The value the box returns drives the chain, not the raw input.
    s = boxes[box].setValue (s);
    // The patch feeds the scale twice (directly and through a value store); the change filter drops
    // the second, identical report.
    (this->*run) (s);
    (this->*run) (s);
}

void ControlVoice::azimuthRun (double s)
{
    // Keeping the scaled value lets setAzimuth run the chain again with a new operand and no new
    // source value.
    lastScaledAzimuth = azimuthScale.map (s);
    modulo.syncTime (getCurrentTime());
    sendAzimuthOut (modulo.azimuthIn (lastScaledAzimuth + azimuthOperand));
}

void ControlVoice::elevationRun (double s)
{
    lastScaledElevation = elevationScale.map (s);
    foldElevation (lastScaledElevation + elevationOperand);
}

void ControlVoice::foldElevation (double x)
{
    modulo.syncTime (getCurrentTime());
    // The folded elevation goes into its box and then into the pack's second slot, where it waits
    // to pair with the azimuth sent next.
    const double e = boxes[elevationOut].setValue (modulo.elevationIn (x));
    outputPack.setElement (1, e);
    // Every elevation change ends with the azimuth again, with the new fold offset.
    sendAzimuthOut (modulo.wrap());
}

void ControlVoice::sendAzimuthOut (double r)
{
    r = boxes[azimuthOut].setValue (r);
    const list& pair = outputPack.hot (r);
    // An unchanged pair ends here, and neither the report nor the receiver sees it.
    if (!changeFilter.changed (pair))
        return;
    report.clear();
    // Before startup the report is only [azimuth, elevation], with no voice number in front.
    if (started)
        report.push (voiceNumber);
    for (const double v : pair)
        report.push (v);
    if (receiver != nullptr)
    {
        receiver->syncTime (getCurrentTime());
        receiver->receiveVoiceReport (report);
    }
}

void ControlVoice::setWidth (double w)
{
    w = boxes[width].setValue (w);
    const double ratio = widthRatio.left (w);
    // With a ratio of 0.5 the elevation range becomes -45 to 45 and the azimuth range -90 to 90.
    // Each side is then run again from the value its source box holds, elevation first so that the
    // last report reflects both new ranges.
    const double e = 90.0 * ratio;
    elevationScale.outLow = e * -1.0;
    elevationScale.outHigh = e;
    elevationRun (boxes[sourceElevation].value());
    const double a = 180.0 * ratio;
    azimuthScale.outLow = a * -1.0;
    azimuthScale.outHigh = a;
    azimuthRun (boxes[sourceAzimuth].value());
}

void ControlVoice::setAzimuth (double degrees)
{
    // Only the operand changes; the chain reuses the last scaled azimuth instead of reading the
    // source box again.
    azimuthOperand = degrees;
    modulo.syncTime (getCurrentTime());
    sendAzimuthOut (modulo.azimuthIn (lastScaledAzimuth + azimuthOperand));
}

void ControlVoice::setElevation (double degrees)
{
    elevationOperand = degrees;
    foldElevation (lastScaledElevation + elevationOperand);
}

void ControlVoice::boxValin (std::size_t box, double v)
{
    switch (box)
    {
    case sourceAzimuth:
        sourcePath (sourceAzimuth, &ControlVoice::azimuthRun, v);
        break;
    case sourceElevation:
        sourcePath (sourceElevation, &ControlVoice::elevationRun, v);
        break;
    case width:
        setWidth (v);
        break;
    case azimuthOut:
        sendAzimuthOut (v);
        break;
    // A valin to the elevation output box only updates the pack's second slot, and nothing is sent
    // until the next azimuth.
    default:
        outputPack.setElement (1, boxes[elevationOut].setValue (v));
        break;
    }
}

void ControlVoice::handleNumber (MessageTag tag, MessageTag objectId, ParameterValue value)
{
    // A message whose object matches none of the five box paths is ignored.
    for (std::size_t b = 0; b < boxPaths.size(); ++b)
    {
        if (objectId != tagHash (boxPaths[b]))
            continue;
        if (tag == tags::valin)
            boxValin (b, value);
        else if (tag == tags::format)
            boxes[b].setFormat (value);
    }
}

void ControlVoice::handleBang (MessageTag tag, MessageTag objectId)
{
    // This starts the voice directly, the same as the scheduled start-up event does.
    if (tag == tags::startupbang && objectId == tagHash (startupPath))
        startup();
}

const char* ControlVoice::ownName (MessageTag tag)
{
    for (const char* name : {"valin", "format", "startupbang", startupPath})
        if (tagHash (name) == tag)
            return name;
    for (const char* path : boxPaths)
        if (tagHash (path) == tag)
            return path;
    // Unknown tags give an empty string, not nullptr.
    return "";
}

void ControlVoice::savePresetState (PatcherState& state)
{
    // No values are written, and the results of the calls are discarded.
    auto& reflections = state.getSubState ("__sps").getSubState ("modulo").getSubState ("__sps");
    reflections.getSubState ("p_obj-60");
    reflections.getSubState ("p_obj-61");
}

void ControlVoice::process (ConstSignalArray inputs, Index numInputs, SignalArray outputs, Index numOutputs,
                            Index n)
{
    if (!muted)
    {
        // An unmuted voice processes as any child does.
        ChildPatcher::process (inputs, numInputs, outputs, numOutputs, n);
        return;
    }
    // A muted voice re-times but does not count samples.
    clock.blockSize = static_cast<int> (n);
    syncTime (engineTime());
}

} // namespace RNBO
