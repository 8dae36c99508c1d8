/*
 * Tests how LogRows turns one log entry into a single HTML row of two flex cells, a category cell
 * and a message cell, ended by CR LF. The row type picks the colour of each cell. An empty
 * category falls back to a type name or to the number passed last, and the category is escaped
 * while the message goes in unchanged. The escaping, buffer header and bufferPicture helpers are
 * also checked on small, hand-built buffers.
 */
#include "services/LogRows.h"

#include <gtest/gtest.h>

namespace
{
using ZK::LogRows::row;

// Builds the exact markup expected of row(); the category appears both as the title attribute and
// as the visible text.
std::string expectedRow (const std::string& categoryStyle, const std::string& category,
                         const std::string& messageStyle, const std::string& message)
{
    return "<div style='display:flex; flex-direction: row; font-size: 11px; font-family: sans-serif;'>"
           "<div style='width: 8em; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; "
           "padding-right: 1em; " +
           categoryStyle + "' title='" + category + "'>" + category + "</div><div style='" + messageStyle +
           "'>" + message + "</div></div>\r\n";
}

// Style fragments shared by several row types in the cases below.
const std::string green = "color: rgb(0, 150, 100);";
const std::string faded = "opacity: 0.33; text-align: right;";
const std::string trace = "opacity: 0.66;";

TEST (LogRows, RegisteredEditorRowIsByteExact)
{
    // With a category given, the number passed last does not appear in the row.
    EXPECT_EQ (row ("Registered editor", 4, "Track 1", 17),
               expectedRow (green, "Track 1", green, "Registered editor"));
}

struct RowCase
{
    int type;
    std::string category;
    std::string expectedCategoryStyle;
    std::string expectedCategory;
    std::string expectedMessageStyle;
};

TEST (LogRows, TypesPickStyleAndDefaultCategory)
{
    // An empty category takes the faded style and shows the number (-42 here), except types 4 and
    // 6, which show UI and ZUB in their own colour. A given category takes the message style, so
    // type 2 with "page" is bold red in both cells. Types 1, 3, 8 and -1 all fall back to the
    // trace style.
    const RowCase cases[] = {
        {0, "", faded, "-42", "color: rgb(0, 0, 0);"},
        {2, "", faded, "-42", "color: rgb(255, 0, 0); font-weight: bold;"},
        {2, "page", "color: rgb(255, 0, 0); font-weight: bold;", "page",
         "color: rgb(255, 0, 0); font-weight: bold;"},
        {3, "", faded, "-42", trace},
        {4, "", green, "UI", green},
        {6, "", "color: rgb(255, 50, 00);", "ZUB", "color: rgb(255, 50, 00);"},
        {6, "zub core", "color: rgb(255, 50, 00);", "zub core", "color: rgb(255, 50, 00);"},
        {7, "", faded, "-42", "color: rgb(230, 0, 0);"},
        {1, "", faded, "-42", trace},
        {8, "", faded, "-42", trace},
        {-1, "", faded, "-42", trace},
        {-1, "x", trace, "x", trace},
    };
    // The streamed type and category name the failing case.
    for (const auto& c : cases)
        EXPECT_EQ (row ("m", c.type, c.category, -42),
                   expectedRow (c.expectedCategoryStyle, c.expectedCategory, c.expectedMessageStyle, "m"))
            << "type " << c.type << " category '" << c.category << "'";
}

TEST (LogRows, CategoryIsEscapedAsTextAndMessageGoesInAsGiven)
{
    // Quotes and apostrophes in the category become entities; the bold tags in the message stay as
    // markup.
    const auto r = row ("<b>ok</b>", 4, "<script>alert('x')</script> & \"co\"", 0);
    EXPECT_EQ (r, expectedRow (green, "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;co&quot;",
                               green, "<b>ok</b>"));
}

TEST (LogRows, EscapeHtmlLeavesPlainTextAndUtf8Alone)
{
    // Bytes above ASCII and the slash pass through unchanged.
    EXPECT_EQ (ZK::LogRows::escapeHtml ("Spur 1 \xc3\xa4 / 2"), "Spur 1 \xc3\xa4 / 2");
    EXPECT_EQ (ZK::LogRows::escapeHtml ("a<b>&'\""), "a&lt;b&gt;&amp;&#39;&quot;");
}

// AudioBuffer does not promise zeroed samples, so every buffer is cleared first.
juce::AudioBuffer<float> bufferOf (int channels, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    b.clear();
    return b;
}

TEST (LogRows, BufferHeaderCountsWithPlurals)
{
    // One channel and one sample take the singular form; other counts take the plural.
    EXPECT_EQ (ZK::LogRows::bufferHeader (bufferOf (4, 512)), "4 channels of 512 samples");
    EXPECT_EQ (ZK::LogRows::bufferHeader (bufferOf (1, 1)), "1 channel of 1 sample");
    EXPECT_EQ (ZK::LogRows::bufferHeader (bufferOf (2, 7)), "2 channels of 7 samples");
}

std::string repeat (const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

TEST (LogRows, PictureOfTooShortBufferIsSilent)
{
    auto b = bufferOf (2, 7);
    for (int i = 0; i < 7; ++i)
        b.setSample (0, i, 1.0f);
    // Seven samples cannot fill eight segments, so even full-scale samples give eight silent
    // cells.
    EXPECT_EQ (ZK::LogRows::bufferPicture (b), "Ch. 1 " + repeat ("&#12288;", 8));
}

TEST (LogRows, PictureDrawsEachEighthOfChannelOneTenDecibelsPerStep)
{
    // 8 segments of 3 samples; two spare samples at the end are not drawn; channel 2 is ignored.
    auto b = bufferOf (2, 26);
    // Each segment holds a single nonzero sample, so its peak is known; the negative value checks
    // that the magnitude is what counts.
    const float peaks[8] = {1.0f, 0.002f, 4.0f, 0.0f, -0.5f, 0.0009f, 0.01f, 0.1f};
    for (int k = 0; k < 8; ++k)
        b.setSample (0, k * 3 + 1, peaks[k]);
    b.setSample (0, 24, 1.0f);
    b.setSample (0, 25, 1.0f);
    for (int i = 0; i < 26; ++i)
        b.setSample (1, i, 1.0f);
    // 0 dB, -54 dB, +12 dB, silence, -6 dB, -61 dB, -40 dB, -20 dB
    EXPECT_EQ (ZK::LogRows::bufferPicture (b),
               "Ch. 1 &#9607;&#9601;&#9608;&#12288;&#9606;&#12288;&#9603;&#9605;");
}

} // namespace
