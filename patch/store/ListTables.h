#pragma once

// The constant lists that the list stores hold after set-up, generated at build time from
// ListTables.txt (one line per filled box). Read-only data: any thread.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace RNBO
{

// Every list store has six message boxes; selection value k picks box k.
inline constexpr std::size_t listStoreBoxCount = 6;
inline constexpr std::array<const char*, listStoreBoxCount> listStoreBoxNames{
    "message_obj-38", "message_obj-5", "message_obj-6", "message_obj-11", "message_obj-10", "message_obj-9"};

struct ConstantList
{
    const double* values = nullptr;
    std::size_t size = 0;

    std::span<const double> span() const noexcept { return {values, size}; }
};

struct StoreTable
{
    const char* path;                                  // "STORE/s[4]" inside STORE, "s[1]" at top level
    std::array<ConstantList, listStoreBoxCount> boxes; // an unnamed box is empty
};

// All stores that have a set-up, in the order of the source file.
std::span<const StoreTable> storeTables() noexcept;

// The table of the store with that path, or null when the store has no set-up.
const StoreTable* findStoreTable (std::string_view path) noexcept;

} // namespace RNBO
