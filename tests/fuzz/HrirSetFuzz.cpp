// Fuzz target: an HRIR set file (".bino") through castor's reader. A set is either read whole and
// consistent, or refused and left empty.

#include "castor/hrirtools.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    castor::memoryistream in (reinterpret_cast<const char*> (data), size);
    castor::hrirtools set (in);
    if (set.valid == 0)
    {
        if (!set.azimuth.empty() || !set.elevation.empty() || !set.hrirLeft.empty() ||
            !set.hrirRight.empty() || !set.table.empty() || !set.name.empty() || set.fileSampleRate != 0)
            std::abort(); // refused, yet something of it was kept
        return 0;
    }
    set.checkdata(); // throws (a crash here) for a set the reader should have refused
    for (const auto* ear : {&set.hrirLeft, &set.hrirRight})
        for (float v : *ear)
            if (!std::isfinite (v) || std::abs (v) > 0.9f * (1.0f + 1.0e-6f))
                std::abort(); // each ear is normalised to a peak of 0.9
    return 0;
}
