// The binaural renderer: mono sources, each with a direction, a gain and a group, convolved with the
// measured HRIR pair of the nearest direction of the sample rate's HRIR set and summed into one
// left/right pair per group. Frames of F = max(Q, 2) samples at a hop of F/2, sin^2 window, FFT filter of
// length N = 2^ceil(log2(L + F)); latency floor(Q/2). A 1-sample block is one hop of a 2-sample frame
// whose window is (0, 1): the frame holds only the new sample, so its whole result is due at once. The
// hop under way is kept across calls, so process() takes blocks of any size at that same latency.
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
        silentFrames.assign (limits.maxSources, false);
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
            savedHalves.fill (0.0f);
            earlyReady = false;
            filter.clearTail (std::min (channels, activeChannels));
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
    // is the same stream at the same latency whatever the block sizes; blocks of Q that start where
    // hops start take exactly the arithmetic of a whole block. A block that ends inside a hop gets that
    // hop's output from its first half frame alone (all it depends on), transformed once per such hop.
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
            for (std::size_t i = 0; i < fed; ++i)
                for (std::size_t k = 0; k < count; ++k)
                    stage (i, fill + k) = static_cast<float> (inputs[i][pos + k]);
            const bool completes = fill + count == half;
            if (completes)
            {
                if (!completeHop (fed, half))
                    return false;
            }
            else if (!earlyReady)
                computeEarly (half);
            for (std::size_t j = 0; j < written; ++j)
            {
                const float* due = completes ? outputTime.row (j) : early.row (j);
                for (std::size_t k = 0; k < count; ++k)
                    outputs[j][pos + k] = static_cast<double> (due[fill + k]) * scale;
            }
            for (std::size_t j = written; j < numOutputs; ++j)
                std::fill_n (outputs[j] + pos, count, 0.0);
            fill = completes ? 0 : fill + count;
            pos += count;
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
            for (int j = 0; j < F; ++j)
            {
                const double s = std::sin (std::numbers::pi * j / F);
                window (static_cast<std::size_t> (j)) = static_cast<float> (s * s);
            }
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
        for (auto* m : {&frames, &previousHalves, &stage, &savedHalves, &outputTime})
            std::fill_n (m->data(), m->numel(), 0.0f);
        filter.clearTail (0);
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
        savedHalves = castor::matrix<float> (maxChannels, q / 2);
        early = castor::matrix<float> (maxChannels, q / 2);
        stage.resize (limits.maxSources, q / 2);
        filter.shapeTail (maxChannels, q);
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
            directions[i] = {rendered ? table (cell) : -1, !(a > 0.0f)};
        }
    }

    // Shifts the staged half frame of each fed source in and windows the frame.
    void frameSources (std::size_t count, std::size_t half) noexcept
    {
        float* buffer = frameBuffer.data();
        const float* w = window.data();
        for (std::size_t i = 0; i < count; ++i)
        {
            float* previous = previousHalves.row (i);
            const float* staged = stage.row (i);
            const float g = sources.gain (i);
            for (std::size_t j = 0; j < half; ++j)
            {
                buffer[j] = previous[j];
                buffer[half + j] = staged[j] * 0.5f * g;
                previous[j] = buffer[half + j];
            }
            float* frame = frames.row (i);
            bool silent = true;
            for (std::size_t j = 0; j < 2 * half; ++j)
            {
                frame[j] = w[j] * buffer[j];
                silent &= frame[j] == 0.0f;
            }
            silentFrames[i] = silent;
        }
    }

    // The hop whose input is now whole: its frames, transforms and the output of its half frame, left in
    // the first half of each channel's outputTime row. False if the transform refused its shapes.
    bool completeHop (std::size_t fed, std::size_t half) noexcept
    {
        const std::size_t bins = static_cast<std::size_t> (fftSize) / 2 + 1;
        const std::size_t channels = activeChannels;
        std::fill_n (accumulators.data(), channels * bins, castor::complex{});
        frameSources (fed, half);
        // A frame of zeros adds nothing to any spectrum, so its transforms are skipped: hosts send
        // long silences, and every prepare primes the engine with one second of them. The tails of
        // earlier frames still come due and move on.
        bool heard = false;
        for (std::size_t i = 0; i < activeSources; ++i)
            if (directions[i].row >= 0 && !silentFrames[i])
            {
                filter.fftforward (frames.row (i), frames.cols(), frameSpectrum.data());
                accumulate (i, bins);
                heard = true;
            }
        if (!heard)
            filter.fftbackwardSilent (outputTime, channels);
        else
        {
            try
            {
                filter.fftbackward (accumulators, outputTime, channels);
            }
            catch (...) // shapes are settled in prepare: never reached
            {
                return false;
            }
        }
        // A 1-sample block's frame holds only the new sample, so the whole result is due at once.
        const bool single = Q == 1;
        for (std::size_t j = 0; j < channels; ++j)
        {
            float* saved = savedHalves.row (j);
            float* t = outputTime.row (j);
            for (std::size_t k = 0; k < half; ++k)
            {
                const float due = t[k] + saved[k];
                saved[k] = t[half + k];
                t[k] = single ? saved[k] : due;
            }
        }
        earlyReady = false;
        return true;
    }

    // The output of the hop under way before its input is whole: the first half of its frame is the
    // previous half, the second half contributes only to later hops, so it is taken as zeros. Leaves the
    // filter's tail alone; the hop is transformed in full once its input is whole.
    void computeEarly (std::size_t half) noexcept
    {
        const std::size_t bins = static_cast<std::size_t> (fftSize) / 2 + 1;
        const std::size_t channels = activeChannels;
        std::fill_n (accumulators.data(), channels * bins, castor::complex{});
        float* buffer = frameBuffer.data();
        const float* w = window.data();
        bool heard = false;
        for (std::size_t i = 0; i < activeSources; ++i)
        {
            if (directions[i].row < 0)
                continue;
            const float* previous = previousHalves.row (i);
            bool silent = true;
            for (std::size_t j = 0; j < half; ++j)
            {
                buffer[j] = w[j] * previous[j];
                silent &= buffer[j] == 0.0f;
            }
            if (silent)
                continue;
            filter.fftforward (buffer, half, frameSpectrum.data());
            accumulate (i, bins);
            heard = true;
        }
        for (std::size_t j = 0; j < channels; ++j)
        {
            float* e = early.row (j);
            if (heard)
                filter.fftinverse (accumulators.row (j), e, half);
            else
                std::fill_n (e, half, 0.0f);
            const float* saved = savedHalves.row (j);
            for (std::size_t k = 0; k < half; ++k)
                e[k] += saved[k];
        }
        earlyReady = true;
    }

    // Adds the frame spectrum (of source i) times its HRIR pair to its group's two channels.
    void accumulate (std::size_t i, std::size_t bins) noexcept
    {
        const auto d = static_cast<std::size_t> (directions[i].row);
        const castor::complex* left = current->spectraLeft.row (d);
        const castor::complex* right = current->spectraRight.row (d);
        if (directions[i].exchanged)
            std::swap (left, right);
        const std::size_t g = sources.group (i);
        multiplyAdd (frameSpectrum.data(), left, right, accumulators.row (2 * g),
                     accumulators.row (2 * g + 1), bins);
    }

    // Both ears in one pass, so each bin of the frame spectrum is read once.
    static void multiplyAdd (const castor::complex* a, const castor::complex* left,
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
    // Per source: its last frame was all zeros. A source without input keeps its last frame and flag.
    std::vector<char> silentFrames;
    castor::matrix<float> frames, previousHalves;
    // Per source: the input of the hop under way, `fill` samples of it so far.
    castor::matrix<float> stage;
    std::size_t fill = 0;
    // Per channel: the output of the hop under way before its input is whole, once computed.
    castor::matrix<float> early;
    bool earlyReady = false;
    // Sets held by handle: the cache owns them, `current` points at the one rendering uses.
    std::map<std::string, std::unique_ptr<castor::hrirtools>> sets;
    castor::hrirtools* current = nullptr;
    castor::matrix<float> frameBuffer, window, savedHalves, outputTime;
    castor::fftfilt filter;
    castor::matrix<castor::complex> frameSpectrum, accumulators;
    castor::matrix<castor::complex> spareLeft, spareRight; // spectra storage of the last set dropped
    int shapedQ = 0, shapedN = 0;
    std::uint64_t loads = 0;
};

} // namespace zub
