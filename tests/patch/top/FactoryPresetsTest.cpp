/*
 * Checks the factory preset file against the patch's parameter table. The file is parsed once into
 * an ordered JSON list, and each test walks its entries: exact names and order, the fifteen stored
 * keys and their float encoding, values that constrainParameter leaves unchanged, six presets
 * checked cell by cell, the first entry against every parameter's initial value, no two presets
 * with equal values, and words in names that must agree with value ranges. The helpers flatten an
 * entry's "preset" object into a key-to-value map and split a name's last path segment into words.
 */
#include "patch/top/PatchParameters.h"
#include "patch/top/PatcherData.h"
#include "tests/patch/top/PresetFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace RNBO;

namespace
{

const nlohmann::ordered_json& presets()
{
    // The function-local static parses on the first call only, so every test shares one parse.
    // ordered_json keeps keys in file order, which the key-order test depends on.
    static const auto list = nlohmann::ordered_json::parse (twvtest::readPresetFile (factoryPresetsFile));
    return list;
}

// Compared as an ordered vector, so each preset must list its keys in exactly this sequence, which
// is byte order.
const std::vector<std::string> storedKeys = {"Azimuth",      "Bypass",      "Contour_Std",  "Decay",
                                             "Elevation",    "Highcut_Std", "Lowcut_Std",   "Mid-freq_Std",
                                             "Mid-gain_Std", "Mod_Std",     "Predelay_Std", "Size_Std",
                                             "Sphere_Std",   "Style_Std",   "Width"};

std::vector<std::string> expectedNames()
{
    // Group order, then order within each group, is the required order of entries in the file.
    // Each full name is the prefix joined directly to the short name.
    const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
        {"Factory/", {"Default"}},
        {"Factory/Ambience/", {"Ultra Close", "Clear & Short", "Deep Ambience"}},
        {"Factory/Room/",
         {"Room One", "Room One Side", "Dense Room Wide", "Dense Room Bottom", "Small Room Front",
          "Small Room Rear", "Small Room Bottom Corner", "Medium Room Front", "Medium Room Rear",
          "Medium Room Top", "Medium Room Top Corner", "Large Room Front", "Large Room Side",
          "Large Room Wide", "Large Room Rear Corner", "Big Bright Studio"}},
        {"Factory/Hall/",
         {"Small Hall Front", "Small Hall Rear", "Small Concert Hall", "Medium Hall Front",
          "Medium Hall Wide", "Medium Hall Top", "Large Hall Front", "Large Hall Rear", "Large Hall Wide",
          "Golden Hall"}},
        {"Factory/Plate/",
         {"Studio Plate", "Top Plate", "Bright Plate", "Warm Plate", "Dark Plate", "Bottom Plate",
          "Huge Clean Plate"}},
        {"Factory/Chamber/",
         {"Oldschool Chamber Front", "Oldschool Chamber Rear", "Marble Chamber", "Top Chamber",
          "Bottom Chamber"}},
        {"Factory/Special/",
         {"Small Church Front", "Small Church Rear", "Small Church Top", "Big Church Front",
          "Big Church Wide", "Big Church Top", "Infinite Tank Front", "Infinite Tank Wide",
          "Infinite Tank Bottom", "Space Feel", "Space Feel Bottom", "Robot Head", "Chaos Drone"}},
        {"Factory/Instrument/",
         {"Snare Wide",
          "Snare Top",
          "Snare Rear",
          "90's Rock Kick",
          "Guitar Hall Front",
          "Guitar Hall Back",
          "Guitar Hall Side",
          "Piano Concert Wide",
          "Piano Concert Top",
          "Sax Vibe Wide",
          "Sax Vibe Front",
          "Sax Vibe Rear",
          "Sax Vibe Top Corner",
          "Analog Strings Front",
          "Analog Strings Bottom Rear",
          "Synth Space Wide",
          "Synth Space Top Rear Corner",
          "Vocal Plate",
          "Vocal Plate Top",
          "Vocal Plate Rear Corner",
          "Vocal Classic Front",
          "Vocal Classic Top",
          "Vocal Lush",
          "Vocal Lush Wide",
          "Vocal Lush Front Corner ",
          "Rich Vocals",
          "Rich Vocals Top"}},
        {"Artists/Artist 1/",
         {"A1 - Handpan Long", "A1 - Handpan Short", "A1 - Jazz Live", "A1 - Vocal Spread"}},
        {"Artists/Artist 2/",
         {"A2 - All Max", "A2 - All Maxmax", "A2 - All Min", "A2 - All Minmin", "A2 - Antisocial",
          "A2 - Dead Metallica", "A2 - Deaf Metallica", "A2 - Elevated Demotion", "A2 - Missed Door",
          "A2 - No Decay", "A2 - Wet Shower"}},
        {"Artists/Artist 3/",
         {"A3 - Behind Your Back", "A3 - Drums Room 1", "A3 - Drums Room 2", "A3 - Epic Solo",
          "A3 - Ethereal Vox", "A3 - In That Room", "A3 - Orchestra Space 1", "A3 - Orchestra Space 2"}},
        {"Artists/Artist 4/",
         {"A4 - Bass Widener", "A4 - Voice Extender", "A4 - Fat Slap Back", "A4 - Clear Presence",
          "A4 - Thick Room", "A4 - Power Room", "A4 - Huge Room", "A4 - Drum Room", "A4 - Subtle Hi-Hat",
          "A4 - Silky Shaker", "A4 - Satelite Strings", "A4 - Nice Pad", "A4 - Flying Lead", "A4 - No Sports",
          "A4 - Big Show", "A4 - Kestrel Hall", "A4 - Oceans", "A4 - Stars"}},
    };
    // For example, "Factory/" with "Default" gives "Factory/Default", the first name expected.
    std::vector<std::string> names;
    for (const auto& [prefix, group] : groups)
        for (const auto& name : group)
            names.push_back (prefix + name);
    return names;
}

std::map<std::string, double> valuesOf (const nlohmann::ordered_json& entry)
{
    // std::map sorts by key, so comparisons of these maps ignore the order the file used.
    std::map<std::string, double> values;
    for (const auto& item : entry["preset"].items())
        values[item.key()] = item.value()["value"].get<double>();
    return values;
}

std::set<std::string> wordsOf (const std::string& name)
{
    // With no '/', rfind returns npos and npos + 1 wraps to 0, so the whole name is used.
    const auto shortName = name.substr (name.rfind ('/') + 1);
    // The apostrophe counts as a word character, so "90's Rock Kick" gives {"90's", "Rock",
    // "Kick"}. Hyphens and spaces split, so "A2 - All Max" gives {"A2", "All", "Max"}.
    static const std::regex word ("[A-Za-z0-9']+");
    std::set<std::string> words;
    for (auto it = std::sregex_iterator (shortName.begin(), shortName.end(), word);
         it != std::sregex_iterator(); ++it)
        words.insert (it->str());
    return words;
}

} // namespace

TEST (FactoryPresets, NamesInOrderExactly)
{
    const auto expected = expectedNames();
    // Pins the list's own length (1 + 3 + 16 + 10 + 7 + 5 + 13 + 27 + 4 + 11 + 8 + 18 = 123), so
    // an edit to the groups cannot silently change what is checked.
    ASSERT_EQ (expected.size(), 123u);
    ASSERT_EQ (presets().size(), expected.size());
    // EXPECT rather than ASSERT, so every mismatched entry is reported with its index.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (presets()[i]["name"].get<std::string>(), expected[i]) << "entry " << i;
}

TEST (FactoryPresets, EachStoresTheSameFifteenKeysAsDecimalNumbers)
{
    for (const auto& entry : presets())
    {
        // Adds the preset name to every failure inside this loop body.
        SCOPED_TRACE (entry["name"].get<std::string>());
        std::vector<std::string> keys;
        for (const auto& item : entry.items())
            keys.push_back (item.key());
        // Each entry must hold exactly "name" then "preset", in that order.
        EXPECT_EQ (keys, (std::vector<std::string>{"name", "preset"}));
        keys.clear();
        for (const auto& item : entry["preset"].items())
        {
            keys.push_back (item.key());
            // ASSERT, because the next two lines index into the value and need an object.
            ASSERT_TRUE (item.value().is_object());
            EXPECT_EQ (item.value().size(), 1u);
            // is_number_float rejects a whole number written without a decimal point, such as 50,
            // which the parser reads as an integer.
            EXPECT_TRUE (item.value()["value"].is_number_float()) << item.key();
        }
        EXPECT_EQ (keys, storedKeys);
    }
}

TEST (FactoryPresets, EveryValueIsOneTheParameterCanHold)
{
    for (const auto& entry : presets())
        for (const auto& [key, value] : valuesOf (entry))
        {
            const auto* p = findPatchParameter (patchParameterIndex (key));
            // ASSERT stops the test before a null pointer is dereferenced.
            ASSERT_NE (p, nullptr) << key;
            // Equality means constraining leaves the stored value as it is, so the preset never
            // depends on the parameter's constraining to be valid.
            EXPECT_EQ (constrainParameter (*p, value), value) << entry["name"] << " " << key;
        }
    // Every preset, Default included, must load with Bypass at 0.
    for (const auto& entry : presets())
        EXPECT_EQ (valuesOf (entry).at ("Bypass"), 0.0) << entry["name"];
}

TEST (FactoryPresets, TheSixGivenPresetsAreExact)
{
    // Sphere, Contour, Decay, Style, Size, Predelay, Azimuth, Elevation, Width, Mod, Lowcut, Highcut,
    // Mid-freq, Mid-gain, Bypass.
    const std::vector<std::string> columns = {"Sphere_Std",   "Contour_Std",  "Decay",      "Style_Std",
                                              "Size_Std",     "Predelay_Std", "Azimuth",    "Elevation",
                                              "Width",        "Mod_Std",      "Lowcut_Std", "Highcut_Std",
                                              "Mid-freq_Std", "Mid-gain_Std", "Bypass"};
    // Each row lists its values in the same order as columns.
    const std::map<std::string, std::vector<double>> given = {
        {"Factory/Default", {1, 1, 50, 0, 50, 0, 0, 0, 100, 1, 20, 20000, 2550, 0, 0}},
        {"Factory/Ambience/Ultra Close", {2, 2, 0, 50, 0, 0, 0, 10, 100, 0, 75, 15000, 100, -12, 0}},
        {"Factory/Hall/Golden Hall", {3, 3, 55, -25, 75, 0, 0, 0, 100, 0, 50, 5000, 550, -3, 0}},
        {"Factory/Special/Infinite Tank Front",
         {2, 1, 100, 50, 70, 10, 0, 0, 30, 1, 20, 20000, 10000, 4.5, 0}},
        {"Artists/Artist 2/A2 - All Max", {3, 3, 100, 0, 100, 500, 0, 0, 100, 0, 20, 20000, 2550, 0, 0}},
        {"Artists/Artist 2/A2 - All Min", {0, 0, 0, -50, 0, 0, 0, 0, 100, 0, 20, 20000, 2550, 0, 0}},
    };
    // Counts matches so a renamed or missing preset fails here rather than being skipped by the
    // continue.
    int found = 0;
    for (const auto& entry : presets())
    {
        const auto it = given.find (entry["name"].get<std::string>());
        if (it == given.end())
            continue;
        ++found;
        const auto values = valuesOf (entry);
        for (std::size_t c = 0; c < columns.size(); ++c)
            EXPECT_EQ (values.at (columns[c]), it->second[c]) << it->first << " " << columns[c];
    }
    EXPECT_EQ (found, 6);
}

TEST (FactoryPresets, DefaultIsTheInitialValueOfEveryStoredParameter)
{
    // Entry 0 is "Factory/Default", as the name-order test requires. Its fifteen values must equal
    // the initial values in the parameter table.
    for (const auto& [key, value] : valuesOf (presets()[0]))
        EXPECT_EQ (value, patchParameters[static_cast<std::size_t> (patchParameterIndex (key))].initialValue)
            << key;
}

TEST (FactoryPresets, NoTwoPresetsAreEqual)
{
    // Keyed by the whole value map, which std::map compares key by key, so two presets clash only
    // if all fifteen values are equal.
    std::map<std::map<std::string, double>, std::string> seen;
    for (const auto& entry : presets())
    {
        // On a clash, emplace returns the earlier entry, so the message can name both presets.
        const auto [it, inserted] = seen.emplace (valuesOf (entry), entry["name"].get<std::string>());
        EXPECT_TRUE (inserted) << entry["name"] << " equals " << it->second;
    }
}

TEST (FactoryPresets, NamesDescribeTheirValues)
{
    using Values = std::map<std::string, double>;
    // Ties a word that may appear in a preset name to a test on that preset's values, with a
    // readable meaning for the failure message.
    struct Rule
    {
        std::string word;
        std::string meaning;
        std::function<bool (const Values&)> holds;
    };
    // Matching is on whole words, so "Small Room Rear" must have Size_Std at most 35, Decay at
    // most 55 and an Azimuth magnitude of at least 135, while "Roomy" would not trigger "Room". A
    // name with several listed words must meet every matching rule.
    const std::vector<Rule> rules = {
        {"Front", "azimuth within 45 degrees of the front",
         [] (const Values& v) { return std::abs (v.at ("Azimuth")) <= 45; }},
        {"Rear", "azimuth within 45 degrees of the back",
         [] (const Values& v) { return std::abs (v.at ("Azimuth")) >= 135; }},
        {"Back", "azimuth within 45 degrees of the back",
         [] (const Values& v) { return std::abs (v.at ("Azimuth")) >= 135; }},
        {"Side", "azimuth 60 to 120 degrees off",
         [] (const Values& v)
         { return std::abs (v.at ("Azimuth")) >= 60 && std::abs (v.at ("Azimuth")) <= 120; }},
        {"Top", "elevation at least 30 up", [] (const Values& v) { return v.at ("Elevation") >= 30; }},
        {"Bottom", "elevation at least 30 down", [] (const Values& v) { return v.at ("Elevation") <= -30; }},
        {"Wide", "full width", [] (const Values& v) { return v.at ("Width") == 100; }},
        {"Small", "size up to 35", [] (const Values& v) { return v.at ("Size_Std") <= 35; }},
        {"Medium", "size 40 to 60",
         [] (const Values& v) { return v.at ("Size_Std") >= 40 && v.at ("Size_Std") <= 60; }},
        {"Large", "size at least 70", [] (const Values& v) { return v.at ("Size_Std") >= 70; }},
        {"Big", "size at least 70", [] (const Values& v) { return v.at ("Size_Std") >= 70; }},
        {"Huge", "size at least 70", [] (const Values& v) { return v.at ("Size_Std") >= 70; }},
        {"Hall", "long decay, damped style",
         [] (const Values& v) { return v.at ("Decay") >= 50 && v.at ("Style_Std") < 0; }},
        {"Room", "decay up to 55", [] (const Values& v) { return v.at ("Decay") <= 55; }},
        {"Plate", "bright style", [] (const Values& v) { return v.at ("Style_Std") >= 20; }},
        {"Chamber", "style near neutral",
         [] (const Values& v) { return std::abs (v.at ("Style_Std")) <= 15; }},
        {"Dark", "high cut up to 6 kHz", [] (const Values& v) { return v.at ("Highcut_Std") <= 6000; }},
        {"Bright", "open top and a mid boost",
         [] (const Values& v) { return v.at ("Highcut_Std") >= 16000 && v.at ("Mid-gain_Std") > 0; }},
    };
    // Counts how many names used each word.
    std::map<std::string, int> uses;
    for (const auto& entry : presets())
    {
        const auto name = entry["name"].get<std::string>();
        const auto words = wordsOf (name);
        const auto values = valuesOf (entry);
        for (const auto& rule : rules)
            if (words.count (rule.word) != 0)
            {
                // Counted before the check, so a name that breaks a rule still counts as a use.
                ++uses[rule.word];
                EXPECT_TRUE (rule.holds (values))
                    << name << ": \"" << rule.word << "\" means " << rule.meaning;
            }
    }
    // A word used by no preset name leaves a count of 0 (operator[] inserts it), so a rule that no
    // longer applies to any name fails instead of passing without checking anything.
    for (const auto& rule : rules)
        EXPECT_GT (uses[rule.word], 0) << rule.word;
}
