// castor: sparse matrices (double and float). Not used on the audio path; every operation may allocate.
#pragma once

#include "castor/matrix.hpp"

#include <map>

namespace castor
{

// Sparse matrix: strictly increasing linear indices (column + cols * row) with their non-zero values.
template <typename T> class smatrix
{
    // Any element type other than double or float fails to compile.
    static_assert (std::is_same_v<T, double> || std::is_same_v<T, float>);

public:
    smatrix() = default;
    // count stored places, indices and values 0.
    smatrix (std::size_t rows, std::size_t cols, std::size_t count)
        : numRows (rows), numCols (cols), indices (count, 0), values (count, T (0))
    {
    }
    // Builds from row subscripts I, column subscripts J and values V of equal length. Each pair
    // becomes the row-major linear index J + cols * I, so (2, 1) in a 3 x 4 matrix is 1 + 4 * 2 =
    // 9.
    smatrix (std::size_t rows, std::size_t cols, const matrix<std::size_t>& I, const matrix<std::size_t>& J,
             const matrix<T>& V)
        : numRows (rows), numCols (cols)
    {
        if (I.numel() != J.numel() || I.numel() != V.numel())
            fail (name ("smatrix"), "Matrix dimensions must agree.");
        matrix<std::size_t> linear (1, I.numel());
        for (std::size_t k = 0; k < I.numel(); ++k)
        {
            // Each pair is bounds-checked before it is combined, so a column past cols cannot wrap
            // into the next row: (0, 4) in a 3 x 4 matrix would otherwise land on (1, 0).
            if (I (k) >= rows || J (k) >= cols)
                fail (name ("smatrix"), "Index exceeds array bounds.");
            linear (k) = J (k) + cols * I (k);
        }
        assign (linear, V);
    }
    // Takes linear indices directly; assign checks only their largest against rows x cols.
    smatrix (std::size_t rows, std::size_t cols, const matrix<std::size_t>& L, const matrix<T>& V)
        : numRows (rows), numCols (cols)
    {
        assign (L, V);
    }
    // The indices are taken over unchanged, and check() then drops any value that becomes zero in
    // conversion. For example, the double 1e-50 becomes 0.0f, and its place is no longer stored.
    template <typename U>
    requires (!std::is_same_v<T, U>) explicit smatrix (const smatrix<U>& other)
        : numRows (other.rows()), numCols (other.cols()), indices (other.index())
    {
        for (U v : other.value())
            values.push_back (static_cast<T> (v));
        check();
    }

    std::size_t rows() const noexcept { return numRows; }
    std::size_t cols() const noexcept { return numCols; }
    std::size_t nnz() const noexcept { return values.size(); }
    const std::vector<std::size_t>& index() const noexcept { return indices; }
    const std::vector<T>& value() const noexcept { return values; }
    bool isScalar() const noexcept { return numRows == 1 && numCols == 1; }

    // Drops stored zeros, then demands strictly increasing indices below rows x cols.
    void check()
    {
        // Compacts in place: kept never passes k, so each copy reads a place not yet overwritten,
        // and the kept places stay in their order.
        std::size_t kept = 0;
        for (std::size_t k = 0; k < values.size(); ++k)
            if (values[k] != T (0))
            {
                indices[kept] = indices[k];
                values[kept] = values[k];
                ++kept;
            }
        indices.resize (kept);
        values.resize (kept);
        for (std::size_t k = 1; k < kept; ++k)
            if (indices[k] <= indices[k - 1])
                fail (name ("check"), "Sparse matrix indices are not sorted.");
        // Once the indices are known to be increasing, only the last one needs the bounds test.
        if (kept > 0 && indices.back() >= numRows * numCols)
            fail (name ("check"), "Index exceeds array bounds.");
    }

    // The stored value, or a new stored place (0) when absent.
    T& operator() (std::size_t l)
    {
        // Even a read through this non-const operator inserts a place, so nnz grows by a stored
        // zero until the next check().
        if (l >= numRows * numCols)
            fail (name ("operator ()"), "Index exceeds array bounds.");
        return place (l);
    }
    T& operator() (std::size_t i, std::size_t j)
    {
        if (i >= numRows || j >= numCols)
            fail (name ("operator ()"), "Indices exceed array bounds.");
        return place (j + numCols * i);
    }
    // The value at a place without storing it.
    T at (std::size_t l) const
    {
        // Binary search over the sorted indices. An absent place reads as zero; there is no bounds
        // test, so an l past rows x cols also reads zero.
        const auto it = std::lower_bound (indices.begin(), indices.end(), l);
        return it != indices.end() && *it == l ? values[static_cast<std::size_t> (it - indices.begin())]
                                               : T (0);
    }

    smatrix& operator+= (const smatrix& b)
    {
        return combine (b, "operator +=", [] (T x, T y) { return x + y; });
    }
    smatrix& operator-= (const smatrix& b)
    {
        return combine (b, "operator -=", [] (T x, T y) { return x - y; });
    }
    smatrix& operator*= (const smatrix& b)
    {
        // A 1 x 1 right operand scales every stored value, and scaling by zero empties the matrix
        // through check(). Two 1 x 1 operands take the element-wise path below.
        if (b.isScalar() && !isScalar())
        {
            const T s = b.at (0);
            for (T& v : values)
                v *= s;
            check();
            return *this;
        }
        if (b.numRows != numRows || b.numCols != numCols)
            fail (name ("operator *="), "Matrix dimensions must agree.");
        // Element-wise product: only places stored here can be non-zero. The loop walks them and
        // looks each up in b, keeping their increasing order.
        std::vector<std::size_t> nextIndices;
        std::vector<T> nextValues;
        for (std::size_t k = 0; k < indices.size(); ++k)
            if (const T y = b.at (indices[k]); y != T (0))
            {
                nextIndices.push_back (indices[k]);
                nextValues.push_back (values[k] * y);
            }
        indices = std::move (nextIndices);
        values = std::move (nextValues);
        check();
        return *this;
    }

    // Gives the qualified member name that prefixes each fail() message.
    static std::string name (std::string_view member)
    {
        return "castor::smatrix<" + std::string (typeName<T>) + ">::" + std::string (member);
    }

private:
    // Duplicate indices add up. Each entry's value goes into slot which(k), and each slot's index
    // is read from L at firsts(k). check() then fails unless the slots come out in increasing
    // index order, and it drops sums of zero: L = {5, 2, 5} with V = {1, 3, -1} should keep only
    // index 2 with value 3.
    void assign (const matrix<std::size_t>& L, const matrix<T>& V)
    {
        if (L.numel() != V.numel())
            fail (name ("smatrix"), "Matrix dimensions must agree.");
        // max is taken only over a non-empty L; an empty L yields an empty matrix.
        if (!L.empty() && static_cast<std::size_t> (max (L)) >= numRows * numCols)
            fail (name ("smatrix"), "Index exceeds array bounds.");
        matrix<std::size_t> firsts, which;
        std::tie (firsts, which) = argunique (L);
        indices.assign (firsts.numel(), 0);
        values.assign (firsts.numel(), T (0));
        for (std::size_t k = 0; k < firsts.numel(); ++k)
            indices[k] = L (firsts (k));
        for (std::size_t k = 0; k < L.numel(); ++k)
            values[which (k)] += V (k);
        check();
    }

    T& place (std::size_t l)
    {
        // Inserting at the lower_bound position, with the value at the same offset k, keeps both
        // vectors aligned and sorted. A reference returned earlier may not survive a later
        // insertion.
        const auto it = std::lower_bound (indices.begin(), indices.end(), l);
        const auto k = static_cast<std::size_t> (it - indices.begin());
        if (it == indices.end() || *it != l)
        {
            indices.insert (it, l);
            values.insert (values.begin() + static_cast<std::ptrdiff_t> (k), T (0));
        }
        return values[k];
    }

    // A 1 x 1 operand reaches every place; an operand of the same shape combines place by place.
    template <typename F> smatrix& combine (const smatrix& b, std::string_view member, F f)
    {
        std::vector<std::size_t> nextIndices;
        std::vector<T> nextValues;
        // With a scalar operand, every place of rows x cols is visited, so the result is built
        // dense and check() drops the zeros. A 2 x 2 matrix with 5 at place 0, plus a 1 x 1
        // holding 3, gives 8, 3, 3, 3.
        if (b.isScalar() && !isScalar())
        {
            const T s = b.at (0);
            for (std::size_t l = 0; l < numRows * numCols; ++l)
            {
                nextIndices.push_back (l);
                nextValues.push_back (f (at (l), s));
            }
        }
        else
        {
            if (b.numRows != numRows || b.numCols != numCols)
                fail (name (member), "Matrix dimensions must agree.");
            std::size_t i = 0, j = 0;
            // A merge of two sorted index lists. On equal indices both takeA and takeB are set, so
            // that pair is combined once and both cursors advance. A place present on one side
            // only meets a zero from the other, which is how subtraction yields -b there.
            while (i < indices.size() || j < b.indices.size())
            {
                const bool takeA =
                    j == b.indices.size() || (i < indices.size() && indices[i] <= b.indices[j]);
                const bool takeB =
                    i == indices.size() || (j < b.indices.size() && b.indices[j] <= indices[i]);
                nextIndices.push_back (takeA ? indices[i] : b.indices[j]);
                nextValues.push_back (f (takeA ? values[i] : T (0), takeB ? b.values[j] : T (0)));
                i += takeA ? 1 : 0;
                j += takeB ? 1 : 0;
            }
        }
        indices = std::move (nextIndices);
        values = std::move (nextValues);
        // Places that cancel, such as 2 - 2, are removed here.
        check();
        return *this;
    }

    std::size_t numRows = 0, numCols = 0;
    std::vector<std::size_t> indices;
    std::vector<T> values;
};

// A - B; a 1 x 1 A gives -B + A.
template <typename T> smatrix<T> operator- (const smatrix<T>& a, const smatrix<T>& b)
{
    // combine broadcasts only its right operand, so for a 1 x 1 a, b is negated and a is added to
    // it.
    if (a.isScalar() && !b.isScalar())
    {
        smatrix<T> r = b;
        r *= smatrix<T> (1, 1, matrix<std::size_t>{0}, matrix<T>{T (-1)});
        r += a;
        return r;
    }
    smatrix<T> r = a;
    r -= b;
    return r;
}

// C = alpha A B + beta C, all sparse.
template <typename T> void tgemm (T alpha, const smatrix<T>& A, const smatrix<T>& B, T beta, smatrix<T>& C)
{
    if (A.cols() != B.rows() || C.rows() != A.rows() || C.cols() != B.cols())
        fail ("castor::tgemm", "Matrix dimensions must agree.");
    // The map is keyed by C's linear index, so it yields the sums in the increasing order the
    // constructor below needs.
    std::map<std::size_t, T> acc;
    for (std::size_t k = 0; k < C.nnz(); ++k)
        acc[C.index()[k]] += beta * C.value()[k];
    const auto& bi = B.index();
    for (std::size_t k = 0; k < A.nnz(); ++k)
    {
        // Each stored A(i, m) multiplies row m of B. In a 2 x 3 A, linear index 4 gives i = 1 and
        // m = 1.
        const std::size_t i = A.index()[k] / A.cols(), m = A.index()[k] % A.cols();
        const T a = alpha * A.value()[k];
        // Row m of B is one contiguous run of linear indices.
        auto it = std::lower_bound (bi.begin(), bi.end(), m * B.cols());
        // For a B index, the remainder by B.cols() is its column j, so each product lands at C(i,
        // j).
        for (; it != bi.end() && *it < (m + 1) * B.cols(); ++it)
            acc[i * C.cols() + *it % B.cols()] += a * B.value()[static_cast<std::size_t> (it - bi.begin())];
    }
    matrix<std::size_t> L (1, acc.size());
    matrix<T> V (1, acc.size());
    std::size_t n = 0;
    for (const auto& [l, v] : acc)
    {
        L (n) = l;
        V (n++) = v;
    }
    // Rebuilding through the constructor drops places whose sums came to zero.
    C = smatrix<T> (C.rows(), C.cols(), L, V);
}

template <typename T> smatrix<T> mtimes (const smatrix<T>& A, const smatrix<T>& B)
{
    if (A.cols() != B.rows())
        fail ("castor::mtimes", "Matrix dimensions must agree.");
    // C starts with no stored places, so beta has nothing to scale.
    smatrix<T> C (A.rows(), B.cols(), 0);
    tgemm (T (1), A, B, T (0), C);
    return C;
}

template <typename T> matrix<T> mtimes (const smatrix<T>& A, const matrix<T>& B)
{
    if (A.cols() != B.rows())
        fail ("castor::mtimes", "Matrix dimensions must agree.");
    matrix<T> C (A.rows(), B.cols());
    // Only stored places contribute: each A(i, m) adds its multiple of row m of B into row i of C.
    for (std::size_t k = 0; k < A.nnz(); ++k)
    {
        const std::size_t i = A.index()[k] / A.cols(), m = A.index()[k] % A.cols();
        for (std::size_t j = 0; j < B.cols(); ++j)
            C (i, j) += A.value()[k] * B (m, j);
    }
    return C;
}

template <typename T> matrix<T> mtimes (const matrix<T>& A, const smatrix<T>& B)
{
    if (A.cols() != B.rows())
        fail ("castor::mtimes", "Matrix dimensions must agree.");
    matrix<T> C (A.rows(), B.cols());
    for (std::size_t k = 0; k < B.nnz(); ++k)
    {
        // Each stored B(m, j) adds column m of A, scaled by it, into column j of C.
        const std::size_t m = B.index()[k] / B.cols(), j = B.index()[k] % B.cols();
        for (std::size_t i = 0; i < A.rows(); ++i)
            C (i, j) += A (i, m) * B.value()[k];
    }
    return C;
}

// n x m (m = n when -1) with ones on the first min(n, m) diagonal places.
inline smatrix<double> sparseIdentity (std::size_t n, long long m = -1)
{
    // A negative m means square. With n = 3 and m = 2, the places are 3k, giving 0 and 3, which
    // are (0, 0) and (1, 1).
    const std::size_t cols = m < 0 ? n : static_cast<std::size_t> (m);
    const std::size_t d = std::min (n, cols);
    matrix<std::size_t> L (1, d);
    for (std::size_t k = 0; k < d; ++k)
        L (k) = k + cols * k;
    return smatrix<double> (n, cols, L, matrix<double> (1, d, 1.0));
}

inline double sumToDouble (const matrix<double>& a)
{
    return sum (a);
}

} // namespace castor
