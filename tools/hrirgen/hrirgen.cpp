// Build-time generator of the plug-in's HRIR sets.
//
// Reads the measured KEMAR set (SOFA, through libmysofa), equalises it to the diffuse field, and writes
// one ".bino" set per supported sample rate: the measured directions at their measured positions, each
// impulse response resampled to the rate and cut to the rate's tap count with a short fade, and a 360 x 181
// direction table that sends every one-degree cell to the great-circle nearest measured direction. The output
// depends on the input only.
//
// Source data: the KEMAR dummy-head measurements of the MIT Media Lab (Bill Gardner and Keith Martin,
// 1994), as shipped by Debian's libmysofa; free to use when cited.
//
// It refuses (exit status 1, a message on standard error) a file libmysofa cannot read or that is not a
// two-ear set at one rate without delays, two directions in one grid cell, and a set the plug-in's own
// reader would reject.
//
// Usage: twv_hrirgen <measured.sofa> <output folder>

#include "DiffuseField.h"
#include "LowEnd.h"

#include "castor/hrirtools.hpp"
#include "zub/HrirSets.h"

#include <mysofa.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace
{

constexpr double pi = std::numbers::pi;

[[noreturn]] void fail (const std::string& message)
{
    throw std::runtime_error (message);
}

// The measurement as read from the SOFA file: positions in degrees, responses direction by direction.
struct Measurement
{
    double sampleRate = 0;
    std::size_t taps = 0;
    std::vector<float> azimuthDegrees, elevationDegrees;
    std::vector<std::vector<float>> left, right;
};

Measurement loadSofa (const std::string& path)
{
    int err = 0;
    std::unique_ptr<MYSOFA_HRTF, void (*) (MYSOFA_HRTF*)> hrtf (mysofa_load (path.c_str(), &err),
                                                                mysofa_free);
    if (!hrtf || err != MYSOFA_OK)
        fail ("cannot read " + path + " (libmysofa error " + std::to_string (err) + ")");
    if (mysofa_check (hrtf.get()) != MYSOFA_OK)
        fail (path + " is not a valid SimpleFreeFieldHRIR file");
    if (hrtf->R != 2 || hrtf->DataSamplingRate.elements != 1)
        fail (path + ": expected two receivers and one sampling rate");
    for (unsigned k = 0; k < hrtf->DataDelay.elements; ++k)
        if (hrtf->DataDelay.values[k] != 0.0f)
            fail (path + ": measured delays are not supported");
    // SOFA: azimuth counter-clockwise from the front (towards the left ear), elevation upwards, degrees.
    mysofa_tospherical (hrtf.get());

    Measurement m;
    m.sampleRate = hrtf->DataSamplingRate.values[0];
    m.taps = hrtf->N;
    for (unsigned i = 0; i < hrtf->M; ++i)
    {
        const float* p = hrtf->SourcePosition.values + 3 * i;
        m.azimuthDegrees.push_back (p[0]);
        m.elevationDegrees.push_back (p[1]);
        const float* ir = hrtf->DataIR.values + static_cast<std::size_t> (i) * 2 * hrtf->N;
        m.left.emplace_back (ir, ir + hrtf->N);
        m.right.emplace_back (ir + hrtf->N, ir + 2 * hrtf->N);
    }
    return m;
}

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-17 * sum)
            break;
    }
    return sum;
}

// Band-limited resampling by a Kaiser-windowed sinc: output tap m reads the input at time m * in/out.
// The weights depend only on the rates, so they are made once and applied to every response.
class Resampler
{
public:
    Resampler (double inRate, double outRate, std::size_t inTaps, std::size_t outTaps) : inLength (inTaps)
    {
        const double step = inRate / outRate;
        // Passband edge at 95 % of the lower Nyquist frequency, in cycles per input sample.
        const double cutoff = 0.5 * 0.95 * std::min (1.0, outRate / inRate);
        const double halfWidth = 32.0 / std::min (1.0, outRate / inRate);
        const double beta = 8.6;
        const double norm = besselI0 (beta);
        for (std::size_t m = 0; m < outTaps; ++m)
        {
            const double t = static_cast<double> (m) * step;
            Row row;
            row.first = static_cast<std::size_t> (std::max (0.0, std::ceil (t - halfWidth)));
            const auto last = std::min (static_cast<double> (inTaps) - 1.0, std::floor (t + halfWidth));
            for (double n = static_cast<double> (row.first); n <= last; n += 1.0)
            {
                const double d = t - n;
                const double x = 2.0 * cutoff * d;
                const double sinc = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
                const double r = d / halfWidth;
                const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / norm;
                row.weights.push_back (2.0 * cutoff * sinc * window);
            }
            rows.push_back (std::move (row));
        }
    }

    std::vector<float> apply (const std::vector<float>& in) const
    {
        std::vector<float> out (rows.size(), 0.0f);
        for (std::size_t m = 0; m < rows.size(); ++m)
        {
            double acc = 0.0;
            for (std::size_t k = 0; k < rows[m].weights.size() && rows[m].first + k < inLength; ++k)
                acc += rows[m].weights[k] * static_cast<double> (in[rows[m].first + k]);
            out[m] = static_cast<float> (acc);
        }
        return out;
    }

private:
    struct Row
    {
        std::size_t first = 0;
        std::vector<double> weights;
    };
    std::size_t inLength;
    std::vector<Row> rows;
};

// The response at a rate: copied when the rate is the measured one, resampled otherwise; then cut to the
// tap count with a raised-cosine fade over its last eighth so the cut adds no click.
std::vector<float> shape (const std::vector<float>& measured, const Resampler* resampler, std::size_t taps)
{
    std::vector<float> ir = resampler ? resampler->apply (measured) : measured;
    ir.resize (taps, 0.0f);
    const std::size_t fade = taps / 8;
    for (std::size_t k = 0; k < fade; ++k)
    {
        const double g =
            0.5 * (1.0 + std::cos (pi * static_cast<double> (k + 1) / static_cast<double> (fade + 1)));
        ir[taps - fade + k] = static_cast<float> (ir[taps - fade + k] * g);
    }
    return ir;
}

// Positions in castor's convention: azimuth from the front towards the left ear in (-pi, pi], elevation up.
castor::MatrixPair<float> positions (const Measurement& m)
{
    castor::matrix<float> az (1, m.azimuthDegrees.size()), el (1, m.azimuthDegrees.size());
    for (std::size_t i = 0; i < az.numel(); ++i)
    {
        double a = std::fmod (static_cast<double> (m.azimuthDegrees[i]), 360.0);
        a = a > 180.0 ? a - 360.0 : (a <= -180.0 ? a + 360.0 : a);
        az (i) = static_cast<float> (a * pi / 180.0);
        el (i) = static_cast<float> (static_cast<double> (m.elevationDegrees[i]) * pi / 180.0);
    }
    return {az, el};
}

// For every grid cell the measured direction nearest on the sphere (ties go to the lower index); each
// measured direction then owns its own cell, which is what the reader's round-trip check demands.
castor::matrix<int> directionTable (const castor::matrix<float>& az, const castor::matrix<float>& el)
{
    castor::matrix<float> cellAz (1, castor::gridCells), cellEl (1, castor::gridCells);
    for (std::size_t e = 0; e < castor::gridElevations; ++e)
        for (std::size_t a = 0; a < castor::gridAzimuths; ++a)
        {
            cellAz (e * castor::gridAzimuths + a) = static_cast<float> (static_cast<double> (a) * pi / 180.0);
            cellEl (e * castor::gridAzimuths + a) =
                static_cast<float> ((static_cast<double> (e) - 90.0) * pi / 180.0);
        }
    castor::matrix<float> cx, cy, cz, mx, my, mz;
    std::tie (cx, cy, cz) =
        castor::sph2cart (cellAz, cellEl, castor::matrix<float> (1, castor::gridCells, 1.0f));
    std::tie (mx, my, mz) = castor::sph2cart (az, el, castor::matrix<float> (1, az.numel(), 1.0f));

    castor::matrix<int> table (1, castor::gridCells);
    for (std::size_t c = 0; c < castor::gridCells; ++c)
    {
        double best = -2.0;
        for (std::size_t i = 0; i < az.numel(); ++i)
        {
            const double dot = double (cx (c)) * mx (i) + double (cy (c)) * my (i) + double (cz (c)) * mz (i);
            if (dot > best)
            {
                best = dot;
                table (c) = static_cast<int> (i);
            }
        }
    }
    const castor::matrix<std::size_t> own = castor::sph2idx (az, el);
    std::vector<int> owner (castor::gridCells, -1);
    for (std::size_t i = 0; i < own.numel(); ++i)
    {
        if (owner[own (i)] >= 0)
            fail ("two measured directions share grid cell " + std::to_string (own (i)));
        owner[own (i)] = static_cast<int> (i);
        table (own (i)) = static_cast<int> (i);
    }
    return table;
}

template <typename V> void put (std::string& out, V value)
{
    static_assert (sizeof (V) == 4);
    char bytes[4];
    std::memcpy (bytes, &value, 4);
    if constexpr (std::endian::native == std::endian::big)
        std::reverse (bytes, bytes + 4);
    out.append (bytes, 4);
}

std::string encode (int sampleRate, const castor::matrix<float>& az, const castor::matrix<float>& el,
                    const std::vector<std::vector<float>>& left, const std::vector<std::vector<float>>& right,
                    std::size_t taps, const castor::matrix<int>& table)
{
    std::string out;
    put<std::int32_t> (out, sampleRate);
    put<std::int32_t> (out, static_cast<std::int32_t> (az.numel()));
    put<std::int32_t> (out, static_cast<std::int32_t> (taps));
    put<std::int32_t> (out, static_cast<std::int32_t> (table.numel()));
    for (float v : az)
        put (out, v);
    for (float v : el)
        put (out, v);
    for (const auto* ear : {&left, &right})
        for (const auto& ir : *ear)
            for (float v : ir)
                put (out, v);
    for (int v : table)
        put<std::int32_t> (out, v);
    put<std::int32_t> (out, 0); // plain data
    return out;
}

// Every response, both ears, divided by what all of them share (see DiffuseField.h).
void equalise (Measurement& m)
{
    std::vector<std::vector<float>> all (m.left);
    all.insert (all.end(), m.right.begin(), m.right.end());
    const hrirgen::DiffuseFieldEqualiser equaliser (all, m.sampleRate);
    for (auto* ear : {&m.left, &m.right})
        for (auto& ir : *ear)
            ir = equaliser.apply (ir);
}

// Every response, both ears, cut to the sets' length and given a flat low end (see LowEnd.h). It runs before
// the equalisation, so that the average it divides by is that of the responses as the sets carry them, and
// once more after it: the equaliser's filter, convolved and cut to length, shortens the low end again,
// most of all at the far ear, whose response starts late (its delay below the crossover fell from the
// 0.6 ms between the onsets to 0.35 ms at 50 Hz for a source at the side).
void extendLowEnd (Measurement& m)
{
    const auto taps = static_cast<std::size_t> (std::lround (
        m.sampleRate * double (zub::hrirSets::sets[0].taps) / double (zub::hrirSets::sets[0].sampleRate)));
    const hrirgen::LowEndExtender extender (m.sampleRate, taps);
    for (auto* ear : {&m.left, &m.right})
        for (auto& ir : *ear)
            ir = extender.apply (ir);
}

// Written beside the target and renamed into place, so an interrupted run leaves no half file.
void writeFile (const std::filesystem::path& path, const std::string& bytes)
{
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        std::ofstream f (temporary, std::ios::binary | std::ios::trunc);
        f.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
        if (!f.flush())
            fail ("cannot write " + temporary.string());
    }
    std::filesystem::rename (temporary, path);
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <measured.sofa> <output folder>\n", argv[0]);
        return 2;
    }
    try
    {
        Measurement m = loadSofa (argv[1]);
        extendLowEnd (m);
        equalise (m);
        extendLowEnd (m);
        const std::filesystem::path folder = argv[2];
        std::filesystem::create_directories (folder);

        castor::matrix<float> az, el;
        std::tie (az, el) = positions (m);
        const castor::matrix<int> table = directionTable (az, el);

        for (const zub::hrirSets::Set& spec : zub::hrirSets::sets)
        {
            const auto taps = static_cast<std::size_t> (spec.taps);
            std::unique_ptr<Resampler> resampler;
            if (static_cast<double> (spec.sampleRate) != m.sampleRate)
                resampler = std::make_unique<Resampler> (m.sampleRate, spec.sampleRate, m.taps, taps);
            std::vector<std::vector<float>> left, right;
            for (std::size_t i = 0; i < m.left.size(); ++i)
            {
                left.push_back (shape (m.left[i], resampler.get(), taps));
                right.push_back (shape (m.right[i], resampler.get(), taps));
            }
            const std::string bytes = encode (spec.sampleRate, az, el, left, right, taps, table);

            // The plug-in's own reader must accept what we ship.
            castor::memoryistream in (bytes.data(), bytes.size());
            if (!castor::hrirtools (in).valid)
                fail ("the set for " + std::to_string (spec.sampleRate) + " Hz fails the reader's checks");
            writeFile (folder / zub::hrirSets::fileName (spec.sampleRate), bytes);
        }
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "twv_hrirgen: error: %s\n", e.what());
        return 1;
    }
}
