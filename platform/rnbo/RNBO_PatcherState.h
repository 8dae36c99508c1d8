#pragma once

// RNBO::PatcherState: a patch preset. Names map to numbers, texts, lists, nested states and arrays of
// nested states; the JSON form is one to one (number, string, array of numbers, object, array of objects).
// A state is a plain value: build and read it on one thread at a time. The const readers never allocate,
// so the audio thread may read a state that another thread built.

#include "platform/rnbo/RNBO_List.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace RNBO
{

// Thrown for a missing or mistyped entry and for JSON that is not a preset.
class PatcherStateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class PatcherState
{
public:
    PatcherState();
    PatcherState (const PatcherState& other);
    PatcherState (PatcherState&& other) noexcept;
    PatcherState& operator= (const PatcherState& other);
    PatcherState& operator= (PatcherState&& other) noexcept;
    ~PatcherState();

    // Writers replace whatever the name held before. Rewriting an entry of the same kind reuses its
    // storage, so that a save into a state of the same shape allocates nothing.
    void add (const char* name, double value);
    void add (const char* name, const char* text);
    void add (const char* name, const std::string& text);
    void add (const char* name, std::string_view text);
    void add (const char* name, const list& values);

    // Readers throw PatcherStateError when the name is missing or holds another kind of value.
    double getFloat (const char* name) const;
    const std::string& getString (const char* name) const;
    const list& getList (const char* name) const;

    // Nested state under name, created when missing (a non-state entry of that name is replaced).
    PatcherState& getSubState (const char* name);
    // Nested state under name, or a shared empty state when there is none.
    const PatcherState& getSubState (const char* name) const;
    // Element i of the array of nested states under name; the array grows to hold it.
    PatcherState& getSubStateAt (const char* name, Index i);
    // Element i, or a shared empty state when there is none.
    const PatcherState& getSubStateAt (const char* name, Index i) const;
    // Number of nested states in the array under name (0 when there is none).
    Index getSubStateArraySize (const char* name) const noexcept;

    bool contains (const char* name) const noexcept;
    bool isFloat (const char* name) const noexcept;
    bool isSubState (const char* name) const noexcept;
    bool isEmpty() const noexcept;
    Index size() const noexcept;
    // Entry names in the order the state enumerates them (ascending).
    std::vector<std::string> names() const;

    nlohmann::json toJSON() const;
    // Throws PatcherStateError for JSON that does not map to a state (not an object, null, bool, mixed
    // arrays).
    static PatcherState fromJSON (const nlohmann::json& json);

    friend bool operator== (const PatcherState& a, const PatcherState& b);

private:
    struct Nested; // deep-copied box around one nested state
    using Value = std::variant<double, std::string, list, Nested, std::vector<PatcherState>>;
    using Entries = std::map<std::string, Value, std::less<>>;
    Entries& writable();
    Value& slot (const char* name);
    const Value* find (const char* name) const noexcept;
    std::unique_ptr<Entries> entries; // null until the first write
};

using Preset = PatcherState;
using PresetPtr = std::shared_ptr<PatcherState>;
using ConstPresetPtr = std::shared_ptr<const PatcherState>;

// JSON (value or text) to state and back. Text that is not JSON (or is larger or deeper than the limits
// for JSON from outside), or JSON that is not a preset, throws.
PatcherState presetToPatcherState (const nlohmann::json& json);
PatcherState presetToPatcherState (const std::string& jsonText);
nlohmann::json patcherStateToJSON (const PatcherState& state);
// Compact JSON text (no added whitespace).
std::string patcherStateToJSONText (const PatcherState& state);

} // namespace RNBO
