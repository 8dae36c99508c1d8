/*
 * Turns one control value into five filter coefficients for OUT, passing it through three
 * patchers. TiltDesigner takes the Style list and either scales its first element or passes it on,
 * then adds 24.4 and hands the result to TiltValuePath. TiltValuePath rewrites elements 3, 1 and 0
 * of its persistent four-element band list and sends the whole list to BandDesigner after each
 * change. BandDesigner keeps the last list and combines it with rate-derived corners into two
 * first-order sections merged as one biquad; its join's list goes back to
 * TiltDesigner::sendCoefficients and on to the target. At start-up, one clock event computes the
 * corners and another sends the stored start-up value into the value path.
 */
#include "patch/output/TiltDesigner.h"

#include "patch/PatchSupport.h"
#include "patch/objects/MessageTags.h"

#include <cmath>

namespace RNBO
{

namespace
{
// The system names this file uses more than once.
constexpr const char* startupValueName = "OUT/p_obj-74/loadmess_obj-17";
constexpr const char* designerStartupName = "OUT/p_obj-74/p_obj-29/loadbang_obj-3";
// Hashed at compile time, so handleBang compares tags without hashing the names on each bang.
constexpr MessageTag startupValueId = tagHash (startupValueName);
constexpr MessageTag designerStartupId = tagHash (designerStartupName);
constexpr const char* ownNames[] = {startupValueName, "startupbang"};
constexpr const char* designerNames[] = {designerStartupName};

constexpr double cornerHz = 1000.0;
constexpr double pi = 3.141592653589793;
// The second corner is cornerHz / cornerDivisor, 1000 / 4 = 250 Hz.
constexpr double cornerDivisor = 4.0;

double divideOrZero (double a, double b) noexcept
{
    return b == 0.0 ? 0.0 : a / b;
}

double rootOrZero (double x) noexcept
{
    // Zero and negative gains give 0, so design then gets p = 0 from divideOrZero, which makes h =
    // r = -1 and u1 = 1.
    return x <= 0.0 ? 0.0 : std::sqrt (x);
}

const char* nameOrEmpty (const char* name) noexcept
{
    return name != nullptr ? name : "";
}
} // namespace

// ---- p_obj-29 -------------------------------------------------------------------------------------

BandDesigner::BandDesigner() : ChildPatcher ("p_obj-29", {0, 0, 0})
{
    lastList.reserve (typicalLength);
}

void BandDesigner::initializeMembers()
{
    // cornerRate = 0 makes the next setupObjectsForRate recompute the corners for whatever rate is
    // in force.
    k1 = k2 = cornerRate = 0.0;
    stage1Right = stage2Right = g3 = 0.0;
    h = r = u1 = qq = l = u2 = 0.0;
    coeff0 = coeff1 = coeff2 = 0.0;
    for (int k = 0; k < 5; ++k)
        join.setPart (k, 0.0);
    lastList.clear();
}

void BandDesigner::setupObjectsForRate()
{
    // Recomputes only when the rate moved since the last corners, so a repeated prepare does not
    // redesign.
    if (sampleRate() != cornerRate)
        computeCorners (sampleRate());
}

void BandDesigner::computeCorners (double rate)
{
    cornerRate = rate;
    // Prewarped corners: at 48000 Hz, k1 = tan(pi / 48) ≈ 0.0655 and k2 = tan(pi / 192) ≈ 0.0164.
    k1 = std::tan (pi * cornerHz / rate);
    k2 = std::tan (pi * (cornerHz / cornerDivisor) / rate);
    // Redesigns with the kept list so new corners take effect without a new message; before any
    // list has arrived nothing is sent.
    if (!lastList.empty())
        design (lastList);
}

void BandDesigner::receiveList (const list& values)
{
    if (&values != &lastList)
        lastList = values;
    design (lastList);
}

// Two first-order low shelves, gain c at 0 Hz and 1 at the Nyquist frequency around corners K1 and K2,
// times the high-band gain G3 and the overall gain G. The stage values persist between lists.
void BandDesigner::design (const list& values)
{
    // Elements are taken from 3 down to 0. A shorter list reuses the stage values and coefficients
    // stored by earlier lists for the elements it lacks, and only element 0 produces output.
    const Index count = values.size();
    if (count > 3)
    {
        const double e3 = values[3];
        g3 = dbToGain (e3);
        // Kept so that element 2 of this list or a later one is measured against e3: c1 comes from
        // e2 - e3, for example -3 - (-6) = 3 dB with the starting bands.
        stage1Right = e3;
    }
    if (count > 2)
    {
        const double e2 = values[2];
        const double c1 = dbToGain (e2 - stage1Right);
        // p scales k1 by 1 / sqrt(c1); h, r and u1 are this section's denominator term, numerator
        // term and gain.
        const double p = divideOrZero (k1, rootOrZero (c1));
        h = divideOrZero (p - 1.0, p + 1.0);
        r = divideOrZero (p * c1 - 1.0, p * c1 + 1.0);
        u1 = divideOrZero (p * c1 + 1.0, p + 1.0);
        stage2Right = e2;
    }
    if (count > 1)
    {
        const double e1 = values[1];
        const double c2 = dbToGain (e1 - stage2Right);
        const double q = divideOrZero (k2, rootOrZero (c2));
        qq = divideOrZero (q - 1.0, q + 1.0);
        // Parts 4 and 3 are the product and sum of the two denominator terms, as multiplying (1 +
        // qq z^-1)(1 + h z^-1) gives; coeff1 and coeff2 do the same for the numerators, scaled by
        // u.
        join.setPart (4, qq * h);
        join.setPart (3, qq + h);
        l = divideOrZero (q * c2 - 1.0, q * c2 + 1.0);
        u2 = divideOrZero (q * c2 + 1.0, q + 1.0);
        // The overall scale is the product of both section gains and the high-band gain g3.
        const double u = u2 * g3 * u1;
        coeff0 = u;
        coeff1 = u * (l + r);
        coeff2 = u * l * r;
    }
    if (count > 0)
    {
        const double g = dbToGain (values[0]);
        join.setPart (2, g * coeff2);
        join.setPart (1, g * coeff1);
        // Only the return of setting part 0 is checked, so a coefficient list leaves only after
        // element 0 is handled.
        if (const list* coefficients = join.setPart (0, g * coeff0); coefficients != nullptr)
            if (designerOwner != nullptr)
            {
                designerOwner->syncTime (getCurrentTime());
                designerOwner->sendCoefficients (*coefficients);
            }
    }
}

void BandDesigner::scheduleStartupEvent()
{
    // Without an engine nothing is scheduled, and the corners wait for setupObjectsForRate.
    if (auto* engine = getEngine())
        engine->scheduleClockEvent (this, startupBangEventId, getCurrentTime());
}

void BandDesigner::onClock (ClockId id, bool, ParameterValue)
{
    if (id == startupBangEventId)
        computeCorners (sampleRate());
}

void BandDesigner::handleBang (MessageTag tag, MessageTag objectId)
{
    if (tag == tags::startupbang && objectId == designerStartupId)
        computeCorners (sampleRate());
}

const char* BandDesigner::ownName (MessageTag tag)
{
    // A null from findName becomes an empty string here, unlike TiltDesigner::ownName.
    return nameOrEmpty (tags::findName (designerNames, tag));
}

// ---- p_obj-6 --------------------------------------------------------------------------------------

TiltValuePath::TiltValuePath() : ChildPatcher ("p_obj-6", {0, 0, 0})
{
    bands.reserve (typicalLength);
}

void TiltValuePath::initializeMembers()
{
    // Starting band list [e0, e1, e2, e3]; e2 stays -3, since nothing in the value path rewrites
    // element 2.
    bands = list{-12.0, 0.0, -3.0, -6.0};
    add = AddObject{};
}

void TiltValuePath::receiveValue (double a)
{
    // Example: a = 50 gives x = 6, so e3 = 0 and e1 = -6. Each change is designed separately, so
    // the designer sees two intermediate lists before the offset.
    const double x = 0.12 * a;
    bands[3] = x - 6.0;
    sendToBandDesigner (bands);
    bands[1] = x * -1.0;
    sendToBandDesigner (bands);
    // Set before the offset so that e0 of this call already uses |a|; for a = 50 the right operand
    // is -2.85.
    add.setRight (-0.057 * std::fabs (a));
    addOffsetAndSend (add.lastLeft());
}

void TiltValuePath::receiveList (const list& values)
{
    addOffsetAndSend (0.12 * (values.empty() ? 0.0 : values[0]));
}

void TiltValuePath::addOffsetAndSend (double x)
{
    // bands persists, so this call changes only e0 and keeps the last e1 and e3.
    bands[0] = add.left (x) - 12.0;
    sendToBandDesigner (bands);
}

void TiltValuePath::sendToBandDesigner (const list& values)
{
    // Both pointers are set only by TiltDesigner::initializeMembers; until then lists are dropped.
    if (designerOwner == nullptr || bandDesigner == nullptr)
        return;
    designerOwner->syncTime (getCurrentTime());
    bandDesigner->syncTime (getCurrentTime());
    bandDesigner->receiveList (values);
}

// ---- p_obj-74 -------------------------------------------------------------------------------------

TiltDesigner::TiltDesigner() : ChildPatcher ("p_obj-74", {0, 0, 0})
{
    scaleOutput.reserve (typicalLength);
    single.reserve (typicalLength);
    children.checkComplete();
}

void TiltDesigner::initializeMembers()
{
    lower = -100.0;
    upper = 0.0;
    scaleOutput.clear();
    startupValue.set (75.0);
    // Each child is linked with this patcher in both roles, initialized, and given parameter
    // offset 0; the wiring below follows, so it is restored after every re-initialization.
    for (ChildPatcher* child : children)
    {
        child->link (getEngine(), this, this);
        child->initialize();
        child->setParameterOffset (0);
    }
    bandDesign.setTarget (this);
    valuePath.setDesigner (this, &bandDesign);
}

void TiltDesigner::prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force)
{
    ChildPatcher::prepareToProcess (sampleRate, maxBlockSize, force);
    for (ChildPatcher* child : children)
        child->prepareToProcess (sampleRate, maxBlockSize, force);
}

void TiltDesigner::startUp (MillisecondTime now)
{
    syncTime (now);
    bandDesign.syncTime (now);
    // The corners event is scheduled before the start-up message event, both at the current time.
    bandDesign.scheduleStartupEvent();
    if (auto* engine = getEngine())
        engine->scheduleClockEvent (this, startupMessageEventId, getCurrentTime());
}

void TiltDesigner::receiveStyleList (const list& values)
{
    // Bounds persist across lists. Example: [-150, -200] lowers the bound to -200, so v = -150
    // goes through the scale.
    if (values.size() > 2)
        upper = values[2];
    if (values.size() > 1)
        lower = values[1];
    const double v = values.empty() ? 0.0 : values[0];
    if (lower <= v && v <= upper)
    {
        single.clear();
        single.push (v);
        scaleList (single);
    }
    else
    {
        sendToValuePath (v);
    }
}

void TiltDesigner::scaleList (const list& values)
{
    scaleOutput.clear();
    for (const double x : values)
        scaleOutput.push (scale.map (x));
    // Only the first scaled element goes on; an empty result sends 0.
    sendToValuePath (scaleOutput.empty() ? 0.0 : scaleOutput[0]);
}

void TiltDesigner::sendToValuePath (double v)
{
    // Example: v = 10 lies above the default upper bound, bypasses the scale, and arrives as a =
    // 34.4.
    const double a = v + addend;
    valuePath.syncTime (getCurrentTime());
    valuePath.receiveValue (a);
}

void TiltDesigner::sendCoefficients (const list& coefficients) noexcept
{
    if (target == nullptr)
        return;
    // At most five elements are sent. A shorter list sends only its own, highest index first, and
    // the target is re-timed before each one.
    const int count = static_cast<int> (std::min<Index> (coefficients.size(), 5));
    for (int k = count - 1; k >= 0; --k)
    {
        target->syncTime (getCurrentTime());
        target->setInputCoefficient (k, coefficients[static_cast<Index> (k)]);
    }
}

void TiltDesigner::fireStartupMessage()
{
    if (const list* stored = startupValue.bang())
    {
        valuePath.syncTime (getCurrentTime());
        // This goes to the list inlet, so a stored 75 becomes x = 9 before the offset.
        valuePath.receiveList (*stored);
    }
}

void TiltDesigner::onClock (ClockId id, bool, ParameterValue)
{
    if (id == startupMessageEventId)
        fireStartupMessage();
}

void TiltDesigner::handleBang (MessageTag tag, MessageTag objectId)
{
    if (tag == tags::startupbang && objectId == startupValueId)
        fireStartupMessage();
}

const char* TiltDesigner::ownName (MessageTag tag)
{
    // Returns findName's result unchanged, null included.
    return tags::findName (ownNames, tag);
}

} // namespace RNBO
