/*
 * Feeds each row's words in order to a fresh ZK::SeenWords, collecting what heard() passes on and
 * checking isSeen() after every word.
 */
#include "platform/webview/SeenWords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// [what the web view's program says, one word each, what the view's owner hears]
TEST (SeenWords, TheOwnerHearsTheFirstWordWhateverItSaysAndThenEachChange)
{
    struct Row
    {
        const char* what;
        std::vector<bool> said, heard;
    };
    // For the third row, true, true, false, false, true passes on true, nothing, false, nothing,
    // true.
    const Row rows[] = {
        {"on the screen from the first look", {true}, {true}},
        {"off the screen at the first look, then on", {false, true}, {false, true}},
        {"the same word again", {true, true, false, false, true}, {true, false, true}},
    };
    for (const auto& row : rows)
    {
        ZK::SeenWords words;
        std::vector<bool> heard;
        for (const bool seen : row.said)
        {
            // An empty result means nothing for the owner.
            if (const auto told = words.heard (seen))
                heard.push_back (*told);
            EXPECT_EQ (words.isSeen(), seen) << row.what;
        }
        EXPECT_EQ (heard, row.heard) << row.what;
    }
}

} // namespace
