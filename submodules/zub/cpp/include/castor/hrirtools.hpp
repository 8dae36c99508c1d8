// castor: one HRIR set in memory and its reader (".bino" layout, little-endian, 4 bytes per value):
//   int32 sample rate, int32 Ndir, int32 L, int32 M,
//   float32 azimuth[Ndir], float32 elevation[Ndir] (radians),
//   float32 left[Ndir x L], float32 right[Ndir x L], int32 table[M], int32 flag (may be missing).
// Reading allocates and runs on the thread that prepares the plug-in, never on the audio thread.
#pragma once

#include "castor/matrix.hpp"

#include <bit>
#include <cstring>
#include <istream>
#include <streambuf>

namespace castor
{

// An input stream over bytes that stay where they are (an embedded resource): no copy is made.
class memorybuffer : public std::streambuf
{
public:
    memorybuffer (const char* data, std::size_t size)
    {
        char* p = const_cast<char*> (data); // the get area is only ever read
        setg (p, p, p + size);
    }

protected:
    pos_type seekoff (off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override
    {
        const off_type base = dir == std::ios_base::beg   ? 0
                              : dir == std::ios_base::cur ? gptr() - eback()
                                                          : egptr() - eback();
        return seekpos (pos_type (base + off), which);
    }
    pos_type seekpos (pos_type pos, std::ios_base::openmode which) override
    {
        const off_type p = pos;
        if ((which & std::ios_base::in) == 0 || p < 0 || p > egptr() - eback())
            return pos_type (off_type (-1));
        setg (eback(), eback() + p, egptr());
        return pos;
    }
};

class memoryistream : private memorybuffer, public std::istream
{
public:
    memoryistream (const char* data, std::size_t size) : memorybuffer (data, size), std::istream (this) {}
};

// One HRIR set. Copies are memberwise.
class hrirtools
{
public:
    static constexpr std::size_t headerBytes = 16;

    matrix<complex> spectraLeft; // filled by the engine after reading, Ndir x (N/2+1)
    matrix<complex> spectraRight;
    int valid = 0;
    std::string name = "unknown";
    int fileSampleRate = 0;
    matrix<float> azimuth;   // 1 x Ndir, radians
    matrix<float> elevation; // 1 x Ndir, radians
    matrix<float> hrirLeft;  // Ndir x L
    matrix<float> hrirRight; // Ndir x L
    matrix<int> table;       // 1 x M, grid cell -> measured direction
    int cipherFlag = 0;

    hrirtools() = default;
    explicit hrirtools (std::istream& in) { read (in); }

    // Reads one set from the stream's position. Any fault is reported and leaves the record empty with
    // valid = 0; no value of a refused set is kept.
    void read (std::istream& in)
    {
        *this = hrirtools{};
        name.clear();
        try
        {
            readChecked (in);
            valid = 1;
        }
        catch (const exception&)
        {
            *this = hrirtools{};
            name.clear();
        }
    }

    // Shapes agree, the table covers the grid with indices of measured directions, and each measured
    // direction's own cell leads back to its own position.
    void checkdata() const
    {
        static constexpr std::string_view fn = "castor::hrirtools::checkdata";
        if (azimuth.numel() != elevation.numel())
            fail (fn, "Azimut and elevation dimensions must agree.");
        if (hrirRight.numel() != hrirLeft.numel())
            fail (fn, "Left and right HRTF dimensions must agree.");
        if (azimuth.numel() != hrirLeft.rows())
            fail (fn, "Positions and HRTF dimensions must agree.");
        if (table.numel() != gridCells)
            fail (fn, "Direction table must have 65160 entries.");
        for (int j : table)
            if (j < 0 || static_cast<std::size_t> (j) >= azimuth.numel())
                fail (fn, "Direction table entry outside the measured directions.");

        const matrix<float> az = flat (azimuth), el = flat (elevation);
        const matrix<int> found = get (table (sph2idx (az, el)));
        matrix<std::size_t> rowsFound (1, found.numel());
        for (std::size_t i = 0; i < found.numel(); ++i)
            rowsFound (i) = static_cast<std::size_t> (found (i));
        const matrix<float> ones (1, az.numel(), 1.0f);
        matrix<float> x, y, z, xj, yj, zj;
        std::tie (x, y, z) = sph2cart (az, el, ones);
        std::tie (xj, yj, zj) = sph2cart (get (az (rowsFound)), get (el (rowsFound)), ones);
        if (norm (x - xj, "inf") > 1e-6f || norm (y - yj, "inf") > 1e-6f || norm (z - zj, "inf") > 1e-6f)
            fail (fn, "Corresponding table don't match to measures, please recompute data.");
    }

private:
    static matrix<float> flat (const matrix<float>& m)
    {
        matrix<float> r (m.empty() ? 0 : 1, m.numel());
        std::copy (m.begin(), m.end(), r.begin());
        return r;
    }

    void readChecked (std::istream& in)
    {
        static constexpr std::string_view fn = "castor::hrirtools::read";
        // Every size in the header is checked against the bytes really there before anything is sized.
        const std::uint64_t available = bytesLeft (in);
        if (available < headerBytes)
            fail (fn, "HRIR data are shorter than their header announces.");
        std::int32_t header[4];
        readValues (in, header, 4);
        fileSampleRate = header[0];
        const std::int32_t ndir = header[1], taps = header[2], cells = header[3];
        if (ndir < 0 || taps < 0 || cells < 0)
            fail (fn, "HRIR header sizes must not be negative.");
        if (static_cast<std::size_t> (cells) != gridCells)
            fail (fn, "Direction table must have 65160 entries.");
        const std::uint64_t n = static_cast<std::uint64_t> (ndir), l = static_cast<std::uint64_t> (taps);
        const std::uint64_t body = available - headerBytes;
        if (n != 0 && l > body / 8 / n)
            fail (fn, "HRIR data are shorter than their header announces.");
        const std::uint64_t needed = 8 * n + 8 * n * l + 4 * static_cast<std::uint64_t> (cells);
        if (body < needed)
            fail (fn, "HRIR data are shorter than their header announces.");

        azimuth = matrix<float> (1, n);
        elevation = matrix<float> (1, n);
        hrirLeft = matrix<float> (n, l);
        hrirRight = matrix<float> (n, l);
        table = matrix<int> (1, gridCells);
        readValues (in, azimuth.data(), azimuth.numel());
        readValues (in, elevation.data(), elevation.numel());
        readValues (in, hrirLeft.data(), hrirLeft.numel());
        readValues (in, hrirRight.data(), hrirRight.numel());
        readValues (in, table.data(), table.numel());
        // A set without its trailing flag is plain data.
        cipherFlag = 0;
        if (body - needed >= 4)
            readValues (in, &cipherFlag, 1);
        if (cipherFlag != 0)
            fail (fn, "Ciphered HRIR data are not supported.");

        for (const matrix<float>* m : {&azimuth, &elevation, &hrirLeft, &hrirRight})
            for (float v : *m)
                if (!std::isfinite (v))
                    fail (fn, "HRIR data must be finite.");
        normalise (hrirLeft);
        normalise (hrirRight);
        checkdata();
    }

    // Each ear by itself to a peak of 0.9.
    static void normalise (matrix<float>& ear)
    {
        float m = 0.0f;
        for (float v : ear)
            m = std::max (m, std::abs (v));
        if (!(m > 0.0f))
            fail ("castor::hrirtools::read", "HRIR peak must be above zero.");
        const auto scale = static_cast<float> (0.9 / static_cast<double> (m));
        for (float& v : ear)
            v *= scale;
    }

    static std::uint64_t bytesLeft (std::istream& in)
    {
        const std::istream::pos_type here = in.tellg();
        if (here == std::istream::pos_type (-1) || !in.seekg (0, std::ios_base::end))
            fail ("castor::hrirtools::read", "HRIR stream length cannot be determined.");
        const std::istream::pos_type end = in.tellg();
        in.seekg (here);
        if (end == std::istream::pos_type (-1) || end < here || !in)
            fail ("castor::hrirtools::read", "HRIR stream length cannot be determined.");
        return static_cast<std::uint64_t> (end - here);
    }

    template <typename V> static void readValues (std::istream& in, V* out, std::size_t count)
    {
        static_assert (sizeof (V) == 4);
        const auto bytes = static_cast<std::streamsize> (count * 4);
        if (!in.read (reinterpret_cast<char*> (out), bytes) || in.gcount() != bytes)
            fail ("castor::hrirtools::read", "HRIR data are shorter than their header announces.");
        if constexpr (std::endian::native == std::endian::big)
            for (std::size_t k = 0; k < count; ++k)
            {
                std::uint32_t u;
                std::memcpy (&u, out + k, 4);
                u = (u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24);
                std::memcpy (out + k, &u, 4);
            }
    }
};

} // namespace castor
