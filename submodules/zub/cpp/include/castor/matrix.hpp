// castor: dense matrices, the error report, and the spherical helpers the HRIR code uses.
// Header-only. Matrices are plain values: any thread may use its own matrices; nothing here is shared.
// Operations whose result shape already matches never allocate; checks that fail report and throw.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <numeric>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace castor
{

using complex = std::complex<float>;

// Start time for timing helpers and the names of the library's headers.
inline const std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();
inline constexpr std::array<std::string_view, 1> headerNames{"matrix.hpp"};

// Carries a failed check to the caller once the report is written; the operation was not carried out.
class exception : public std::runtime_error
{
public:
    exception (std::string function, const std::string& message)
        : std::runtime_error (message), functionName (std::move (function))
    {
    }
    const std::string& function() const noexcept { return functionName; }

private:
    std::string functionName;
};

// The report every check ends in: on standard output, then thrown as castor::exception.
[[noreturn]] inline void error (std::string_view file, std::uint_least32_t line, std::string_view function,
                                std::string_view message)
{
    std::cout << "\nError in " << file << " at line " << line << " with function '" << function << "':\n"
              << message << "\n\n"
              << std::flush;
    throw exception (std::string (function), std::string (message));
}

// The report at the caller's line: checks in this library name their own header line this way.
[[noreturn]] inline void fail (std::string_view function, std::string_view message,
                               std::source_location where = std::source_location::current())
{
    error (where.file_name(), where.line(), function, message);
}

// Spellings of element types in function names of reports.
template <typename T> constexpr std::string_view typeName = "unknown";
template <> inline constexpr std::string_view typeName<float> = "float";
template <> inline constexpr std::string_view typeName<double> = "double";
template <> inline constexpr std::string_view typeName<int> = "int";
template <> inline constexpr std::string_view typeName<std::size_t> = "unsigned __int64";
template <> inline constexpr std::string_view typeName<complex> = "std::complex<float>";

// Element conversion used by the converting constructor.
template <typename To, typename From> To convertElement (From v)
{
    if constexpr (std::is_same_v<To, std::size_t> && std::is_floating_point_v<From>)
    {
        // Truncation; values of 2^63 and more stay unsigned; negatives wrap as a signed conversion would.
        constexpr double two63 = 9223372036854775808.0;
        if (v >= 0.0 && v < 2.0 * two63)
            return static_cast<std::size_t> (v);
        if (v < 0.0 && v > -two63)
            return static_cast<std::size_t> (static_cast<std::int64_t> (v));
        return 0;
    }
    else if constexpr (std::is_same_v<To, complex>)
        return complex (static_cast<float> (v), 0.0f);
    else
        return static_cast<To> (v);
}

template <typename T> class matrix;

template <typename T> struct view;

// Dense matrix, row by row: element (i, j) at i * cols + j. A 1 x 1 matrix stands for a scalar.
template <typename T> class matrix
{
public:
    using value_type = T;
    // The table lookup converts an int matrix to an unsigned index; the others to their own type.
    using scalar_type = std::conditional_t<std::is_same_v<T, int>, std::size_t, T>;

    matrix() = default;
    matrix (std::size_t rows, std::size_t cols, T value = T{})
        : numRows (rows), numCols (cols), elements (rows * cols, value)
    {
    }
    // A row vector.
    matrix (std::initializer_list<T> row) : numRows (row.size() ? 1 : 0), numCols (row.size()), elements (row)
    {
    }
    // One matrix row per list entry; the rows must have equal lengths.
    matrix (std::initializer_list<std::initializer_list<T>> rows)
    {
        numRows = rows.size();
        numCols = numRows ? rows.begin()->size() : 0;
        elements.reserve (numRows * numCols);
        for (const auto& r : rows)
        {
            if (r.size() != numCols)
                fail (constructorName(), "Matrix dimensions must agree.");
            elements.insert (elements.end(), r.begin(), r.end());
        }
        if (numCols == 0)
            numRows = 0;
    }
    template <typename U>
    requires (!std::is_same_v<T, U>) explicit matrix (const matrix<U>& other)
        : numRows (other.rows()), numCols (other.cols())
    {
        elements.reserve (other.numel());
        for (const U& v : other)
            elements.push_back (convertElement<T> (v));
    }

    std::size_t rows() const noexcept { return numRows; }
    std::size_t cols() const noexcept { return numCols; }
    std::size_t numel() const noexcept { return elements.size(); }
    bool empty() const noexcept { return elements.empty(); }
    bool isVector() const noexcept { return numRows == 1 || numCols == 1; }
    bool sameShape (const matrix& o) const noexcept { return numRows == o.numRows && numCols == o.numCols; }

    T* data() noexcept { return elements.data(); }
    const T* data() const noexcept { return elements.data(); }
    T* row (std::size_t i) noexcept { return elements.data() + i * numCols; }
    const T* row (std::size_t i) const noexcept { return elements.data() + i * numCols; }
    auto begin() noexcept { return elements.begin(); }
    auto end() noexcept { return elements.end(); }
    auto begin() const noexcept { return elements.begin(); }
    auto end() const noexcept { return elements.end(); }

    T& operator() (std::size_t k) noexcept { return elements[k]; }
    const T& operator() (std::size_t k) const noexcept { return elements[k]; }
    T& operator() (std::size_t i, std::size_t j) noexcept { return elements[i * numCols + j]; }
    const T& operator() (std::size_t i, std::size_t j) const noexcept { return elements[i * numCols + j]; }

    // Indexing without reading: castor::get reads the view into a new matrix.
    view<T> operator() (const matrix<std::size_t>& I) const { return view<T>{1, I, {}, this}; }
    view<T> operator() (const matrix<std::size_t>& I, const matrix<std::size_t>& J) const
    {
        return view<T>{2, I, J, this};
    }

    // Elements keep their (row, column) place where old and new shapes overlap; a vector that stays a
    // vector keeps its elements in order. May allocate.
    void resize (std::size_t rows, std::size_t cols, T value = T{})
    {
        if (rows == numRows && cols == numCols)
            return;
        const bool vectorStays =
            (numRows <= 1 || numCols <= 1) && (rows <= 1 || cols <= 1) && !elements.empty();
        std::vector<T> next (rows * cols, value);
        if (vectorStays)
            std::copy_n (elements.begin(), std::min (elements.size(), next.size()), next.begin());
        else
            for (std::size_t i = 0; i < std::min (rows, numRows); ++i)
                std::copy_n (row (i), std::min (cols, numCols),
                             next.begin() + static_cast<std::ptrdiff_t> (i * cols));
        elements = std::move (next);
        numRows = rows;
        numCols = cols;
    }

    void fill (T value) noexcept { std::fill (elements.begin(), elements.end(), value); }

    // Becomes rows x cols with every element `value`, in the storage it has when that is large enough
    // (no values are kept). May allocate.
    void assign (std::size_t rows, std::size_t cols, T value = T{})
    {
        elements.assign (rows * cols, value);
        numRows = rows;
        numCols = cols;
    }

    operator scalar_type() const
    {
        if (elements.size() != 1)
            fail (conversionName(),
                  "Can't convert implicitly matrix to value because does not have a single element.");
        return static_cast<scalar_type> (elements[0]);
    }

    // Element-wise product; a 1 x 1 operand is broadcast.
    matrix& operator*= (const matrix& b)
    {
        if (b.numel() == 1 && numel() != 1)
        {
            const T s = b.elements[0];
            for (T& v : elements)
                v *= s;
            return *this;
        }
        if (numel() == 1 && b.numel() != 1)
        {
            const T s = elements[0];
            *this = b;
            for (T& v : elements)
                v = s * v;
            return *this;
        }
        if (!sameShape (b))
            fail (memberName ("operator *="), "Matrix dimensions must agree.");
        for (std::size_t k = 0; k < elements.size(); ++k)
            elements[k] *= b.elements[k];
        return *this;
    }

    bool operator== (const matrix& o) const = default;

private:
    static std::string memberName (std::string_view member)
    {
        return "castor::matrix<" + std::string (typeName<T>) + ">::" + std::string (member);
    }
    static std::string constructorName() { return memberName ("matrix"); }
    static std::string conversionName()
    {
        return memberName ("operator " + std::string (typeName<scalar_type>));
    }

    std::size_t numRows = 0, numCols = 0;
    std::vector<T> elements;
};

// An index into a matrix not read yet: kind 1 = linear indices I, kind 2 = rows I by columns J.
template <typename T> struct view
{
    int kind = 1;
    matrix<std::size_t> I, J;
    const matrix<T>* source = nullptr;
};

template <typename A, typename B = A> using MatrixPair = std::tuple<matrix<A>, matrix<B>>;
template <typename A, typename B = A, typename C = B>
using MatrixTriple = std::tuple<matrix<A>, matrix<B>, matrix<C>>;

// Applies f element by element to two operands of one shape, or broadcasts a 1 x 1 operand.
template <typename R, typename A, typename B, typename F>
matrix<R> broadcast (const matrix<A>& a, const matrix<B>& b, F f, std::string_view function)
{
    if (a.numel() == 1 && !(b.numel() == 1))
    {
        matrix<R> r (b.rows(), b.cols());
        for (std::size_t k = 0; k < b.numel(); ++k)
            r (k) = f (a (0), b (k));
        return r;
    }
    if (b.numel() == 1 && !(a.numel() == 1))
    {
        matrix<R> r (a.rows(), a.cols());
        for (std::size_t k = 0; k < a.numel(); ++k)
            r (k) = f (a (k), b (0));
        return r;
    }
    if (a.rows() != b.rows() || a.cols() != b.cols())
        fail (function, "Matrix dimensions must agree.");
    matrix<R> r (a.rows(), a.cols());
    for (std::size_t k = 0; k < a.numel(); ++k)
        r (k) = f (a (k), b (k));
    return r;
}

template <typename T> matrix<T> operator+ (const matrix<T>& a, const matrix<T>& b)
{
    return broadcast<T> (
        a, b, [] (T x, T y) { return x + y; }, "castor::operator +");
}
template <typename T> matrix<T> operator- (const matrix<T>& a, const matrix<T>& b)
{
    return broadcast<T> (
        a, b, [] (T x, T y) { return x - y; }, "castor::operator -");
}
template <typename T> matrix<T> operator* (const matrix<T>& a, const matrix<T>& b)
{
    return broadcast<T> (
        a, b, [] (T x, T y) { return x * y; }, "castor::operator *");
}

template <typename A, typename B> auto minimum (const matrix<A>& a, const matrix<B>& b)
{
    using R = std::common_type_t<A, B>;
    return broadcast<R> (
        a, b, [] (R x, R y) { return std::min (x, y); }, "castor::minimum");
}
template <typename A, typename B> auto maximum (const matrix<A>& a, const matrix<B>& b)
{
    using R = std::common_type_t<A, B>;
    return broadcast<R> (
        a, b, [] (R x, R y) { return std::max (x, y); }, "castor::maximum");
}

// C = alpha A B + beta C.
template <typename T> void tgemm (T alpha, const matrix<T>& A, const matrix<T>& B, T beta, matrix<T>& C)
{
    if (A.cols() != B.rows() || C.rows() != A.rows() || C.cols() != B.cols())
        fail ("castor::tgemm", "Matrix dimensions must agree.");
    for (std::size_t i = 0; i < A.rows(); ++i)
    {
        T* c = C.row (i);
        for (std::size_t j = 0; j < C.cols(); ++j)
            c[j] *= beta;
        for (std::size_t k = 0; k < A.cols(); ++k)
        {
            const T a = alpha * A (i, k);
            const T* b = B.row (k);
            for (std::size_t j = 0; j < C.cols(); ++j)
                c[j] += a * b[j];
        }
    }
}

template <typename T> matrix<T> mtimes (const matrix<T>& A, const matrix<T>& B)
{
    matrix<T> C (A.rows(), B.cols());
    tgemm (T (1), A, B, T (0), C);
    return C;
}

template <typename T> matrix<T> sum (const matrix<T>& a)
{
    return matrix<T> (1, 1, std::accumulate (a.begin(), a.end(), T (0)));
}

template <typename T> matrix<T> max (const matrix<T>& a)
{
    if (a.empty())
        fail ("castor::max", "Matrix must have at least one element.");
    return matrix<T> (1, 1, *std::max_element (a.begin(), a.end()));
}

template <typename T, typename F> matrix<T> map (const matrix<T>& a, F f)
{
    matrix<T> r (a.rows(), a.cols());
    std::transform (a.begin(), a.end(), r.begin(), f);
    return r;
}
template <typename T> matrix<T> abs (const matrix<T>& a)
{
    return map (a, [] (T v) { return std::abs (v); });
}
template <typename T> matrix<T> sqrt (const matrix<T>& a)
{
    return map (a, [] (T v) { return std::sqrt (v); });
}

// Over all elements: "1" sum of magnitudes, "2" Euclidean (summed in double), "inf" largest magnitude.
inline float norm (const matrix<float>& a, std::string_view type = "2")
{
    if (type == "1")
    {
        float s = 0.0f;
        for (float v : a)
            s += std::abs (v);
        return s;
    }
    if (type == "2")
    {
        double s = 0.0;
        for (float v : a)
            s += static_cast<double> (v) * static_cast<double> (v);
        return static_cast<float> (std::sqrt (s));
    }
    if (type == "inf" || type == "Inf" || type == "INF")
    {
        float m = 0.0f;
        for (float v : a)
            m = std::max (m, std::abs (v));
        return m;
    }
    fail ("castor::norm", "The only norms available are 1, 2 and inf.");
}

// 0, 1, ..., floor(n) as a row.
inline matrix<std::size_t> indexRange (double n)
{
    if (!(n >= 0.0))
        return {};
    const auto last = static_cast<std::size_t> (std::floor (n));
    matrix<std::size_t> r (1, last + 1);
    std::iota (r.begin(), r.end(), std::size_t{0});
    return r;
}

// Reads a view into a new matrix; every index is checked against the indexed matrix.
template <typename T> matrix<T> get (const view<T>& v)
{
    const matrix<T>& a = *v.source;
    if (v.kind == 1)
    {
        matrix<T> r (v.I.rows(), v.I.cols());
        for (std::size_t k = 0; k < v.I.numel(); ++k)
        {
            if (v.I (k) >= a.numel())
                fail ("castor::get", "Index exceeds array bounds.");
            r (k) = a (v.I (k));
        }
        return r;
    }
    if (!v.I.isVector() || !v.J.isVector())
        fail ("castor::get", "Array indices must be vectors.");
    matrix<T> r (v.I.numel(), v.J.numel());
    for (std::size_t i = 0; i < v.I.numel(); ++i)
        for (std::size_t j = 0; j < v.J.numel(); ++j)
        {
            if (v.I (i) >= a.rows() || v.J (j) >= a.cols())
                fail ("castor::get", "Index exceeds array bounds.");
            r (i, j) = a (v.I (i), v.J (j));
        }
    return r;
}

// Positions 0 .. n-1 ordered by their values; equal values keep their order.
template <typename T> matrix<std::size_t> argsort (const matrix<T>& a)
{
    matrix<std::size_t> p (a.rows(), a.cols());
    std::iota (p.begin(), p.end(), std::size_t{0});
    std::stable_sort (p.begin(), p.end(), [&a] (std::size_t x, std::size_t y) { return a (x) < a (y); });
    return p;
}

// (positions of the distinct values in ascending value order, each element's index among them).
inline MatrixPair<std::size_t> argunique (const matrix<std::size_t>& a)
{
    const matrix<std::size_t> order = argsort (a);
    matrix<std::size_t> which (a.rows(), a.cols());
    std::vector<std::size_t> firsts;
    for (std::size_t k = 0; k < order.numel(); ++k)
    {
        const std::size_t here = order (k);
        if (k > 0 && a (here) < a (order (k - 1)))
            fail ("castor::argunique", "Unavailable case.");
        if (k == 0 || a (here) != a (order (k - 1)))
            firsts.push_back (here);
        which (here) = firsts.size() - 1;
    }
    matrix<std::size_t> positions (firsts.empty() ? 0 : 1, firsts.size());
    std::copy (firsts.begin(), firsts.end(), positions.begin());
    return {positions, which};
}

// Spherical <-> Cartesian. Azimuth from x towards y in the x-y plane, elevation towards z; radians.
// Sines and cosines are single precision so that table builders and readers agree bit for bit.
struct unitDirection
{
    float x, y, z;
};

inline unitDirection sph2cartElement (float az, float el, float r) noexcept
{
    const float ce = std::cos (el);
    return {std::cos (az) * r * ce, std::sin (az) * r * ce, std::sin (el) * r};
}

inline MatrixTriple<float> sph2cart (const matrix<float>& az, const matrix<float>& el, const matrix<float>& r)
{
    if (!az.sameShape (el) || !az.sameShape (r))
        fail ("castor::sph2cart", "Matrix dimensions must agree.");
    matrix<float> x (az.rows(), az.cols()), y (az.rows(), az.cols()), z (az.rows(), az.cols());
    for (std::size_t k = 0; k < az.numel(); ++k)
    {
        const unitDirection d = sph2cartElement (az (k), el (k), r (k));
        x (k) = d.x;
        y (k) = d.y;
        z (k) = d.z;
    }
    return {x, y, z};
}

inline MatrixTriple<double> sph2cart (const matrix<float>& az, const matrix<float>& el,
                                      const matrix<double>& r)
{
    if (az.rows() != el.rows() || az.cols() != el.cols() || az.rows() != r.rows() || az.cols() != r.cols())
        fail ("castor::sph2cart", "Matrix dimensions must agree.");
    matrix<double> x (az.rows(), az.cols()), y (az.rows(), az.cols()), z (az.rows(), az.cols());
    for (std::size_t k = 0; k < az.numel(); ++k)
    {
        const double ca = std::cos (az (k)), sa = std::sin (az (k));
        const double ce = std::cos (el (k)), se = std::sin (el (k));
        x (k) = ca * r (k) * ce;
        y (k) = sa * r (k) * ce;
        z (k) = se * r (k);
    }
    return {x, y, z};
}

struct sphericalDirection
{
    float az, el, r;
};

inline sphericalDirection cart2sphElement (float x, float y, float z) noexcept
{
    const double dx = x, dy = y, dz = z;
    const float r = static_cast<float> (std::sqrt (dx * dx + dy * dy + dz * dz));
    return {std::atan2 (y, x), std::asin (z / r), r};
}

inline MatrixTriple<float> cart2sph (const matrix<float>& x, const matrix<float>& y, const matrix<float>& z)
{
    if (!x.sameShape (y) || !x.sameShape (z))
        fail ("castor::cart2sph", "Matrix dimensions must agree.");
    matrix<float> az (x.rows(), x.cols()), el (x.rows(), x.cols()), r (x.rows(), x.cols());
    for (std::size_t k = 0; k < x.numel(); ++k)
    {
        const sphericalDirection s = cart2sphElement (x (k), y (k), z (k));
        az (k) = s.az;
        el (k) = s.el;
        r (k) = s.r;
    }
    return {az, el, r};
}

// The one-degree grid: 360 azimuths by 181 elevations, cell = (elevation + 90) * 360 + azimuth.
inline constexpr std::size_t gridAzimuths = 360;
inline constexpr std::size_t gridElevations = 181;
inline constexpr std::size_t gridCells = gridAzimuths * gridElevations;

// Grid cell of one direction. The Cartesian round trip folds any angle into range first.
inline std::size_t sph2idxElement (float az, float el) noexcept
{
    const unitDirection d = sph2cartElement (az, el, 1.0f);
    const sphericalDirection s = cart2sphElement (d.x, d.y, d.z);
    const float a = std::round (std::fmod (s.az + 6.2831855f, 6.2831855f) / 0.017453292f);
    const float e = std::round ((s.el + 1.5707964f) / 0.017453292f);
    // A non-finite direction has no cell: answer one past the grid, which every lookup refuses.
    if (!(a >= 0.0f && a <= 360.0f && e >= 0.0f && e <= 180.0f))
        return gridCells;
    const auto ai = static_cast<std::size_t> (a);
    return static_cast<std::size_t> (e) * gridAzimuths + (ai == gridAzimuths ? 0 : ai);
}

inline matrix<std::size_t> sph2idx (const matrix<float>& az, const matrix<float>& el)
{
    if (!az.sameShape (el))
        fail ("castor::sph2idx", "Matrix dimensions must agree.");
    matrix<std::size_t> idx (az.rows(), az.cols());
    for (std::size_t k = 0; k < az.numel(); ++k)
        idx (k) = sph2idxElement (az (k), el (k));
    return idx;
}

} // namespace castor
