// The binaural renderer: mono sources, each with a direction, a gain and a group, convolved with the
// measured HRIR pair of the nearest direction of the sample rate's HRIR set and summed into one
// left/right pair per group. Frames of F = max(Q, 2) samples at a hop of F/2, sin^2 window, FFT filter of
// length N = 2^ceil(log2(L + F)); latency floor(Q/2). A 1-sample block is one hop of a 2-sample frame
// whose window is (0, 1): the frame holds only the new sample, so its whole result is due at once. The
// hop under way is kept across calls, so process() takes blocks of any size at that same latency.
//
// The frames are not transformed one by one. Each hop's input lies in two frames, under the window's
// falling half in the first and its rising half in the second; the halves sum to one, so while a source
// keeps its direction its input is convolved unweighted, and the input of two hops whose output a call
// gives together is convolved as one segment: one forward transform per source and one inverse per
// channel for a block of Q instead of two. Only the hop a direction change falls in is split by the
// window halves, each half with its frame's direction. Results overlap-add in a tail per channel that
// silence moves on without transforms.
//
// Threads: construction, prepare(), selectSet() and loadHrirSet() on the thread that prepares the
// plug-in: they may allocate and read the HRIR resources. setSources() and process() on the audio
// thread: they allocate nothing, lock nothing and never throw. The caller never runs the two groups at
// the same time. Storage has fixed maximums (Limits) with active counts, sized in prepare.
#pragma once

#include "castor/fftfilt.hpp"
#include "castor/hrirtools.hpp"
#include "castor/matrix.hpp"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace BinaryData
{
const char* getNamedResource (const char* name, int& size) noexcept;
}

// Not under the thread sanitizer, which instruments the resolver the loader runs before it starts.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__ELF__) && !defined(__SANITIZE_THREAD__)
#define ZUB_WIDE_CLONES __attribute__ ((target_clones ("default", "arch=x86-64-v3")))
#else
#define ZUB_WIDE_CLONES
#endif

namespace zub
{

// The most sources and groups an HrirEngine renders; a source past either is not rendered.
struct HrirEngineLimits
{
    std::size_t maxSources = 6;
    std::size_t maxGroups = 2;
};

class HrirEngine
{
public:
    // Finds the bytes of a named resource; null (or a size of 0) when there is none.
    using ResourceLookup = const char* (*)(const char* name, int& size);

    using Limits = HrirEngineLimits;

    struct Sources
    {
        castor::matrix<float> azimuth;   // radians, positive to the listener's left (the list's sign turned)
        castor::matrix<float> elevation; // radians
        castor::matrix<float> gain;
        castor::matrix<std::size_t> group;
    };

    explicit HrirEngine (Limits engineLimits = {}, ResourceLookup resources = &BinaryData::getNamedResource)
        : limits (engineLimits), lookup (resources)
    {
        for (auto* row : {&sources.azimuth, &sources.elevation, &sources.gain})
            *row = castor::matrix<float> (1, limits.maxSources);
        sources.group = castor::matrix<std::size_t> (1, limits.maxSources);
        directions.resize (limits.maxSources);
        previousDirections.resize (limits.maxSources);
    }

    // Takes the rate and the block size Q and makes sure the set of each pattern ("%i" stands for the
    // integer rate) is loaded. A new integer rate drops every set held; a new rate or block size starts
    // the stream from silence. Never throws: when something cannot be had (memory), the engine is left
    // without a set and renders nothing until a later prepare succeeds. May allocate; not for the audio
    // thread.
    void prepare (double rate, int maxBlockSize, std::vector<std::string> patterns) noexcept
    {
        try
        {
            prepareOrThrow (rate, maxBlockSize, std::move (patterns));
        }
        catch (...)
        {
            current = nullptr;
            pattern.clear();
            fftSize = 0;
            shapedQ = shapedN = 0; // the storage is shaped afresh by the next prepare
        }
    }

    // Makes `p` the current pattern and loads its set for the current rate when none is held. May
    // allocate; not for the audio thread.
    void selectSet (const std::string& p)
    {
        if (p == pattern)
            return;
        pattern = p;
        const std::string name = setName();
        const auto held = sets.find (name);
        current = held != sets.end() ? held->second.get() : loadHrirSet (name);
        shapeStorage();
    }

    // Reads the set resource `name` into the cache and computes its spectra. Null when the resource is
    // missing, its data are refused, or memory runs out; the cache then holds no set of that name. May
    // allocate; not for the audio thread.
    castor::hrirtools* loadHrirSet (const std::string& name)
    {
        int size = 0;
        const char* data = lookup (name.c_str(), size);
        if (data == nullptr || size <= 0)
            return nullptr;
        ++loads;
        try
        {
            auto set = std::make_unique<castor::hrirtools>();
            castor::memoryistream in (data, static_cast<std::size_t> (size));
            set->read (in);
            if (set->valid == 0 || !prepareSpectra (*set))
            {
                sets.erase (name);
                return nullptr;
            }
            auto& slot = sets[name];
            slot = std::move (set);
            return slot.get();
        }
        catch (const std::bad_alloc&)
        {
            sets.erase (name);
            return nullptr;
        }
    }

    // Replaces the source list: azimuths and elevations in degrees (a positive azimuth is to the
    // listener's right), gains (1 when absent) and group numbers (0 when absent). The count is the
    // length of the azimuth list; the others must be at least as long. Allocates nothing.
    void setSources (std::span<const float> azimuthDegrees, std::span<const float> elevationDegrees,
                     std::span<const float> gains = {}, std::span<const float> groups = {}) noexcept
    {
        hasSources = true;
        constexpr float k = 0.017453292f;
        const std::size_t count = std::min (azimuthDegrees.size(), limits.maxSources);
        std::size_t largestGroup = 0;
        for (std::size_t i = 0; i < count; ++i)
        {
            sources.azimuth (i) = -azimuthDegrees[i] * k;
            sources.elevation (i) = elevationDegrees[i] * k;
            sources.gain (i) = gains.empty() ? 1.0f : gains[i];
            sources.group (i) = groups.empty() ? 0 : castor::convertElement<std::size_t> (groups[i]);
            if (sources.group (i) < limits.maxGroups)
                largestGroup = std::max (largestGroup, sources.group (i));
        }
        // A source that joins starts from silence; a channel count that changes starts every channel anew.
        for (std::size_t i = activeSources; i < count && i < frames.rows(); ++i)
            for (auto* m : {&frames, &previousHalves, &stage})
                std::fill_n (m->row (i), m->cols(), 0.0f);
        activeSources = count;
        const std::size_t channels = count == 0 ? 0 : 2 * largestGroup + 2;
        if (channels != activeChannels)
        {
            accumulators.fill ({});
            outputTime.fill (0.0f);
            earlyReady = false;
            for (std::size_t j = std::min (channels, activeChannels); j < tails.rows(); ++j)
                std::fill_n (tails.row (j), tails.cols(), 0.0f);
            activeChannels = channels;
        }
    }

    // Renders a block of Q samples into each output: source i reads input i; channels 2g and 2g+1 are the
    // left and right ears of group g; outputs past the channels get silence. Returns false, having
    // written nothing, when there is nothing to render with: no set, no sources yet, or no block size.
    // Allocates nothing.
    bool process (const double* const* inputs, std::size_t numInputs, double* const* outputs,
                  std::size_t numOutputs) noexcept
    {
        return process (inputs, numInputs, outputs, numOutputs, static_cast<std::size_t> (std::max (Q, 0)));
    }

    // The same for a block of any n samples. The engine keeps its own frames across calls, so the output
    // is the same stream at the same latency whatever the block sizes: the two hop ends of a block (any
    // block of Q holds two) are transformed together, a single hop end alone. A block that ends inside a
    // hop gets that hop's output from the input of the hop before alone (all it depends on), transformed
    // once per such hop. A source past numInputs is given silence.
    bool process (const double* const* inputs, std::size_t numInputs, double* const* outputs,
                  std::size_t numOutputs, std::size_t n) noexcept
    {
        if (current == nullptr || !hasSources || Q < 1 || fftSize == 0)
            return false;
        findDirections();
        const std::size_t half = static_cast<std::size_t> (frameLength()) / 2;
        const std::size_t fed = std::min (numInputs, activeSources);
        const std::size_t written = std::min (numOutputs, activeChannels);
        const double scale = 44100.0 / sampleRate;
        for (std::size_t pos = 0; pos < n;)
        {
            const std::size_t count = std::min (n - pos, half - fill);
            stageInput (inputs, fed, pos, fill, count);
            const bool completes = fill + count == half;
            // The output of this hop and of the next one in one go when the call holds both.
            const bool pair = completes && Q > 1 && n - pos - count >= half;
            std::size_t due = count;
            if (pair)
            {
                beginPair (half);
                stageInput (inputs, fed, pos + count, 0, half);
                if (!completeHops (half, 2))
                    return false;
                due += half;
            }
            else if (completes)
            {
                if (!completeHops (half, 1))
                    return false;
            }
            else if (!earlyReady)
                computeEarly (half);
            for (std::size_t j = 0; j < written; ++j)
            {
                const float* from = completes ? outputTime.row (j) : early.row (j);
                for (std::size_t k = 0; k < due; ++k)
                    outputs[j][pos + k] = static_cast<double> (from[fill + k]) * scale;
            }
            for (std::size_t j = written; j < numOutputs; ++j)
                std::fill_n (outputs[j] + pos, due, 0.0);
            fill = completes ? 0 : fill + count;
            pos += due;
        }
        return true;
    }

    int blockSize() const noexcept { return Q; }
    int fftLength() const noexcept { return fftSize; }
    int rate() const noexcept { return sampleRate; }
    std::size_t channelCount() const noexcept { return activeChannels; }
    // The set rendering uses, or null; it lives until the next prepare at another rate.
    const castor::hrirtools* currentSet() const noexcept { return current; }
    std::size_t cachedSets() const noexcept { return sets.size(); }
    // How many set resources were read since construction.
    std::uint64_t setLoads() const noexcept { return loads; }

private:
    void prepareOrThrow (double rate, int maxBlockSize, std::vector<std::string> patterns)
    {
        if (patterns.empty())
            patterns.push_back (pattern);
        // The rate first: a set about to be dropped gets no new spectra for the new block size.
        if (const int r = integerRate (rate); r != sampleRate)
        {
            sampleRate = r;
            pattern.clear();
            for (auto& held : sets)
                keepSpectraStorage (*held.second);
            sets.clear();
            current = nullptr;
            fftSize = 0; // no transform length until a set of the new rate sets one
            clearStream();
        }
        if (maxBlockSize != Q)
        {
            Q = std::max (0, maxBlockSize);
            const int F = frameLength();
            frameBuffer = castor::matrix<float> (1, static_cast<std::size_t> (F));
            window = castor::matrix<float> (1, static_cast<std::size_t> (F));
            const auto sinSquared = [F] (int j) {
                const double s = std::sin (std::numbers::pi * j / F);
                return s * s;
            };
            for (int j = 0; j < F; ++j)
                window (static_cast<std::size_t> (j)) = static_cast<float> (sinSquared (j));
            // The weight of a hop's input over both its frames: one for an even frame length.
            windowSum = castor::matrix<float> (1, static_cast<std::size_t> (F / 2));
            for (int j = 0; j < F / 2; ++j)
                windowSum (static_cast<std::size_t> (j)) = static_cast<float> (sinSquared (j) + sinSquared (j + F / 2));
            if (current != nullptr && !prepareSpectra (*current))
                dropCurrent();
            clearStream();
        }
        for (const std::string& p : patterns)
            selectSet (p);
        shapeStorage();
    }

    struct Direction
    {
        int row = -1;           // measured direction, -1 when the direction has no cell
        bool exchanged = false; // the other side of the head: the mirrored direction with the ears exchanged
        std::size_t group = 0;
        bool operator== (const Direction&) const = default;
    };

    int frameLength() const noexcept { return std::max (Q, 2); }

    static int integerRate (double rate) noexcept
    {
        return rate >= 0.0 && rate < 2147483648.0 ? static_cast<int> (rate) : 0;
    }

    std::string setName() const
    {
        std::string name = pattern;
        if (const auto at = name.find ("%i"); at != std::string::npos)
            name.replace (at, 2, std::to_string (sampleRate));
        return name;
    }

    void dropCurrent()
    {
        for (auto it = sets.begin(); it != sets.end(); ++it)
            if (it->second.get() == current)
            {
                keepSpectraStorage (*current);
                sets.erase (it);
                break;
            }
        current = nullptr;
        fftSize = 0;
    }

    // Silence in every frame, half frame and tail: the next block starts a new stream.
    void clearStream() noexcept
    {
        for (auto* m : {&frames, &previousHalves, &stage, &outputTime, &tails})
            std::fill_n (m->data(), m->numel(), 0.0f);
        fill = 0;
        earlyReady = false;
    }

    // The transform length for the set's taps and the block size, and the set's spectra at that
    // length. False when memory runs out.
    bool prepareSpectra (castor::hrirtools& set)
    {
        try
        {
            const double taps = static_cast<double> (set.hrirLeft.cols());
            const int n = static_cast<int> (std::pow (2.0, std::ceil (std::log2 (taps + frameLength()))));
            filter.init (n);
            fftSize = n;
            // Spectra go into the storage of a dropped set where there is one: memory already in use
            // is quicker to fill than fresh memory.
            const std::size_t bins = static_cast<std::size_t> (n) / 2 + 1;
            for (auto [spectra, spare] :
                 {std::pair{&set.spectraLeft, &spareLeft}, std::pair{&set.spectraRight, &spareRight}})
            {
                if (spectra->empty())
                    std::swap (*spectra, *spare);
                spectra->assign (set.hrirLeft.rows(), bins);
            }
            filter.fftforward (set.hrirLeft, set.spectraLeft);
            filter.fftforward (set.hrirRight, set.spectraRight);
            frameSpectrum = castor::matrix<castor::complex> (1, static_cast<std::size_t> (n) / 2 + 1);
            return true;
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
    }

    // Keeps the spectra storage of a set about to be dropped for the next set's spectra.
    void keepSpectraStorage (castor::hrirtools& set) noexcept
    {
        if (set.spectraLeft.numel() > spareLeft.numel())
        {
            std::swap (spareLeft, set.spectraLeft);
            std::swap (spareRight, set.spectraRight);
        }
    }

    // Sizes the per-hop storage for the maximums once Q and N are known; keeps the running state when
    // neither changed.
    void shapeStorage()
    {
        if (Q == 0 || fftSize == 0 || (Q == shapedQ && fftSize == shapedN))
            return;
        const std::size_t q = static_cast<std::size_t> (frameLength());
        const std::size_t maxChannels = 2 * limits.maxGroups;
        frames.resize (limits.maxSources, q);
        previousHalves.resize (limits.maxSources, q / 2);
        accumulators =
            castor::matrix<castor::complex> (maxChannels, static_cast<std::size_t> (fftSize) / 2 + 1);
        outputTime = castor::matrix<float> (maxChannels, q);
        early = castor::matrix<float> (maxChannels, q / 2);
        stage.resize (limits.maxSources, q / 2);
        const auto n = static_cast<std::size_t> (fftSize);
        tails.resize (maxChannels, n);
        inverseBuffer = castor::matrix<float> (1, n);
        heardChannels.assign (maxChannels, false);
        shapedQ = Q;
        shapedN = fftSize;
    }

    // Rendering directions, once per call: the elevation is clamped to the poles, then the grid cell of
    // the direction mirrored to the set's side of the head picks the measured direction.
    void findDirections() noexcept
    {
        const castor::matrix<int>& table = current->table;
        for (std::size_t i = 0; i < activeSources; ++i)
        {
            const float a = sources.azimuth (i);
            const double halfPi = std::numbers::pi / 2;
            const auto e = static_cast<float> (
                std::clamp (static_cast<double> (sources.elevation (i)), -halfPi, halfPi));
            const std::size_t cell = castor::sph2idxElement (std::abs (a), e);
            const bool rendered = cell < table.numel() && sources.group (i) < limits.maxGroups;
            directions[i] = {rendered ? table (cell) : -1, !(a > 0.0f), sources.group (i)};
        }
    }

    // Copies `count` samples of each fed source's input, from `pos` on, into its stage at `at`; a source
    // without input gets silence.
    void stageInput (const double* const* inputs, std::size_t fed, std::size_t pos, std::size_t at,
                     std::size_t count) noexcept
    {
        for (std::size_t i = 0; i < fed; ++i)
            for (std::size_t k = 0; k < count; ++k)
                stage (i, at + k) = static_cast<float> (inputs[i][pos + k]);
        for (std::size_t i = fed; i < activeSources; ++i)
            std::fill_n (stage.row (i) + at, count, 0.0f);
    }

    // The staged input of source i, at half its gain, into `to`.
    void scaledStage (std::size_t i, std::size_t half, float* to) noexcept
    {
        const float* staged = stage.row (i);
        const float g = sources.gain (i);
        for (std::size_t j = 0; j < half; ++j)
            to[j] = staged[j] * 0.5f * g;
    }

    // The staged hop becomes the one whose input is convolved next, in the frame of today's direction.
    void shiftIn (std::size_t half) noexcept
    {
        for (std::size_t i = 0; i < activeSources; ++i)
        {
            scaledStage (i, half, previousHalves.row (i));
            previousDirections[i] = directions[i];
        }
    }

    // The first of two hops a call completes: its input is set aside in `frames` while the stage takes
    // the input of the second.
    void beginPair (std::size_t half) noexcept
    {
        for (std::size_t i = 0; i < activeSources; ++i)
            scaledStage (i, half, frames.row (i));
    }

    // One hop (hops = 1) or the two of a pair (2) whose input is whole: the output of each, left in the
    // first hops * half samples of each channel's outputTime row. A hop's output convolves the input of
    // the hop before it (a 1-sample block's, its own), which both of its frames hold by now. False if
    // the transform refused its shapes.
    bool completeHops (std::size_t half, std::size_t hops) noexcept
    {
        const bool immediate = Q == 1;
        if (immediate)
            shiftIn (half);
        beginSpectra();
        for (std::size_t i = 0; i < activeSources; ++i)
            addSource (i, previousHalves.row (i), hops == 2 ? frames.row (i) : nullptr, half);
        const std::size_t K = hops * half;
        const std::size_t n = static_cast<std::size_t> (fftSize);
        float* result = inverseBuffer.data();
        for (std::size_t j = 0; j < activeChannels; ++j)
        {
            float* tail = tails.row (j);
            float* o = outputTime.row (j);
            // A channel nothing was added to has nothing to transform: its tail comes due and moves on.
            if (heardChannels[j])
            {
                filter.fftinverse (accumulators.row (j), result, n);
                for (std::size_t k = 0; k < K; ++k)
                    o[k] = tail[k] + result[k];
                for (std::size_t k = 0; k < n - K; ++k)
                    tail[k] = tail[K + k] + result[K + k];
            }
            else
            {
                std::copy_n (tail, K, o);
                std::copy (tail + K, tail + n, tail);
            }
            std::fill (tail + n - K, tail + n, 0.0f);
        }
        if (!immediate)
            shiftIn (half);
        earlyReady = false;
        return true;
    }

    // The output of the hop under way before its input is whole: it convolves only the input of the hop
    // before, in today's direction. Leaves the tails alone; the hop is transformed again once whole.
    void computeEarly (std::size_t half) noexcept
    {
        beginSpectra();
        for (std::size_t i = 0; i < activeSources; ++i)
            addSource (i, previousHalves.row (i), nullptr, half);
        for (std::size_t j = 0; j < activeChannels; ++j)
        {
            float* e = early.row (j);
            if (heardChannels[j])
                filter.fftinverse (accumulators.row (j), e, half);
            else
                std::fill_n (e, half, 0.0f);
            const float* tail = tails.row (j);
            for (std::size_t k = 0; k < half; ++k)
                e[k] += tail[k];
        }
        earlyReady = true;
    }

    void beginSpectra() noexcept
    {
        std::fill_n (accumulators.data(), accumulators.numel(), castor::complex{});
        std::fill (heardChannels.begin(), heardChannels.end(), false);
    }

    // Adds source i's segment to its group's spectra: `previous`, the input of the hop whose frames are
    // now both known, then `next` (when not null), a later hop wholly in today's direction. When the
    // direction changed, `previous` is split by the window halves of its two frames.
    void addSource (std::size_t i, const float* previous, const float* next, std::size_t half) noexcept
    {
        float* b = frameBuffer.data();
        const float* w = window.data();
        const float* sum = windowSum.data();
        const std::size_t length = next != nullptr ? 2 * half : half;
        const Direction now = directions[i], before = previousDirections[i];
        if (next != nullptr)
            for (std::size_t j = 0; j < half; ++j)
                b[half + j] = next[j] * sum[j];
        if (now == before)
        {
            for (std::size_t j = 0; j < half; ++j)
                b[j] = previous[j] * sum[j];
            addSpectrum (now, b, length);
            return;
        }
        // The falling half in the earlier frame first: the rising half then keeps `next` in place.
        for (std::size_t j = 0; j < half; ++j)
            b[j] = previous[j] * w[half + j];
        addSpectrum (before, b, half);
        for (std::size_t j = 0; j < half; ++j)
            b[j] = previous[j] * w[j];
        addSpectrum (now, b, length);
    }

    // The spectrum of `length` samples times the HRIR pair of direction d, added to d's group.
    // Samples that are all zeros add nothing and are not transformed: hosts send long silences, and
    // every prepare primes the engine with one second of them.
    void addSpectrum (Direction d, const float* x, std::size_t length) noexcept
    {
        if (d.row < 0 || d.group >= limits.maxGroups)
            return;
        bool silent = true;
        for (std::size_t j = 0; j < length; ++j)
            silent &= x[j] == 0.0f;
        if (silent)
            return;
        filter.fftforward (x, length, frameSpectrum.data());
        accumulate (d, static_cast<std::size_t> (fftSize) / 2 + 1);
        heardChannels[2 * d.group] = heardChannels[2 * d.group + 1] = true;
    }

    // Adds the frame spectrum times the HRIR pair of a direction to its group's two channels.
    void accumulate (Direction direction, std::size_t bins) noexcept
    {
        const auto d = static_cast<std::size_t> (direction.row);
        const castor::complex* left = current->spectraLeft.row (d);
        const castor::complex* right = current->spectraRight.row (d);
        if (direction.exchanged)
            std::swap (left, right);
        const std::size_t g = direction.group;
        multiplyAdd (frameSpectrum.data(), left, right, accumulators.row (2 * g),
                     accumulators.row (2 * g + 1), bins);
    }

    // Both ears in one pass, so each bin of the frame spectrum is read once. Built twice where the
    // compiler can, for the baseline and for AVX2 with FMA, and picked by the processor at load.
    ZUB_WIDE_CLONES static void multiplyAdd (const castor::complex* a, const castor::complex* left,
                             const castor::complex* right, castor::complex* sumLeft,
                             castor::complex* sumRight, std::size_t bins) noexcept
    {
        for (std::size_t k = 0; k < bins; ++k)
        {
            const castor::complex x = a[k];
            sumLeft[k] += castor::complexMultiply (x, left[k]);
            sumRight[k] += castor::complexMultiply (x, right[k]);
        }
    }

    const Limits limits;
    const ResourceLookup lookup;

    std::string pattern = "hrtf_%i_bino";
    int sampleRate = 44100;
    int Q = 0;
    int fftSize = 0;
    bool hasSources = false;
    Sources sources;
    std::size_t activeSources = 0, activeChannels = 0;
    std::vector<Direction> directions;
    // Per source: the input of the last hop completed, at half its gain, not yet convolved, and the
    // direction of the frame it completed.
    castor::matrix<float> previousHalves;
    std::vector<Direction> previousDirections;
    // Per source: the first hop's input of a pair.
    castor::matrix<float> frames;
    // Per source: the input of the hop under way, `fill` samples of it so far.
    castor::matrix<float> stage;
    std::size_t fill = 0;
    // Per channel: the output of the hop under way before its input is whole, once computed.
    castor::matrix<float> early;
    bool earlyReady = false;
    // Sets held by handle: the cache owns them, `current` points at the one rendering uses.
    std::map<std::string, std::unique_ptr<castor::hrirtools>> sets;
    castor::hrirtools* current = nullptr;
    castor::matrix<float> frameBuffer, window, windowSum, outputTime;
    // Per channel: the results still due, from the output of the hop under way on (N samples).
    castor::matrix<float> tails, inverseBuffer;
    std::vector<char> heardChannels;
    castor::fftfilt filter;
    castor::matrix<castor::complex> frameSpectrum, accumulators;
    castor::matrix<castor::complex> spareLeft, spareRight; // spectra storage of the last set dropped
    int shapedQ = 0, shapedN = 0;
    std::uint64_t loads = 0;
};

} // namespace zub
