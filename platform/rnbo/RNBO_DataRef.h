#pragma once

// Named sample memory of the patch (RNBO::DataRef) and a typed view on it (RNBO::Float64Buffer).
// A DataRef is a member of the patcher that uses it; the view is shared (Float64BufferRef) and may be
// replaced by a new one. Allocation happens only in requestSize/allocateIfNeeded, which the patch calls
// while initialising or preparing, never while processing.

#include "platform/rnbo/RNBO_Types.h"

#include <memory>
#include <string>

namespace RNBO
{

class DataRef
{
public:
    DataRef() = default;
    DataRef (const DataRef&) = delete;
    DataRef& operator= (const DataRef&) = delete;

    void setName (const char* name); // null or empty: no name
    const std::string& getName() const noexcept { return name; }
    void setFile (const char* file); // null or empty: no file
    const std::string& getFile() const noexcept { return file; }
    void setType (const char* typeTag); // for example "buffer~"
    const std::string& getType() const noexcept { return type; }
    void setIndex (DataRefIndex index) noexcept { this->index = index; }
    DataRefIndex getIndex() const noexcept { return index; }

    // Asks for at least `bytes` bytes in `channels` channels; a request never shrinks.
    void requestSize (std::size_t bytes, Index channels) noexcept;
    // Marks the memory for clearing at the next allocateIfNeeded.
    void setZero() noexcept { zeroRequested = true; }

    // Grows the memory to the requested size (new memory is zero; old content is kept), then clears all
    // of it when setZero was asked for. Returns true when the memory or its size changed. May allocate.
    bool allocateIfNeeded();

    char* getData() noexcept { return memory.get(); }
    const char* getData() const noexcept { return memory.get(); }
    std::size_t getSizeInBytes() const noexcept { return sizeBytes; }
    Index getChannels() const noexcept { return channels; }

private:
    std::string name;
    std::string file;
    std::string type;
    DataRefIndex index = -1;
    std::unique_ptr<char[]> memory;
    std::size_t sizeBytes = 0;
    std::size_t requestedBytes = 0;
    Index channels = 1;
    bool zeroRequested = false;
};

// Interleaved double samples over a DataRef. Reads outside the memory give 0; writes outside are dropped.
class Float64Buffer
{
public:
    explicit Float64Buffer (DataRef& ref) noexcept;

    // Asks the reference for frames x channels doubles.
    void requestSize (Index frames, Index channels) noexcept;
    // Allocates what was asked for (see DataRef::allocateIfNeeded) and re-reads the reference.
    bool allocateIfNeeded();
    // Re-reads memory, channel count and frame count from the reference (after a buffer update).
    void refresh() noexcept;
    void setZero() noexcept;

    Index getSize() const noexcept { return frames; } // frames
    Index getChannels() const noexcept { return channels; }
    SampleValue* getData() noexcept { return samples; }
    bool hasData() const noexcept { return samples != nullptr; }
    SampleValue getSample (Index channel, Index frame) const noexcept;
    void setSample (Index channel, Index frame, SampleValue value) noexcept;

private:
    DataRef* ref;
    SampleValue* samples = nullptr;
    Index frames = 0;
    Index channels = 1;
};

using Float64BufferRef = std::shared_ptr<Float64Buffer>;

// Gives a patch-internal data reference its name, no file and the type "buffer~".
void initDataRef (DataRef& ref, const char* name);

} // namespace RNBO
