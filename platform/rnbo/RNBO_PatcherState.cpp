#include "platform/rnbo/RNBO_PatcherState.h"

#include <nlohmann/json.hpp>

namespace RNBO
{

struct PatcherState::Nested
{
    Nested() : state (std::make_unique<PatcherState>()) {}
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
const PatcherState& emptyState()
{
    static const PatcherState empty;
    return empty;
}

[[noreturn]] void fail (const char* what, const char* name)
{
    throw PatcherStateError (std::string (what) + " \"" + (name != nullptr ? name : "") + "\"");
}
} // namespace

PatcherState::PatcherState() : entries (std::make_unique<std::map<std::string, Value, std::less<>>>()) {}

PatcherState::PatcherState (const PatcherState& other)
    : entries (std::make_unique<std::map<std::string, Value, std::less<>>> (*other.entries))
{
}

PatcherState::PatcherState (PatcherState&& other) noexcept : PatcherState()
{
    entries.swap (other.entries);
}

PatcherState& PatcherState::operator= (const PatcherState& other)
{
    if (this != &other)
        *entries = *other.entries;
    return *this;
}

PatcherState& PatcherState::operator= (PatcherState&& other) noexcept
{
    entries.swap (other.entries);
    return *this;
}

PatcherState::~PatcherState() = default;

void PatcherState::add (const char* name, double value)
{
    (*entries)[name] = value;
}

void PatcherState::add (const char* name, const char* text)
{
    (*entries)[name] = std::string (text != nullptr ? text : "");
}

void PatcherState::add (const char* name, const std::string& text)
{
    (*entries)[name] = text;
}

void PatcherState::add (const char* name, const list& values)
{
    (*entries)[name] = values;
}

double PatcherState::getFloat (const char* name) const
{
    auto it = entries->find (std::string_view (name));
    if (it == entries->end())
        fail ("no number stored under", name);
    if (auto* number = std::get_if<double> (&it->second))
        return *number;
    fail ("not a number:", name);
}

const std::string& PatcherState::getString (const char* name) const
{
    auto it = entries->find (std::string_view (name));
    if (it == entries->end())
        fail ("no text stored under", name);
    if (auto* text = std::get_if<std::string> (&it->second))
        return *text;
    fail ("not a text:", name);
}

const list& PatcherState::getList (const char* name) const
{
    auto it = entries->find (std::string_view (name));
    if (it == entries->end())
        fail ("no list stored under", name);
    if (auto* values = std::get_if<list> (&it->second))
        return *values;
    fail ("not a list:", name);
}

PatcherState& PatcherState::getSubState (const char* name)
{
    auto& value = (*entries)[name];
    if (!std::holds_alternative<Nested> (value))
        value = Nested();
    return *std::get<Nested> (value).state;
}

const PatcherState& PatcherState::getSubState (const char* name) const
{
    auto it = entries->find (std::string_view (name));
    if (it != entries->end())
        if (auto* nested = std::get_if<Nested> (&it->second))
            return *nested->state;
    return emptyState();
}

PatcherState& PatcherState::getSubStateAt (const char* name, Index i)
{
    auto& value = (*entries)[name];
    if (!std::holds_alternative<std::vector<PatcherState>> (value))
        value = std::vector<PatcherState>();
    auto& array = std::get<std::vector<PatcherState>> (value);
    if (array.size() <= i)
        array.resize (i + 1);
    return array[i];
}

const PatcherState& PatcherState::getSubStateAt (const char* name, Index i) const
{
    auto it = entries->find (std::string_view (name));
    if (it != entries->end())
        if (auto* array = std::get_if<std::vector<PatcherState>> (&it->second);
            array != nullptr && i < array->size())
            return (*array)[i];
    return emptyState();
}

Index PatcherState::getSubStateArraySize (const char* name) const noexcept
{
    auto it = entries->find (std::string_view (name));
    if (it != entries->end())
        if (auto* array = std::get_if<std::vector<PatcherState>> (&it->second))
            return array->size();
    return 0;
}

bool PatcherState::contains (const char* name) const noexcept
{
    return entries->find (std::string_view (name)) != entries->end();
}

bool PatcherState::isFloat (const char* name) const noexcept
{
    auto it = entries->find (std::string_view (name));
    return it != entries->end() && std::holds_alternative<double> (it->second);
}

bool PatcherState::isSubState (const char* name) const noexcept
{
    auto it = entries->find (std::string_view (name));
    return it != entries->end() && std::holds_alternative<Nested> (it->second);
}

bool PatcherState::isEmpty() const noexcept
{
    return entries->empty();
}

Index PatcherState::size() const noexcept
{
    return entries->size();
}

std::vector<std::string> PatcherState::names() const
{
    std::vector<std::string> result;
    result.reserve (entries->size());
    for (const auto& entry : *entries)
        result.push_back (entry.first);
    return result;
}

nlohmann::json PatcherState::toJSON() const
{
    auto json = nlohmann::json::object();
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
            for (std::size_t i = 0; i < value.size(); ++i)
                state.getSubStateAt (name.c_str(), i) = fromJSON (value[i]);
        }
        else if (value.is_array())
        {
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
        json = nlohmann::json::parse (jsonText);
    }
    catch (const nlohmann::json::exception& e)
    {
        throw PatcherStateError (std::string ("preset is not valid JSON: ") + e.what());
    }
    return PatcherState::fromJSON (json);
}

nlohmann::json patcherStateToJSON (const PatcherState& state)
{
    return state.toJSON();
}

std::string patcherStateToJSONText (const PatcherState& state)
{
    return state.toJSON().dump();
}

} // namespace RNBO
