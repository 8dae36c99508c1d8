#pragma once

// The patch's two embedded JSON documents: the patcher description (what the patch offers its host)
// and the factory preset list. Each text is parsed once per process into a read-only value that
// consumers copy.

#include <nlohmann/json.hpp>

#include <string_view>

namespace RNBO
{

// Resource file names under which the two texts are embedded.
inline constexpr std::string_view patcherDescriptionFile = "patcher_description.json";
inline constexpr std::string_view factoryPresetsFile = "factory_presets.json";

// Returns the bytes of an embedded file by name, or an empty view when there is none.
using PatcherTextSource = std::string_view (*) (std::string_view fileName);

// Chooses where the process-wide values read their texts. Call once while the library loads, before
// the first use of patcherDescription() or patcherPresets(); later calls have no effect on values
// already parsed. Not thread-safe against a concurrent first use.
void setPatcherTextSource (PatcherTextSource source) noexcept;

// Parse and check the shape (an object with a "parameters" array; an array of {"name", "preset"}
// objects). Throw std::runtime_error, naming the document, for text that is not such JSON.
nlohmann::json parsePatcherDescription (std::string_view text);
nlohmann::json parsePatcherPresets (std::string_view text);

// The process-wide values, parsed on first use (thread-safe). Throw std::runtime_error when no source
// was set or its text does not parse; the next call then tries again.
const nlohmann::json& patcherDescription();
const nlohmann::json& patcherPresets();

} // namespace RNBO
