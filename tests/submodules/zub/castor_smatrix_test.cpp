/*
 * Tests castor's sparse matrix, which keeps sorted linear indices with their values. The tests
 * compare those stored lists directly, or expand a matrix with the local dense helper and compare
 * whole matrices. They cover how construction sums duplicates and drops zeros, the bounds and
 * length checks with the constructor name in each report, how element writes insert new places in
 * order, and how check removes stored zeros. The rest checks arithmetic with scalar and sparse
 * operands, products against dense results, identity, float conversion and sumToDouble.
 */
#include "castor/smatrix.hpp"
#include "castor_test_support.h"

#include <gtest/gtest.h>

using castor::matrix;
using castor::smatrix;

namespace
{
smatrix<double> fromLinear (std::size_t rows, std::size_t cols, matrix<std::size_t> l, matrix<double> v)
{
    return smatrix<double> (rows, cols, l, v);
}

// Reads every place through at, in linear order, so absent places come out as 0.
matrix<double> dense (const smatrix<double>& s)
{
    matrix<double> d (s.rows(), s.cols());
    for (std::size_t k = 0; k < d.numel(); ++k)
        d (k) = s.at (k);
    return d;
}
} // namespace

TEST (CastorSparse, LinearConstructorSumsDuplicatesAndDropsZeros)
{
    // Index 5 appears twice, so its values add to 2, and the indices come out sorted.
    const auto a = fromLinear (3, 3, {5, 2, 5}, {1, 1, 1});
    EXPECT_EQ (a.index(), (std::vector<std::size_t>{2, 5}));
    EXPECT_EQ (a.value(), (std::vector<double>{1, 2}));

    // Here the two entries at index 5 cancel to 0, so that place is not stored at all.
    const auto b = fromLinear (3, 3, {5, 2, 5}, {1, 1, -1});
    EXPECT_EQ (b.index(), (std::vector<std::size_t>{2}));
    EXPECT_EQ (b.value(), (std::vector<double>{1}));
}

TEST (CastorSparse, ConstructorChecks)
{
    const struct
    {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[] {
             // Two indices with one value are refused. Index 9 is past the 9 places of a 3 x 3
             // matrix. Row and column lists of different lengths are refused, and column 2 does
             // not exist in 2 columns.
             fromLinear (3, 3, {1, 2}, {1});
         },
         "Matrix dimensions must agree."},
        {[] { fromLinear (3, 3, {9}, {1}); }, "Index exceeds array bounds."},
        {[] {
             smatrix<double> (2, 2, matrix<std::size_t>{0}, matrix<std::size_t>{0, 1}, matrix<double>{1, 1});
         },
         "Matrix dimensions must agree."},
        {[] { smatrix<double> (2, 2, matrix<std::size_t>{0}, matrix<std::size_t>{2}, matrix<double>{1}); },
         "Index exceeds array bounds."},
    };
    for (const auto& c : cases)
    {
        const auto failure = expectCastorFailure (c.call);
        EXPECT_EQ (failure.function, "castor::smatrix<double>::smatrix");
        EXPECT_EQ (failure.message, c.message);
    }
    // Row and column indices land at column + cols x row.
    const smatrix<double> rc (2, 3, matrix<std::size_t>{1, 0}, matrix<std::size_t>{2, 1},
                              matrix<double>{7, 8});
    // (1, 2) lands at 2 + 3 * 1 = 5 and (0, 1) at 1. Sorting by index puts value 8 before 7.
    EXPECT_EQ (rc.index(), (std::vector<std::size_t>{1, 5}));
    EXPECT_EQ (rc.value(), (std::vector<double>{8, 7}));
}

TEST (CastorSparse, CheckDropsStoredZeros)
{
    // The two stored places both sit at index 0 with value 0, as the index list below shows.
    smatrix<float> s (2, 2, 2); // two stored places, both 0
    EXPECT_EQ (s.nnz(), 2u);
    s (3) = 1.0f;
    s (1) = 2.0f; // absent places are inserted in order
    EXPECT_EQ (s.index(), (std::vector<std::size_t>{0, 0, 1, 3}));
    s.check();
    // check removes only the stored zeros; the written places 1 and 3 stay, in order.
    EXPECT_EQ (s.index(), (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ (s.value(), (std::vector<float>{2.0f, 1.0f}));
}

TEST (CastorSparse, ElementAccessStoresNewPlacesInsideBounds)
{
    auto s = fromLinear (2, 2, {3}, {4});
    // (0, 1) is linear place 1 in a 2 x 2 matrix, next to the stored 4 at place 3.
    s (0, 1) = 5;
    EXPECT_EQ (dense (s), (matrix<double>{{0, 5}, {0, 4}}));
    auto failure = expectCastorFailure ([&] { s (4) = 1; });
    EXPECT_EQ (failure.function, "castor::smatrix<double>::operator ()");
    EXPECT_EQ (failure.message, "Index exceeds array bounds.");
    failure = expectCastorFailure ([&] { s (0, 2) = 1; });
    EXPECT_EQ (failure.message, "Indices exceed array bounds.");
}

TEST (CastorSparse, ArithmeticWithScalarsAndSparseOperands)
{
    // a is [1 0; 0 2] and b is [0 5; 0 2].
    const auto a = fromLinear (2, 2, {0, 3}, {1, 2});
    const auto b = fromLinear (2, 2, {1, 3}, {5, 2});
    const auto one = fromLinear (1, 1, {0}, {1});

    auto sum = a;
    sum += b;
    EXPECT_EQ (dense (sum), (matrix<double>{{1, 5}, {0, 4}}));
    auto diff = a;
    diff -= b; // place 3 cancels and is no longer stored
    // 1 - 0 = 1 at place 0 and 0 - 5 = -5 at place 1 stay stored, while 2 - 2 cancels at place 3.
    EXPECT_EQ (diff.index(), (std::vector<std::size_t>{0, 1}));
    auto shifted = a;
    shifted += one; // every place becomes stored
    EXPECT_EQ (dense (shifted), (matrix<double>{{2, 1}, {1, 3}}));
    auto product = a;
    // The product is element by element, so only place 3, where both matrices are nonzero,
    // survives: 2 * 2 = 4.
    product *= b;
    EXPECT_EQ (dense (product), (matrix<double>{{0, 0}, {0, 4}}));
    // The 1 x 1 operand broadcasts: 1 - [1 0; 0 2] = [0 1; 1 -1].
    EXPECT_EQ (dense (one - a), (matrix<double>{{0, 1}, {1, -1}}));

    const auto failure = expectCastorFailure (
        [&]
        {
            auto c = a;
            c += fromLinear (2, 3, {0}, {1});
        });
    EXPECT_EQ (failure.function, "castor::smatrix<double>::operator +=");
}

TEST (CastorSparse, ProductsMatchDenseProducts)
{
    const auto a = fromLinear (2, 3, {0, 2, 4}, {1, 2, 3}); // [1 0 2; 0 3 0]
    const auto b = fromLinear (3, 2, {1, 2, 5}, {4, 5, 6}); // [0 4; 5 0; 0 6]
    // Row 0 is [1 0 2] times the columns (0, 5, 0) and (4, 0, 6), giving 0 and 16. Row 1 is 3 * 5
    // = 15 and 0.
    const matrix<double> expected{{0, 16}, {15, 0}};
    EXPECT_EQ (dense (castor::mtimes (a, b)), expected);
    EXPECT_EQ (castor::mtimes (a, dense (b)), expected);
    EXPECT_EQ (castor::mtimes (dense (a), b), expected);
    // A 2 x 3 times a 2 x 3 has inner sizes 3 and 2, so the product is refused.
    const auto failure = expectCastorFailure ([&] { castor::mtimes (a, a); });
    EXPECT_EQ (failure.function, "castor::mtimes");
}

TEST (CastorSparse, IdentityAndConversion)
{
    // sparseIdentity(3, 2) is 3 x 2 with ones on its diagonal. The one-argument form is square, so
    // 2 gives places 0 and 3.
    EXPECT_EQ (dense (castor::sparseIdentity (3, 2)), (matrix<double>{{1, 0}, {0, 1}, {0, 0}}));
    EXPECT_EQ (castor::sparseIdentity (2).index(), (std::vector<std::size_t>{0, 3}));
    // 1e-50 underflows to 0 in float, so the converted matrix stores no places.
    const smatrix<float> f (fromLinear (2, 2, {1}, {1e-50}));
    EXPECT_EQ (f.nnz(), 0u); // a value that becomes 0 in float is no longer stored
    EXPECT_EQ (castor::sumToDouble (matrix<double>{1.25, 2.5}), 3.75);
}
