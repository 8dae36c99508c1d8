// castor: multi-channel real FFT filter with overlap-add memory, on FFTW's single-precision real
// transforms. init() plans and allocates (call it off the audio thread); fftforward()/fftbackward()
// allocate nothing once the output and overlap shapes are settled, so the audio thread may call them after
// the first block.
#pragma once

#include "castor/matrix.hpp"

#include <fftw3.h>

#include <memory>
#include <mutex>
#include <new>

namespace castor
{

static_assert (sizeof (fftwf_complex) == sizeof (complex), "FFTW's complex must share castor::complex's layout");

namespace detail
{
// FFTW's planner is not reentrant: every plan made or destroyed here holds this lock, and FFTW is asked
// once to serialise its planner itself, which also covers other code in the process planning with the
// same library. Execution needs neither.
inline std::mutex& plannerLock()
{
    static std::mutex lock;
    static std::once_flag once;
    std::call_once (once, [] { fftwf_make_planner_thread_safe(); });
    return lock;
}

struct FftwFree
{
    void operator() (void* p) const noexcept { fftwf_free (p); }
};
template <typename T> using FftwBuffer = std::unique_ptr<T[], FftwFree>;

template <typename T> FftwBuffer<T> fftwAllocate (std::size_t count)
{
    auto* p = static_cast<T*> (fftwf_malloc (count * sizeof (T)));
    if (p == nullptr)
        throw std::bad_alloc();
    return FftwBuffer<T> (p);
}
} // namespace detail

// Complex product; the engine multiplies inline in the same way.
inline complex complexMultiply (complex a, complex b) noexcept
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

class fftfilt
{
public:
    fftfilt() = default;
    fftfilt (const fftfilt&) = delete;
    fftfilt& operator= (const fftfilt&) = delete;
    fftfilt (fftfilt&& other) noexcept { swap (other); }
    fftfilt& operator= (fftfilt&& other) noexcept
    {
        swap (other);
        return *this;
    }
    ~fftfilt() { releasePlans(); }

    int length() const noexcept { return size; }
    const matrix<float>& tail() const noexcept { return overlap; }

    // Sets the length N and makes the plans. The overlap memory keeps its contents. May allocate.
    void init (int N)
    {
        // An odd real transform has no half spectrum of N/2+1 bins, so 1 = 2^0 is refused with the others.
        if (N < 2 || (N & (N - 1)) != 0)
            fail ("castor::fftfilt::init", "Audio buffer size must be a power of 2.");
        const auto n = static_cast<std::size_t> (N);
        // FFTW's own allocations are aligned for its vector code; the plans are made for these buffers,
        // and every transform runs through them.
        auto time = detail::fftwAllocate<float> (n);
        auto bins = detail::fftwAllocate<complex> (n / 2 + 1);
        fftwf_plan forward = nullptr, inverse = nullptr;
        {
            // Estimated plans: a measured plan costs hundreds of milliseconds, far beyond a prepare.
            const std::lock_guard<std::mutex> hold (detail::plannerLock());
            auto* spectrum = reinterpret_cast<fftwf_complex*> (bins.get());
            forward = fftwf_plan_dft_r2c_1d (N, time.get(), spectrum, FFTW_ESTIMATE);
            inverse = fftwf_plan_dft_c2r_1d (N, spectrum, time.get(), FFTW_ESTIMATE);
            if (forward == nullptr || inverse == nullptr)
            {
                destroy (forward);
                destroy (inverse);
                throw std::bad_alloc();
            }
        }
        releasePlans();
        forwardPlan = forward;
        inversePlan = inverse;
        size = N;
        timeBuffer = std::move (time);
        spectrumBuffer = std::move (bins);
    }

    // Spectrum of each input row, zero-padded to N, into the output row of the same index.
    void fftforward (const matrix<float>& in, matrix<complex>& out)
    {
        requirePlans ("castor::fftfilt::fftforward");
        const std::size_t n = static_cast<std::size_t> (size);
        if (n < in.cols())
            fail ("castor::fftfilt::fftforward",
                  "Input buffer size must be smaller or equal to " + std::to_string (size));
        if (out.rows() != in.rows() || out.cols() != n / 2 + 1)
            out.resize (in.rows(), n / 2 + 1);
        for (std::size_t r = 0; r < in.rows(); ++r)
            forward (in.row (r), in.cols(), out.row (r));
    }

    // The spectrum of one row of `count` samples (at most N), zero-padded to N, into N/2+1 bins.
    // Allocates nothing and never throws; does nothing before init() has made the plans.
    void fftforward (const float* in, std::size_t count, complex* out) noexcept
    {
        if (forwardPlan != nullptr)
            forward (in, std::min (count, static_cast<std::size_t> (size)), out);
    }

    // K time samples per channel from R spectra, with the tails of earlier results added.
    void fftbackward (const matrix<complex>& in, matrix<float>& out)
    {
        checkBackward (in, out);
        const std::size_t n = static_cast<std::size_t> (size);
        if (overlap.rows() != in.rows() || overlap.cols() != n - out.cols())
            overlap.resize (in.rows(), n - out.cols());
        inverse (in, out, in.rows());
    }

    // The same for the first `rows` channels only, on a tail already shaped by shapeTail() with at least
    // that many channels: allocates nothing, so the audio thread may call it with a varying count.
    void fftbackward (const matrix<complex>& in, matrix<float>& out, std::size_t rows)
    {
        checkBackward (in, out);
        if (rows > in.rows() || overlap.rows() < rows ||
            overlap.cols() != static_cast<std::size_t> (size) - out.cols())
            fail ("castor::fftfilt::fftbackward",
                  "Overlap memory must be shaped for " + std::to_string (rows) + " channels first.");
        inverse (in, out, rows);
    }

    // The first `count` samples (at most N) of the inverse of one spectrum of N/2+1 bins, scaled as
    // fftbackward scales; the tail is neither read nor moved. Allocates nothing; does nothing before init().
    void fftinverse (const complex* in, float* out, std::size_t count) noexcept
    {
        if (inversePlan == nullptr)
            return;
        // The inverse overwrites its input, so it runs on a copy of the spectrum.
        std::copy_n (in, static_cast<std::size_t> (size) / 2 + 1, spectrumBuffer.get());
        fftwf_execute (inversePlan);
        const float* t = timeBuffer.get();
        const float unscale = 1.0f / static_cast<float> (size);
        for (std::size_t k = 0; k < std::min (count, static_cast<std::size_t> (size)); ++k)
            out[k] = t[k] * unscale;
    }

    // Shapes the tail as a backward call of `rows` channels and K samples would, keeping its values where
    // the old and new shapes overlap. May allocate.
    void shapeTail (std::size_t rows, std::size_t K)
    {
        const std::size_t n = static_cast<std::size_t> (size);
        if (n < K)
            fail ("castor::fftfilt::shapeTail",
                  "Ouput buffer size must be smaller or equal to " + std::to_string (size));
        overlap.resize (rows, n - K);
    }

    // Forgets the tails of the channels from `firstRow` on. Allocates nothing.
    void clearTail (std::size_t firstRow) noexcept
    {
        for (std::size_t r = firstRow; r < overlap.rows(); ++r)
            std::fill_n (overlap.row (r), overlap.cols(), 0.0f);
    }

private:
    void checkBackward (const matrix<complex>& in, const matrix<float>& out) const
    {
        requirePlans ("castor::fftfilt::fftbackward");
        const std::size_t n = static_cast<std::size_t> (size);
        if (in.cols() != n / 2 + 1)
            fail ("castor::fftfilt::fftbackward",
                  "Input buffer size must be equal to " + std::to_string (n / 2 + 1));
        if (in.rows() != out.rows())
            fail ("castor::fftfilt::fftbackward", "Output channel size must be equal to input.");
        if (n < out.cols())
            fail ("castor::fftfilt::fftbackward",
                  "Ouput buffer size must be smaller or equal to " + std::to_string (size));
    }

    void forward (const float* in, std::size_t count, complex* out) noexcept
    {
        float* padded = timeBuffer.get();
        std::copy_n (in, count, padded);
        std::fill (padded + count, padded + size, 0.0f);
        fftwf_execute (forwardPlan);
        std::copy_n (spectrumBuffer.get(), static_cast<std::size_t> (size) / 2 + 1, out);
    }

    void inverse (const matrix<complex>& in, matrix<float>& out, std::size_t rows) noexcept
    {
        const std::size_t n = static_cast<std::size_t> (size);
        const std::size_t K = out.cols();
        // N is a power of two, so multiplying by 1/N is exact: the same values as dividing by N.
        const float unscale = 1.0f / static_cast<float> (size);
        float* t = timeBuffer.get();
        for (std::size_t r = 0; r < rows; ++r)
        {
            // The inverse overwrites its input, so it runs on a copy of the spectrum.
            std::copy_n (in.row (r), n / 2 + 1, spectrumBuffer.get());
            fftwf_execute (inversePlan);
            float* o = out.row (r);
            for (std::size_t k = 0; k < K; ++k)
                o[k] = t[k] * unscale;
            for (std::size_t k = K; k < static_cast<std::size_t> (size); ++k)
                t[k] *= unscale;
            addTail (o, K, overlap.row (r), t + K);
        }
    }

    // Adds the tail due to the K samples of o, moves the tail on by half a block (successive calls are
    // taken to start half a block apart) and adds the new result's part past K.
    void addTail (float* o, std::size_t K, float* tail, const float* past) const noexcept
    {
        const std::size_t tailLength = static_cast<std::size_t> (size) - K;
        const std::size_t h = std::min (K / 2, tailLength);
        for (std::size_t k = 0; k < h; ++k)
            o[h + k] += tail[k];
        std::copy (tail + h, tail + tailLength, tail);
        std::fill (tail + tailLength - h, tail + tailLength, 0.0f);
        for (std::size_t l = 0; l < tailLength; ++l)
            tail[l] += past[l];
    }

    // A transform before init() has no length to work with.
    void requirePlans (std::string_view function) const
    {
        if (forwardPlan == nullptr)
            fail (function, "Audio buffer size must be a power of 2.");
    }
    static void destroy (fftwf_plan plan) noexcept
    {
        if (plan != nullptr)
            fftwf_destroy_plan (plan);
    }
    void releasePlans() noexcept
    {
        if (forwardPlan == nullptr && inversePlan == nullptr)
            return;
        const std::lock_guard<std::mutex> hold (detail::plannerLock());
        destroy (forwardPlan);
        destroy (inversePlan);
        forwardPlan = inversePlan = nullptr;
    }
    void swap (fftfilt& o) noexcept
    {
        std::swap (size, o.size);
        std::swap (overlap, o.overlap);
        std::swap (timeBuffer, o.timeBuffer);
        std::swap (spectrumBuffer, o.spectrumBuffer);
        std::swap (forwardPlan, o.forwardPlan);
        std::swap (inversePlan, o.inversePlan);
    }

    int size = 0;
    matrix<float> overlap;
    // The plans' own input and output: N samples and N/2+1 bins.
    detail::FftwBuffer<float> timeBuffer;
    detail::FftwBuffer<complex> spectrumBuffer;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
};

} // namespace castor
