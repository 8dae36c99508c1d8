/*
 * Tests castor's dense matrix helpers, mostly by calling them with bad shapes or indices and
 * checking the error report through expectCastorFailure. One test parses the full report text and
 * follows its file and line back into the castor header. The others cover direction-to-grid-cell
 * mapping, spherical and Cartesian conversion in both directions, scalar broadcasting, mixed float
 * and double results, resizing, conversion to a scalar and between element types, the three norms,
 * products, checked indexed reads, stable sorting and grouping. The local column helper builds n x
 * 1 matrices, which brace lists cannot spell.
 */
#include "castor/matrix.hpp"
#include "castor_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numbers>
#include <regex>

using castor::matrix;

namespace
{
// One degree in radians, used to write the sph2idx test directions in degrees.
constexpr float degree = 0.017453292f;
const float halfPi = static_cast<float> (std::numbers::pi / 2);

// Single-element rows in braces would read as a row vector, so columns are spelled this way.
template <typename T> matrix<T> column (std::initializer_list<T> values)
{
    // Allocates an n x 1 matrix and fills it in order, so element k of the list becomes row k.
    matrix<T> c (values.size(), 1);
    std::copy (values.begin(), values.end(), c.begin());
    return c;
}
} // namespace

TEST (CastorReport, NamesHeaderLineFunctionAndMessage)
{
    const auto failure =
        expectCastorFailure ([] { castor::sph2idx (matrix<float> (1, 2), matrix<float> (1, 3)); });
    std::smatch m;
    // The whole report must match: a leading newline, the source path and line, the function name,
    // the message, and a blank line at the end.
    ASSERT_TRUE (std::regex_match (failure.report, m,
                                   std::regex ("\nError in (.*) at line ([0-9]+) with function "
                                               "'castor::sph2idx':\nMatrix dimensions must agree.\n\n")))
        << failure.report;
    // The file and line are those of the failing check in the castor header.
    EXPECT_NE (m[1].str().find ("castor/matrix.hpp"), std::string::npos);
    // Opens the reported path exactly as given, so it must be readable from the test's working
    // directory.
    std::ifstream header (m[1].str());
    std::string line;
    for (int n = 0; n < std::stoi (m[2].str()); ++n)
        std::getline (header, line);
    EXPECT_NE (line.find ("castor::sph2idx"), std::string::npos) << line;
}

TEST (CastorSph2idx, MapsDirectionsToGridCells)
{
    // For the non-polar cases the cell is 360 * (elevation in degrees + 90) + azimuth in degrees.
    // For example, (30, 10) gives 360 * 100 + 30 = 36030, and (180, 0) gives 32580. An azimuth of
    // -0.4 degrees rounds to the same cell as 0. An elevation of 100 lands at 61380, which is
    // elevation 80 shifted by 180 in azimuth.
    const struct
    {
        float az, el;
        std::size_t cell;
    } cases[] = {
        {0.0f, 0.0f, 32400},
        {0.0f, halfPi, 64980},
        {0.0f, -halfPi, 180},
        {-0.4f * degree, 0.0f, 32400},
        {static_cast<float> (std::numbers::pi), 0.0f, 32580},
        {0.0f, 100.0f * degree, 61380},
        {30.0f * degree, 10.0f * degree, 36030},
    };
    for (const auto& c : cases)
        EXPECT_EQ (static_cast<std::size_t> (castor::sph2idx (matrix<float>{c.az}, matrix<float>{c.el})),
                   c.cell)
            << "az " << c.az << " el " << c.el;
}

TEST (CastorSpherical, RoundTripAndTheOrigin)
{
    matrix<float> x, y, z, az, el, r;
    // The arguments are azimuths, elevations and radii in that order, so the first point is (0.5,
    // 0.25, 2). cart2sph must return them.
    std::tie (x, y, z) =
        castor::sph2cart (matrix<float>{0.5f, -2.0f}, matrix<float>{0.25f, -1.0f}, matrix<float>{2.0f, 1.0f});
    std::tie (az, el, r) = castor::cart2sph (x, y, z);
    EXPECT_NEAR (az (0), 0.5f, 1e-6f);
    EXPECT_NEAR (el (1), -1.0f, 1e-6f);
    EXPECT_NEAR (r (0), 2.0f, 1e-6f);
    // At the origin the radius is 0 and the elevation comes out non-finite; no finite angle is
    // invented.
    std::tie (az, el, r) = castor::cart2sph (matrix<float>{0.0f}, matrix<float>{0.0f}, matrix<float>{0.0f});
    EXPECT_EQ (r (0), 0.0f);
    EXPECT_FALSE (std::isfinite (el (0)));
}

TEST (CastorMatrix, BroadcastsScalarsAndRefusesOtherShapes)
{
    const matrix<float> row{1.0f, 2.0f, 3.0f};
    // A 1 x 1 operand on either side is broadcast over every element.
    EXPECT_EQ (row + matrix<float>{10.0f}, (matrix<float>{11.0f, 12.0f, 13.0f}));
    EXPECT_EQ (matrix<float>{2.0f} * row, (matrix<float>{2.0f, 4.0f, 6.0f}));
    EXPECT_EQ (row - row, (matrix<float>{0.0f, 0.0f, 0.0f}));

    // A row against a column of the same length is refused rather than expanded to a 3 x 3 result.
    // Each operator names itself in the report.
    const matrix<float> col = column ({1.0f, 2.0f, 3.0f});
    const struct
    {
        std::function<void()> call;
        const char* function;
    } mismatches[] = {
        {[&] { (void)(row + col); }, "castor::operator +"},
        {[&] { (void)(row - col); }, "castor::operator -"},
        {[&] { (void)(row * col); }, "castor::operator *"},
        {[&]
         {
             matrix<float> a = row;
             a *= col;
         },
         "castor::matrix<float>::operator *="},
        {[&] { (void)castor::minimum (row, matrix<double> (3, 1)); }, "castor::minimum"},
        {[&] { (void)castor::maximum (matrix<double> (1, 3), matrix<double> (3, 1)); }, "castor::maximum"},
    };
    for (const auto& m : mismatches)
    {
        const auto failure = expectCastorFailure (m.call);
        EXPECT_EQ (failure.function, m.function);
        EXPECT_EQ (failure.message, "Matrix dimensions must agree.");
    }
}

TEST (CastorMatrix, MinimumOfFloatAndDoubleIsDouble)
{
    // Mixing float and double gives a double matrix. The scalar broadcasts: min(2, 1.5707...) =
    // 1.5707... and min(-3, 1.5707...) = -3.
    const matrix<double> result =
        castor::minimum (matrix<float>{2.0f, -3.0f}, matrix<double>{1.5707963267948966});
    EXPECT_EQ (result, (matrix<double>{1.5707963267948966, -3.0}));
}

TEST (CastorMatrix, ResizeKeepsPlaces)
{
    matrix<float> square{{1, 2}, {3, 4}};
    // Resizing keeps each element at its row and column and fills new places with the given value.
    // Shrinking to 2 x 1 keeps column 0, that is 1 and 3.
    square.resize (3, 3, 0.0f);
    EXPECT_EQ (square, (matrix<float>{{1, 2, 0}, {3, 4, 0}, {0, 0, 0}}));
    square.resize (2, 1);
    EXPECT_EQ (square, column ({1.0f, 3.0f}));

    matrix<int> vector{1, 2, 3, 4};
    vector.resize (1, 2);
    EXPECT_EQ (vector, (matrix<int>{1, 2}));
    vector.resize (1, 4, 9);
    EXPECT_EQ (vector, (matrix<int>{1, 2, 9, 9}));
}

TEST (CastorMatrix, ToScalarNeedsExactlyOneElement)
{
    // Only a 1 x 1 matrix converts to a scalar. Empty matrices, rows and columns are all refused
    // with the same message.
    EXPECT_EQ (static_cast<float> (matrix<float>{2.5f}), 2.5f);
    EXPECT_EQ (static_cast<std::size_t> (matrix<int>{7}), 7u);
    const struct
    {
        std::function<void()> call;
        const char* function;
    } cases[] = {
        {[] { (void)static_cast<float> (matrix<float> (1, 2)); }, "castor::matrix<float>::operator float"},
        {[] { (void)static_cast<double> (matrix<double>()); }, "castor::matrix<double>::operator double"},
        {[] { (void)static_cast<std::size_t> (matrix<int> (2, 1)); },
         "castor::matrix<int>::operator unsigned __int64"},
        {[] { (void)static_cast<std::size_t> (matrix<std::size_t> (1, 3)); },
         "castor::matrix<unsigned __int64>::operator unsigned __int64"},
    };
    for (const auto& c : cases)
    {
        const auto failure = expectCastorFailure (c.call);
        EXPECT_EQ (failure.function, c.function);
        EXPECT_EQ (failure.message,
                   "Can't convert implicitly matrix to value because does not have a single element.");
    }
}

TEST (CastorMatrix, Conversions)
{
    // Conversion to size_t truncates 2.9 to 2. The value 2^63 + 4096 is exact in double and lies
    // above the signed 64-bit range, yet must convert exactly.
    const matrix<double> d{2.9, 9223372036854775808.0 + 4096.0, 1.5};
    const matrix<std::size_t> s (d);
    EXPECT_EQ (s (0), 2u);
    EXPECT_EQ (s (1), 9223372036854775808ull + 4096u);
    const matrix<castor::complex> c (d);
    EXPECT_EQ (c (2), castor::complex (1.5f, 0.0f));
    EXPECT_EQ (matrix<float> (matrix<double>{0.1}) (0), 0.1f);
}

TEST (CastorMatrix, NormKinds)
{
    const matrix<float> a{3.0f, -4.0f};
    // The 1-norm is |3| + |-4| = 7 and the 2-norm is sqrt(9 + 16) = 5. The inf name is accepted in
    // any case, and any other name is refused.
    EXPECT_EQ (castor::norm (a, "1"), 7.0f);
    EXPECT_EQ (castor::norm (a, "2"), 5.0f);
    for (const char* inf : {"inf", "Inf", "INF"})
        EXPECT_EQ (castor::norm (a, inf), 4.0f) << inf;
    const auto failure = expectCastorFailure ([&] { castor::norm (a, "max"); });
    EXPECT_EQ (failure.function, "castor::norm");
    EXPECT_EQ (failure.message, "The only norms available are 1, 2 and inf.");
}

TEST (CastorMatrix, ProductsSumsAndRanges)
{
    const matrix<float> a{{1, 2}, {3, 4}}, b = column ({5.0f, 6.0f});
    // [1 2; 3 4] * [5; 6] = [17; 39]. tgemm then computes 2 * a * b + 10 * c = [2 * 17 + 10; 2 *
    // 39 + 10] = [44; 88].
    EXPECT_EQ (castor::mtimes (a, b), column ({17.0f, 39.0f}));
    matrix<float> c = column ({1.0f, 1.0f});
    castor::tgemm (2.0f, a, b, 10.0f, c);
    EXPECT_EQ (c, column ({44.0f, 88.0f}));
    // A 2 x 1 times a 2 x 1 is refused, and the report names tgemm, which mtimes goes through.
    const auto failure = expectCastorFailure ([&] { castor::mtimes (b, b); });
    EXPECT_EQ (failure.function, "castor::tgemm");

    // indexRange includes its end point, so 3 gives the four values 0 to 3.
    EXPECT_EQ (castor::indexRange (3), (matrix<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ (static_cast<double> (castor::sum (matrix<double>{1.5, 2.5})), 4.0);
    EXPECT_EQ (static_cast<std::size_t> (castor::max (matrix<std::size_t>{3, 9, 2})), 9u);
    EXPECT_EQ (castor::abs (matrix<float>{-2.0f, 1.0f}), (matrix<float>{2.0f, 1.0f}));
}

TEST (CastorMatrix, GetReadsViewsWithCheckedIndices)
{
    const matrix<int> a{{1, 2, 3}, {4, 5, 6}};
    // Linear indices run along rows: 5 is row 1, column 2, which holds 6. A column of indices
    // gives a column of values. Row {1} with columns {2, 0} gives 6 then 4.
    EXPECT_EQ (castor::get (a (column<std::size_t> ({5, 0}))), column ({6, 1}));
    EXPECT_EQ (castor::get (a (matrix<std::size_t>{1}, matrix<std::size_t>{2, 0})), (matrix<int>{{6, 4}}));

    auto failure =
        expectCastorFailure ([&] { castor::get (a (matrix<std::size_t> (2, 2), matrix<std::size_t>{0})); });
    EXPECT_EQ (failure.function, "castor::get");
    EXPECT_EQ (failure.message, "Array indices must be vectors.");
    failure = expectCastorFailure ([&] { castor::get (a (matrix<std::size_t>{6})); });
    EXPECT_EQ (failure.message, "Index exceeds array bounds.");
}

TEST (CastorMatrix, ArgsortIsStableAndArguniqueGroups)
{
    const matrix<std::size_t> v{5, 2, 5, 1};
    // The sort is ascending and stable: 1 at place 3, 2 at place 1, then the two 5s keep their
    // order, 0 before 2.
    EXPECT_EQ (castor::argsort (v), (matrix<std::size_t>{3, 1, 0, 2}));
    matrix<std::size_t> firsts, which;
    std::tie (firsts, which) = castor::argunique (v);
    // firsts holds the first place of each distinct value in ascending order (1 at 3, 2 at 1, 5 at
    // 0). which maps each element to its group, so both 5s map to group 2.
    EXPECT_EQ (firsts, (matrix<std::size_t>{3, 1, 0}));
    EXPECT_EQ (which, (matrix<std::size_t>{2, 1, 2, 0}));
}
