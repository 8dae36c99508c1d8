/*
 * Audio-rate building blocks for the top patcher. PredelayLine writes one sample per step into a
 * power-of-two ring held by a data reference and reads it back at a fractional delay. When the
 * delay signal changes, it reads both the old and the new delay and crossfades between them.
 * SmoothingRamp walks linearly from its current value to a target over an up or a down length.
 * LookupObject turns the first in-range rounded index of a list into a table entry.
 */
#include "patch/top/TopObjects.h"

#include "patch/PatchSupport.h"
#include "patch/objects/DelayLine.h"

#include <cmath>

namespace RNBO
{

std::uint64_t PredelayLine::maxDelayFor (double sampleRate) noexcept
{
    // At 48000 Hz this gives 24000 samples; any rate below 4 Hz floors under 2 and is held at 2.
    const double d = std::floor (sampleRate * 500.0 * 0.001);
    return d >= 2.0 ? static_cast<std::uint64_t> (d) : 2;
}

void PredelayLine::requestMemory (double sampleRate) noexcept
{
    maximum = maxDelayFor (sampleRate);
    // At 48000 Hz, 24000 rounds up to 32768 and the mask becomes 32767, so positions wrap with a
    // bitwise and.
    const std::uint64_t size = nextPowerOfTwo (maximum);
    if (view != nullptr)
        view->requestSize (size, 1);
    mask = size - 1;
}

void PredelayLine::prepare (const ProcessSpec& spec)
{
    fadeLength = static_cast<int> (spec.sampleRate * 100.0 * 0.001);
    maximum = maxDelayFor (spec.sampleRate);
    if (view != nullptr)
    {
        view->requestSize (nextPowerOfTwo (maximum), 1);
        view->allocateIfNeeded();
        // The mask follows the size the view reports after allocation; a view with no data leaves
        // it 0.
        mask = view->getSize() > 0 ? view->getSize() - 1 : 0;
        // Heads left past a smaller maximum after a rate drop restart at 0.
        if (writeHead >= maximum || lastWritten >= maximum)
            writeHead = lastWritten = 0;
    }
    reset();
}

void PredelayLine::reset() noexcept
{
    // -1 marks that no delay is held, so process takes the next delay value directly instead of
    // fading to it.
    current = -1.0;
    fadeCounter = 0.0;
    if (view == nullptr)
        return;
    auto* data = view->getData();
    for (std::uint64_t i = 0; data != nullptr && i < view->getSize(); ++i)
        data[i] = 0.0;
}

void PredelayLine::refresh() noexcept
{
    if (view == nullptr)
        return;
    view->refresh();
    if (view->getSize() > 0)
        mask = view->getSize() - 1;
    if (writeHead > mask)
        writeHead = lastWritten = 0;
}

double PredelayLine::read (double delay) const noexcept
{
    if (view == nullptr || !view->hasData())
        return 0.0;
    return readDelayed (view->getData(), mask + 1, maximum, writeHead, writeHead != lastWritten, delay);
}

void PredelayLine::write (double sample) noexcept
{
    if (view == nullptr || !view->hasData())
        return;
    lastWritten = writeHead;
    view->getData()[writeHead & mask] = sample;
    if (++writeHead > mask)
        writeHead = 0;
}

void PredelayLine::process (const double* in, const double* delay, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        if (current == -1.0)
            current = delay[i];
        if (fadeCounter > 0.0)
        {
            // fadeCounter counts down from fadeLength - 1, so the weight of the old delay starts
            // near 1 and falls to 1/fadeLength: at 48000 Hz, from 4799/4800. Delay changes are not
            // checked until the fade ends.
            const double g = fadeCounter / fadeLength;
            out[i] = read (current) * (1.0 - g) + read (previous) * g;
            fadeCounter -= 1.0;
        }
        else if (delay[i] != current)
        {
            // The sample that sees the change outputs only the old delay; the mix starts on the
            // next one.
            fadeCounter = fadeLength - 1;
            previous = current;
            current = delay[i];
            out[i] = read (previous);
        }
        else
        {
            out[i] = read (current);
        }
        write (in[i]);
    }
}

void SmoothingRamp::process (double* out, int n) noexcept
{
    // Lengths under one sample become one, so a zero length reaches the target on the next sample.
    const double u = up < 1.0 ? 1.0 : up;
    const double v = down < 1.0 ? 1.0 : down;
    const double a = target;
    for (int i = 0; i < n; ++i)
    {
        // A ramp starts only when the target differs from the last target seen: from 0 to 1 with
        // up 4, the outputs are 0.25, 0.5, 0.75 and 1.
        if (a != previousInput)
        {
            if (a > current)
            {
                counter = u;
                increment = (a - current) / u;
            }
            else if (a < current)
            {
                counter = v;
                increment = (a - current) / v;
            }
            previousInput = a;
        }
        // Once the counter runs out, the output is the target itself, so rounding error in the
        // increments does not linger.
        const double y = counter > 0.0 ? current + increment : a;
        if (counter > 0.0)
            counter -= 1.0;
        current = y;
        out[i] = y;
    }
}

std::optional<double> LookupObject::lookup (std::span<const double> input)
{
    for (const double x : input)
    {
        // 2.5 rounds to 3 and -0.6 to -1; indices below 0 or past the table are skipped, and with
        // no usable index the result is empty.
        const double k = roundHalfAwayFromZero (x);
        if (k >= 0.0 && k < static_cast<double> (table.size()))
            return table[static_cast<Index> (k)];
    }
    return std::nullopt;
}

} // namespace RNBO
