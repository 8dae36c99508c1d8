/*
 * Stores a preset as an ordered map from names to a variant of number, text, list, boxed nested
 * state or array of nested states, and creates that map only on the first write. Writers go
 * through slot, which reuses an existing entry so a rewrite of the same shape allocates nothing.
 * Readers go through find, which never allocates and returns null when the map or the name is
 * absent. Const readers of a missing nested state hand back one shared static empty state instead
 * of creating one. Conversion to and from JSON recurses through nested states, text input first
 * passes the untrusted-JSON parser, and equality compares the JSON forms.
 */
#include "platform/rnbo/RNBO_PatcherState.h"

#include "platform/UntrustedJson.h"

#include <nlohmann/json.hpp>

namespace RNBO
{

// Holds a nested PatcherState behind a unique_ptr so that Value can contain the very type it
// belongs to; copy construction and copy assignment deep-copy the pointee, so two copied states
// never share a nested state.
struct PatcherState::Nested
{
    Nested() : state (std::make_unique<PatcherState>()) {}
    ~Nested() = default;
    Nested (const Nested& other) : state (std::make_unique<PatcherState> (*other.state)) {}
    Nested (Nested&&) noexcept = default;
    Nested& operator= (const Nested& other)
    {
        state = std::make_unique<PatcherState> (*other.state);
        return *this;
    }
    Nested& operator= (Nested&&) noexcept = default;
    std::unique_ptr<PatcherState> state;
};

namespace
{
// A function-local static built on first use lets const readers return a reference without
// allocating; nothing ever writes to it, so it stays empty.
const PatcherState& emptyState()
{
    static const PatcherState empty;
    return empty;
}

// The message is the text, then the quoted name: fail ("not a list:", "gain") throws `not a list:
// "gain"`, and a null name gives empty quotes.
[[noreturn]] void fail (const char* what, const char* name)
{
    throw PatcherStateError (std::string (what) + " \"" + (name != nullptr ? name : "") + "\"");
}
} // namespace

// The map exists only once something is written: an empty state (and reading one) never allocates.
PatcherState::PatcherState() = default;

// Copies the map only when the source has one, so copying an empty state allocates nothing.
PatcherState::PatcherState (const PatcherState& other)
{
    if (other.entries != nullptr)
        entries = std::make_unique<Entries> (*other.entries);
}

// The source is left with a null map, which makes it read as an empty state.
PatcherState::PatcherState (PatcherState&& other) noexcept : entries (std::move (other.entries)) {}

PatcherState& PatcherState::operator= (const PatcherState& other)
{
    if (this != &other)
        entries = other.entries != nullptr ? std::make_unique<Entries> (*other.entries) : nullptr;
    return *this;
}

PatcherState& PatcherState::operator= (PatcherState&& other) noexcept
{
    entries = std::move (other.entries);
    return *this;
}

PatcherState::Entries& PatcherState::writable()
{
    if (entries == nullptr)
        entries = std::make_unique<Entries>();
    return *entries;
}

const PatcherState::Value* PatcherState::find (const char* name) const noexcept
{
    if (entries == nullptr || name == nullptr)
        return nullptr;
    // std::less<> lets the map compare against the string_view directly, so no temporary
    // std::string is built and the lookup never allocates.
    auto it = entries->find (std::string_view (name));
    return it == entries->end() ? nullptr : &it->second;
}

PatcherState::~PatcherState() = default;

// Writers look the name up before they insert, and assign in place when the kind matches: rewriting a
// state of the same shape (what a repeated save does) allocates nothing.
PatcherState::Value& PatcherState::slot (const char* name)
{
    auto& map = writable();
    // A null name is stored and looked up under the empty key.
    const std::string_view key (name != nullptr ? name : "");
    if (auto it = map.find (key); it != map.end())
        return it->second;
    // A new entry starts as Value{}, which holds the first alternative (the double 0.0) until the
    // caller assigns to it.
    return map.emplace (std::string (key), Value{}).first->second;
}

void PatcherState::add (const char* name, double value)
{
    slot (name) = value;
}

void PatcherState::add (const char* name, const char* text)
{
    add (name, std::string_view (text != nullptr ? text : ""));
}

void PatcherState::add (const char* name, const std::string& text)
{
    add (name, std::string_view (text));
}

void PatcherState::add (const char* name, std::string_view text)
{
    auto& value = slot (name);
    // When the entry already holds text, assign reuses its capacity; any other kind is replaced by
    // a freshly built string.
    if (auto* stored = std::get_if<std::string> (&value))
        stored->assign (text);
    else
        value = std::string (text);
}

void PatcherState::add (const char* name, const list& values)
{
    auto& value = slot (name);
    if (auto* stored = std::get_if<list> (&value))
        *stored = values;
    else
        value = values;
}

double PatcherState::getFloat (const char* name) const
{
    auto* value = find (name);
    // A missing name and an entry of another kind throw different messages, so the error tells the
    // two cases apart.
    if (value == nullptr)
        fail ("no number stored under", name);
    if (auto* number = std::get_if<double> (value))
        return *number;
    fail ("not a number:", name);
}

const std::string& PatcherState::getString (const char* name) const
{
    auto* value = find (name);
    if (value == nullptr)
        fail ("no text stored under", name);
    if (auto* text = std::get_if<std::string> (value))
        return *text;
    fail ("not a text:", name);
}

const list& PatcherState::getList (const char* name) const
{
    auto* value = find (name);
    if (value == nullptr)
        fail ("no list stored under", name);
    if (auto* values = std::get_if<list> (value))
        return *values;
    fail ("not a list:", name);
}

PatcherState& PatcherState::getSubState (const char* name)
{
    auto& value = slot (name);
    // Any entry of another kind, including the 0.0 of a slot created just now, is replaced by a
    // new empty nested state.
    if (!std::holds_alternative<Nested> (value))
        value = Nested();
    return *std::get<Nested> (value).state;
}

const PatcherState& PatcherState::getSubState (const char* name) const
{
    if (auto* value = find (name))
        if (auto* nested = std::get_if<Nested> (value))
            return *nested->state;
    return emptyState();
}

PatcherState& PatcherState::getSubStateAt (const char* name, Index i)
{
    auto& value = slot (name);
    if (!std::holds_alternative<std::vector<PatcherState>> (value))
        value = std::vector<PatcherState>();
    auto& array = std::get<std::vector<PatcherState>> (value);
    // For a new name and i = 3 the array grows to four empty states and element 3 is returned;
    // elements 0 to 2 stay empty.
    if (array.size() <= i)
        array.resize (i + 1);
    return array[i];
}

const PatcherState& PatcherState::getSubStateAt (const char* name, Index i) const
{
    // The bounds check sends an index past the end to the shared empty state instead of growing
    // the array.
    if (auto* value = find (name))
        if (auto* array = std::get_if<std::vector<PatcherState>> (value);
            array != nullptr && i < array->size())
            return (*array)[i];
    return emptyState();
}

Index PatcherState::getSubStateArraySize (const char* name) const noexcept
{
    if (auto* value = find (name))
        if (auto* array = std::get_if<std::vector<PatcherState>> (value))
            return array->size();
    return 0;
}

bool PatcherState::contains (const char* name) const noexcept
{
    return find (name) != nullptr;
}

bool PatcherState::isFloat (const char* name) const noexcept
{
    auto* value = find (name);
    return value != nullptr && std::holds_alternative<double> (*value);
}

bool PatcherState::isSubState (const char* name) const noexcept
{
    auto* value = find (name);
    return value != nullptr && std::holds_alternative<Nested> (*value);
}

bool PatcherState::isEmpty() const noexcept
{
    return entries == nullptr || entries->empty();
}

Index PatcherState::size() const noexcept
{
    return entries == nullptr ? 0 : entries->size();
}

std::vector<std::string> PatcherState::names() const
{
    std::vector<std::string> result;
    if (entries == nullptr)
        return result;
    result.reserve (entries->size());
    // std::map iterates in ascending key order, which gives names its documented order.
    for (const auto& entry : *entries)
        result.push_back (entry.first);
    return result;
}

nlohmann::json PatcherState::toJSON() const
{
    auto json = nlohmann::json::object();
    if (entries == nullptr)
        return json;
    for (const auto& [name, value] : *entries)
    {
        std::visit (
            [&json, &name] (const auto& v)
            {
                using V = std::decay_t<decltype (v)>;
                if constexpr (std::is_same_v<V, double> || std::is_same_v<V, std::string>)
                    json[name] = v;
                else if constexpr (std::is_same_v<V, list>)
                    json[name] = std::vector<double> (v.begin(), v.end());
                else if constexpr (std::is_same_v<V, Nested>)
                    json[name] = v.state->toJSON();
                else
                {
                    auto array = nlohmann::json::array();
                    for (const auto& element : v)
                        array.push_back (element.toJSON());
                    json[name] = std::move (array);
                }
            },
            value);
    }
    return json;
}

PatcherState PatcherState::fromJSON (const nlohmann::json& json)
{
    if (!json.is_object())
        throw PatcherStateError ("a preset must be a JSON object");
    PatcherState state;
    for (const auto& [name, value] : json.items())
    {
        if (value.is_number())
            state.add (name.c_str(), value.get<double>());
        else if (value.is_string())
            state.add (name.c_str(), value.get<std::string>());
        else if (value.is_object())
            state.getSubState (name.c_str()) = fromJSON (value);
        else if (value.is_array() && !value.empty() && value.front().is_object())
        {
            // getSubStateAt grows the array by one for each index, so the result keeps the JSON
            // order.
            for (std::size_t i = 0; i < value.size(); ++i)
                state.getSubStateAt (name.c_str(), i) = fromJSON (value[i]);
        }
        else if (value.is_array())
        {
            // An empty JSON array reaches this branch and becomes an empty list.
            list values;
            for (const auto& element : value)
            {
                if (!element.is_number())
                    fail ("array is neither numbers nor objects:", name.c_str());
                values.push (element.get<double>());
            }
            state.add (name.c_str(), values);
        }
        else
            fail ("unsupported JSON value (null or boolean) under", name.c_str());
    }
    return state;
}

bool operator== (const PatcherState& a, const PatcherState& b)
{
    // Both trees are serialised on each call, so comparing two states allocates.
    return a.toJSON() == b.toJSON();
}

PatcherState presetToPatcherState (const nlohmann::json& json)
{
    return PatcherState::fromJSON (json);
}

PatcherState presetToPatcherState (const std::string& jsonText)
{
    nlohmann::json json;
    try
    {
        json = ZK::parseUntrustedJson<nlohmann::json> (jsonText);
    }
    catch (const ZK::UntrustedJsonError& e)
    {
        throw PatcherStateError (std::string ("preset refused: ") + e.what());
    }
    return PatcherState::fromJSON (json);
}

nlohmann::json patcherStateToJSON (const PatcherState& state)
{
    return state.toJSON();
}

std::string patcherStateToJSONText (const PatcherState& state)
{
    // dump() without an indent yields the compact text that the declaration promises.
    return state.toJSON().dump();
}

} // namespace RNBO
