#pragma once

// RNBO::listbase: the patch's growable list of numbers.
// Not thread-safe: a list belongs to the code that holds it (patch lists live on the audio thread).

#include "platform/rnbo/RNBO_Types.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <memory>

namespace RNBO
{

namespace detail
{
// Prints `text` and a line feed on standard output the first time `flag` is seen unset in this process.
void printOnce (std::atomic<bool>& flag, const char* text) noexcept;

// Process-wide flags of the two list warnings.
std::atomic<bool>& listIndexWarningFlag() noexcept;
std::atomic<bool>& listShiftWarningFlag() noexcept;
} // namespace detail

template <typename T> class listbase
{
public:
    listbase() = default;
    listbase (std::initializer_list<T> values)
    {
        for (auto v : values)
            push (v);
    }
    listbase (const listbase& other) { copyFrom (other); }
    listbase (listbase&& other) noexcept
        : length (other.length), storage (std::move (other.storage)), capacity (other.capacity)
    {
        other.length = 0;
        other.capacity = 0;
    }
    listbase& operator= (const listbase& other)
    {
        if (this != &other)
            copyFrom (other);
        return *this;
    }
    listbase& operator= (listbase&& other) noexcept
    {
        length = other.length;
        capacity = other.capacity;
        storage = std::move (other.storage);
        other.length = 0;
        other.capacity = 0;
        return *this;
    }

    // Reading at or past the end yields 0 (and warns once per process).
    T operator[] (Index i) const noexcept
    {
        if (i >= length)
        {
            detail::printOnce (detail::listIndexWarningFlag(), "list index out of range");
            return T{};
        }
        return storage[i];
    }
    // Out of range on a writable list reads as 0 too (warning once); a write there goes nowhere.
    T& operator[] (Index i) noexcept
    {
        if (i >= length)
        {
            detail::printOnce (detail::listIndexWarningFlag(), "list index out of range");
            scratch = T{};
            return scratch;
        }
        return storage[i];
    }

    void push (T value)
    {
        reserve (length + 1);
        storage[length++] = value;
    }
    T pop() noexcept
    {
        if (length == 0)
            return T{};
        return storage[--length];
    }
    // Removes and returns the first element; an empty list warns once per process and stays empty.
    T shift() noexcept
    {
        if (length == 0)
        {
            detail::printOnce (detail::listShiftWarningFlag(), "cannot shift out of empty list");
            return T{};
        }
        T first = storage[0];
        std::copy (storage.get() + 1, storage.get() + length, storage.get());
        --length;
        return first;
    }
    listbase concat (const listbase& tail) const
    {
        listbase result (*this);
        result.reserve (length + tail.length);
        for (Index i = 0; i < tail.length; ++i)
            result.storage[result.length++] = tail.storage[i];
        return result;
    }
    listbase concat (T value) const
    {
        listbase result (*this);
        result.push (value);
        return result;
    }
    void clear() noexcept { length = 0; }
    bool empty() const noexcept { return length == 0; }
    Index size() const noexcept { return length; }
    Index getCapacity() const noexcept { return capacity; }
    const T* begin() const noexcept { return storage.get(); }
    const T* end() const noexcept { return storage.get() + length; }

    // Makes room for n elements without changing the length; storage grows to (n & ~7) + 8.
    void reserve (Index n)
    {
        if (n <= capacity)
            return;
        const Index newCapacity = (n & ~Index (7)) + 8;
        std::unique_ptr<T[]> grown (new T[newCapacity]);
        std::copy (storage.get(), storage.get() + length, grown.get());
        storage = std::move (grown);
        capacity = newCapacity;
    }

    friend bool operator== (const listbase& a, const listbase& b) noexcept
    {
        return a.length == b.length && std::equal (a.begin(), a.end(), b.begin());
    }

    // Number of elements. Public for the generated code's convenience; change it only through the methods.
    Index length = 0;

private:
    void copyFrom (const listbase& other)
    {
        length = 0;
        reserve (other.length);
        std::copy (other.begin(), other.end(), storage.get());
        length = other.length;
    }

    std::unique_ptr<T[]> storage;
    Index capacity = 0;
    T scratch{};
};

using list = listbase<double>;

} // namespace RNBO
