/*
 * Tests the reader of ".bino" HRIR sets by building byte images in memory with hrirSetBytes and
 * reading them back through castor::hrirtools. A good set comes back valid, with each ear scaled
 * on its own so that its largest absolute tap is 0.9. Every damaged image in the refusal test must
 * leave the record invalid and all its arrays empty. Other tests check the table against the
 * measured directions, check checkdata's shape messages in order, and read a set that starts
 * partway into a stream. Readers print a report to standard output when they refuse a set, so the
 * tests capture it.
 */
#include "castor/hrirtools.hpp"
#include "castor_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <numbers>
#include <random>
#include <sstream>

namespace
{

// A small set built by hand: two directions (front and left), 16 random taps per ear.
struct SmallSet
{
    // These are the four header words passed to hrirSetBytes in this order; the refusal tests
    // change them so that the header no longer matches the data that follows it.
    std::int32_t rate = 48000, ndir = 2, taps = 16, cells = 65160;
    std::vector<float> azimuth{0.0f, static_cast<float> (std::numbers::pi / 2)}, elevation{0.0f, 0.0f};
    std::vector<float> left, right;
    std::vector<std::int32_t> table;
    // An empty optional writes no trailing flag word at all, while 0 writes a plain flag and 1 a
    // ciphered one.
    std::optional<std::int32_t> flag = 0;

    SmallSet()
    {
        // The fixed seed gives the same taps on every run. The range of plus or minus 0.3 stays
        // below both planted peaks, so those peaks set each ear's scale factor.
        std::mt19937 random (11);
        std::uniform_real_distribution<float> uniform (-0.3f, 0.3f);
        // Each ear holds ndir * taps = 32 values: the 16 taps of direction 0 (front), then the 16
        // of direction 1 (left).
        for (int k = 0; k < ndir * taps; ++k)
        {
            left.push_back (uniform (random));
            right.push_back (uniform (random));
        }
        left[5] = 0.45f;   // left peaks at 0.45
        right[20] = -1.8f; // right peaks at 1.8
        // The table must hold exactly 65160 entries (65159 and 65161 are refused below). Each
        // entry is the index of a measured direction, so 0 sends a cell to the front.
        table.assign (65160, 0);
        table[32400 + 90] = 1; // the left direction's own cell; every other cell goes to the front
    }

    std::string bytes() const
    {
        return hrirSetBytes ({rate, ndir, taps, cells}, azimuth, elevation, left, right, table, flag);
    }
};

// Captures standard output only so that a refusal report does not clutter the test log. The set is
// returned whether or not it was accepted.
castor::hrirtools readBytes (const std::string& bytes)
{
    castor::memoryistream in (bytes.data(), bytes.size());
    testing::internal::CaptureStdout(); // a refused set writes its report
    castor::hrirtools set (in);
    testing::internal::GetCapturedStdout();
    return set;
}

// A refused set must keep valid at 0 and leave all five arrays empty, so that no partly read data
// survives.
void expectRefused (const castor::hrirtools& set)
{
    EXPECT_EQ (set.valid, 0);
    EXPECT_TRUE (set.azimuth.empty() && set.elevation.empty() && set.hrirLeft.empty() &&
                 set.hrirRight.empty() && set.table.empty());
}

// The tests below rely on the "inf" norm giving the largest absolute element, even for a 2 x 16
// matrix.
float peak (const castor::matrix<float>& m)
{
    return castor::norm (m, "inf");
}

} // namespace

TEST (CastorHrirtools, EmptyRecordIsUnknownAndInvalid)
{
    // A default-constructed record has read nothing, so it carries the placeholder name and no
    // data.
    const castor::hrirtools set;
    EXPECT_EQ (set.name, "unknown");
    EXPECT_EQ (set.valid, 0);
    EXPECT_TRUE (set.hrirLeft.empty());
}

TEST (CastorHrirtools, ReadsAndNormalisesEachEarToPointNine)
{
    const SmallSet source;
    const castor::hrirtools set = readBytes (source.bytes());
    // ASSERT rather than EXPECT, because the checks that follow index into data that exists only
    // when the read succeeded.
    ASSERT_EQ (set.valid, 1);
    EXPECT_EQ (set.name, "");
    EXPECT_EQ (set.fileSampleRate, 48000);
    EXPECT_EQ (set.cipherFlag, 0);
    EXPECT_EQ (set.hrirLeft.rows(), 2u);
    EXPECT_EQ (set.hrirLeft.cols(), 16u);
    EXPECT_EQ (set.table.numel(), 65160u);
    EXPECT_EQ (set.azimuth (1), source.azimuth[1]);
    // Left peaks at 0.45, so its factor is 0.9 / 0.45 = 2. Right peaks at |-1.8|, so its factor is
    // 0.9 / 1.8 = 0.5. Both ears end at 0.9.
    EXPECT_NEAR (peak (set.hrirLeft), 0.9f, 1e-7f);
    EXPECT_NEAR (peak (set.hrirRight), 0.9f, 1e-7f);
    // Each ear keeps its shape under its own factor.
    for (std::size_t k = 0; k < 32; ++k)
    {
        // The linear index k covers both rows, that is, all 32 taps of both directions.
        EXPECT_NEAR (set.hrirLeft (k), source.left[k] * 2.0f, 1e-6f);
        EXPECT_NEAR (set.hrirRight (k), source.right[k] * 0.5f, 1e-6f);
    }
}

TEST (CastorHrirtools, MissingTrailingFlagReadsAsPlain)
{
    SmallSet source;
    // With no flag word after the table, the read still succeeds and the set counts as not
    // ciphered.
    source.flag.reset();
    const auto set = readBytes (source.bytes());
    EXPECT_EQ (set.valid, 1);
    EXPECT_EQ (set.cipherFlag, 0);
}

TEST (CastorHrirtools, TableThatMissesAMeasuredPositionFailsTheCheck)
{
    SmallSet source;
    source.table[32490] = 0; // the left direction's cell leads to the front
    const std::string bytes = source.bytes();
    // Calls read on a default-constructed record rather than using readBytes, so that the captured
    // report can be inspected.
    castor::memoryistream in (bytes.data(), bytes.size());
    castor::hrirtools set;
    testing::internal::CaptureStdout();
    set.read (in);
    const std::string report = testing::internal::GetCapturedStdout();
    // The bytes themselves are well formed. The refusal comes from checkdata comparing the table
    // with the measured directions after the read.
    EXPECT_EQ (set.valid, 0);
    EXPECT_NE (
        report.find ("with function 'castor::hrirtools::checkdata':\nCorresponding table don't match to "
                     "measures, please recompute data.\n"),
        std::string::npos)
        << report;
}

TEST (CastorHrirtools, CheckdataShapeMessagesInOrder)
{
    castor::hrirtools set;
    // Each step below fixes the previous mismatch, so the next check is reached; this pins down
    // the order of the three checks.
    set.azimuth = castor::matrix<float> (1, 2);
    set.elevation = castor::matrix<float> (1, 3);
    auto failure = expectCastorFailure ([&] { set.checkdata(); });
    EXPECT_EQ (failure.function, "castor::hrirtools::checkdata");
    EXPECT_EQ (failure.message, "Azimut and elevation dimensions must agree.");
    set.elevation = castor::matrix<float> (1, 2);
    set.hrirLeft = castor::matrix<float> (2, 4);
    set.hrirRight = castor::matrix<float> (2, 3);
    failure = expectCastorFailure ([&] { set.checkdata(); });
    EXPECT_EQ (failure.message, "Left and right HRTF dimensions must agree.");
    // Both ears now agree with each other at 3 rows, but there are only 2 positions.
    set.hrirLeft = castor::matrix<float> (3, 2);
    set.hrirRight = castor::matrix<float> (3, 2);
    failure = expectCastorFailure ([&] { set.checkdata(); });
    EXPECT_EQ (failure.message, "Positions and HRTF dimensions must agree.");
}

// Faulty sets are refused whole: no NaN data, no reads outside the data, no allocation from a lying header.
TEST (CastorHrirtools, RefusesFaultySets)
{
    const std::string good = SmallSet().bytes();
    // The table starts after the header (4 words = 16 bytes), azimuth and elevation (2 floats each
    // = 16 bytes) and both ears (2 x 16 floats each = 256 bytes).
    const std::size_t tableStart = 16 + 8 * 2 + 8 * 2 * 16;
    std::vector<std::pair<std::string, std::string>> cases;
    // The cuts land in the header, in the directions, in the taps and in the table. The last one
    // (size - 5) drops the 4-byte flag plus one byte of the final table entry.
    for (std::size_t cut :
         {std::size_t{10}, std::size_t{20}, std::size_t{16 + 8 * 2 + 30}, tableStart + 100, good.size() - 5})
        cases.emplace_back ("truncated at " + std::to_string (cut), good.substr (0, cut));
    {
        SmallSet s;
        // A silent ear is refused even though the rest of the set is well formed.
        std::fill (s.right.begin(), s.right.end(), 0.0f);
        cases.emplace_back ("right ear all zero", s.bytes());
    }
    // A valid entry must name one of the 2 directions, so both -1 and 2 lie outside 0..1.
    for (std::int32_t entry : {-1, 2})
    {
        SmallSet s;
        s.table[100] = entry;
        cases.emplace_back ("table entry " + std::to_string (entry), s.bytes());
    }
    // The table is written with the length its header claims, so the read fails only because the
    // length differs from the required 65160.
    for (std::int32_t cells : {65159, 65161})
    {
        SmallSet s;
        s.cells = cells;
        s.table.resize (static_cast<std::size_t> (cells), 0);
        cases.emplace_back ("table of " + std::to_string (cells), s.bytes());
    }
    {
        SmallSet s;
        // Header counts far beyond the bytes that follow must be refused without reserving memory
        // for them.
        s.ndir = 0x7fffffff;
        s.taps = 0x7fffffff;
        cases.emplace_back ("huge header", s.bytes());
    }
    {
        SmallSet s;
        s.taps = -16;
        cases.emplace_back ("negative taps", s.bytes());
    }
    {
        SmallSet s;
        s.left[3] = std::numeric_limits<float>::quiet_NaN();
        cases.emplace_back ("NaN tap", s.bytes());
    }
    {
        SmallSet s;
        s.elevation[0] = std::numeric_limits<float>::infinity();
        cases.emplace_back ("infinite elevation", s.bytes());
    }
    {
        SmallSet s;
        // A flag of 1 marks the set as ciphered, and such a set is refused like the damaged ones.
        s.flag = 1;
        cases.emplace_back ("ciphered", s.bytes());
    }
    for (const auto& [what, bytes] : cases)
    {
        // Names the failing case in any assertion message from the shared check below.
        SCOPED_TRACE (what);
        expectRefused (readBytes (bytes));
    }
}

TEST (CastorHrirtools, ReadsFromAnyPositionOfAStream)
{
    // The set starts after 4 bytes of junk, and the reader must begin at the stream's current
    // position, not at its start.
    std::istringstream in ("junk" + SmallSet().bytes(), std::ios::binary);
    in.seekg (4);
    castor::hrirtools set (in);
    EXPECT_EQ (set.valid, 1);
}
