#pragma once

#include <cstdint>

// The one part of a resource table that is generated: the decision over the table's name hashes.
namespace BinaryData::detail
{

// On a hit sets size and returns the bytes; on a miss returns null and leaves size alone.
const char* findByHash (std::uint32_t hash, int& size) noexcept;

} // namespace BinaryData::detail
