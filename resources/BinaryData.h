#pragma once

// The files embedded in the library (HRIR sets, page files), looked up by resource name: the file name
// with every "." replaced by "_" and every "-" removed (see ResourceNames.h).
namespace BinaryData
{

// Returns the first byte of the resource whose name hashes like `name` and sets `size` to its byte
// count; the name itself is not compared, so another name of the same hash finds the same resource.
// A null, empty or unknown name sets size to 0 and returns null. The bytes live as long as the
// library and must not be modified. Any thread; no allocation.
const char* getNamedResource (const char* name, int& size) noexcept;

} // namespace BinaryData
