/*
 * Checks the generated resource table through BinaryData::getNamedResource and the naming helpers.
 * Each found resource is compared byte for byte with its source file from TWV_TEST_RESOURCE_DIR. A
 * miss must give null and set size to 0. The collidingName tests show that a name differing from a
 * stored one but with an equal resourceNameHash returns the stored entry. The hash tests fix that
 * each byte enters as a signed char.
 */
#include "resources/BinaryData.h"
#include "resources/ResourceNames.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Reads the whole file in binary mode. If the file is missing, that is recorded as a failure and
// an empty vector is still returned, so the later comparison fails as well.
std::vector<char> readFile (const std::string& fileName)
{
    std::ifstream in (std::string (TWV_TEST_RESOURCE_DIR) + "/" + fileName, std::ios::binary);
    EXPECT_TRUE (in.good()) << fileName;
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}

struct Entry
{
    const char* name;
    const char* file;
};

// empty.txt checks that a zero-length resource still gives a non-null pointer with size 0, which
// sets it apart from a miss.
const Entry entries[] = {
    {"TWV_html", "TWV.html"},
    {"winrotary_bin", "win-rotary.bin"},
    {"empty_txt", "empty.txt"},
};

TEST (ResourceLookup, FindsEachFileByItsResourceNameWithItsBytes)
{
    for (const auto& e : entries)
    {
        const auto expected = readFile (e.file);
        int size = -1;
        const char* data = BinaryData::getNamedResource (e.name, size);
        ASSERT_NE (data, nullptr) << e.name;
        ASSERT_EQ (size, static_cast<int> (expected.size())) << e.name;
        EXPECT_EQ (std::vector<char> (data, data + size), expected) << e.name;
    }
}

TEST (ResourceLookup, AnUnknownNameGivesNullAndZero)
{
    const char* misses[] = {
        "TWV.html",                 // the file name, not the resource name
        "twv_html",                 // names are case-sensitive
        "TWV_htm",                  // a prefix
        "TWV_html_",                // a longer name
        "winrotary_bin\xff",        // a trailing byte with the sign bit
        "win-rotary_bin",           // the "-" is removed from the name
        "",                         // empty
        "hrtf_vireo_hd_22050_bino", // a rate without an HRIR set
    };
    for (const char* name : misses)
    {
        // Size starts non-zero, so the check proves the lookup writes 0 on a miss instead of
        // leaving the variable untouched.
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
    }
    int size = 123;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

// Raises byte i by k and lowers byte i + 1 by 31k: the hash (h * 31 + c) stays the same.
std::string collidingName (std::string name, std::size_t i, int k)
{
    // With h * 31 + c, raising byte i by k adds 31k at that step, and lowering the next byte by
    // 31k takes it back. For example, i 0 and k 1 turn "TWV_html" into "U8V_html", since 'W' (87)
    // minus 31 is '8' (56).
    name[i] = static_cast<char> (name[i] + k);
    name[i + 1] = static_cast<char> (name[i + 1] - 31 * k);
    return name;
}

TEST (ResourceLookup, ADifferentNameWithTheSameHashFindsTheStoredResource)
{
    for (const auto& e : entries)
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (e.name, size);
        const std::string other = collidingName (e.name, 0, 1);
        ASSERT_NE (other, e.name);
        ASSERT_EQ (BinaryData::resourceNameHash (other), BinaryData::resourceNameHash (e.name));

        int otherSize = -1;
        EXPECT_EQ (BinaryData::getNamedResource (other.c_str(), otherSize), data) << other;
        EXPECT_EQ (otherSize, size) << other;
    }
}

TEST (ResourceLookup, BytesAboveSevenBitsCountAsNegative)
{
    // "TWV_html" with "ml" turned into "q\xF0": equal hashes only when 0xF0 counts as -16.
    const std::string signedTwin = collidingName ("TWV_html", 6, 4);
    // 'm' + 4 gives 'q', and 'l' (108) minus 124 gives -16, which a char stores as the byte 0xF0.
    ASSERT_EQ (signedTwin, "TWV_htq\xF0");
    int size = 0;
    const char* html = BinaryData::getNamedResource ("TWV_html", size);
    int twinSize = 0;
    EXPECT_EQ (BinaryData::getNamedResource (signedTwin.c_str(), twinSize), html);
    EXPECT_EQ (twinSize, size);
}

TEST (ResourceNames, HashIsTheSignedByteRollingHash)
{
    // Values of the same rule computed independently.
    static_assert (BinaryData::resourceNameHash ("TWV_html") == 0xA84D6237u);
    static_assert (BinaryData::resourceNameHash ("hrtf_vireo_hd_44100_bino") == 0x80379700u);
    static_assert (BinaryData::resourceNameHash ("") == 0u);
    // A lone 0xFF byte enters as -1, and 0 * 31 - 1 read as unsigned 32 bits has every bit set.
    static_assert (BinaryData::resourceNameHash ("\xff") == 0xFFFFFFFFu);
    SUCCEED();
}

TEST (ResourceNames, FileNamesMapByTheDotAndDashRule)
{
    struct Case
    {
        const char* file;
        const char* name;
    };
    // Each dash is dropped and each dot, inner ones included as in "lit.min.js", becomes an
    // underscore. Existing underscores and letter case stay as they are.
    const Case cases[] = {
        {"win-rotary.png", "winrotary_png"},
        {"hrtf_vireo_hd_44100.bino", "hrtf_vireo_hd_44100_bino"},
        {"win-rotary-small.png", "winrotarysmall_png"},
        {"lit.min.js", "lit_min_js"},
        {"EXEPixelPerfectEdited.woff2", "EXEPixelPerfectEdited_woff2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (BinaryData::resourceNameOf (c.file), c.name);
}

} // namespace
