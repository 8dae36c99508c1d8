/*
 * Tests the editor's smaller pieces on their own: window sizing from a stored width, fitting a
 * rectangle, serving page resources, MIME types, meter snapshots, stall detection and the page's
 * initialisation data. The `Resources` fixture builds a `ResourceProvider` from a recording JSON
 * hook, the bundled `BinaryData` lookup and a recording logger, so each test can check what was
 * served, asked for and logged.
 */
#include "editor/PresetExport.h"
#include "editor/ResourceProvider.h"
#include "editor/TWVAudioEditor.h"
#include "editor/WindowSize.h"
#include "resources/BinaryData.h"

#include <gtest/gtest.h>

namespace
{

TEST (WindowSize, TheStoredWidthIsLimitedAndTheHeightFollowsTheAspectRatio)
{
    struct Case
    {
        int stored, width, height;
    };
    // Zero and negative stored widths fall back to 1200, 700 is raised to the 800 minimum, and
    // 5000 is capped at 1920; in-range values such as 1000 are kept.
    for (const auto& c : {Case{0, 1200, 322}, Case{-5, 1200, 322}, Case{700, 800, 225}, Case{5000, 1920, 496},
                          Case{1000, 1000, 273}})
    {
        const auto size = ZK::computeWindowSize (TWVAudioProcessor::uiDimensions, c.stored);
        EXPECT_EQ (size.width, c.width) << "stored " << c.stored;
        EXPECT_EQ (size.height, c.height) << "stored " << c.stored;
    }
}

TEST (WindowSize, FittingARectangleTakesTheWidthItsHeightAllowsOrItsOwnWidth)
{
    // A 1300x322 rectangle is limited by its height to width 1198, while a 900x322 one is limited
    // by its own width of 900.
    EXPECT_EQ (ZK::widthToFitRectangle (TWVAudioProcessor::uiDimensions, 1300, 322), 1198);
    EXPECT_EQ (ZK::widthToFitRectangle (TWVAudioProcessor::uiDimensions, 900, 322), 900);
}

struct Resources : testing::Test
{
    juce::StringArray logged;
    juce::StringArray asked;
    std::optional<juce::var> document;
    // The JSON hook records each asked path and answers with whatever `document` holds at that
    // moment, so a test can change the answer between calls.
    ZK::ResourceProvider provider{[this] (const juce::String& path)
                                  {
                                      asked.add (path);
                                      return document;
                                  },
                                  &BinaryData::getNamedResource,
                                  [this] (const juce::String& row) { logged.add (row); }};
};

TEST_F (Resources, TheRootServesThePageAsHtml)
{
    const auto page = provider.serveResource ("/");
    ASSERT_TRUE (page.has_value());
    EXPECT_EQ (page->mimeType, "text/html");
    // The served bytes carry an explicit length, so the string is built from that size rather than
    // from a terminator.
    const juce::String text (reinterpret_cast<const char*> (page->data.data()), page->data.size());
    EXPECT_TRUE (text.startsWith ("<!DOCTYPE html>"));
    EXPECT_TRUE (logged.isEmpty());
}

TEST_F (Resources, NamesAreCaseSensitiveAndAMissingFileIsLogged)
{
    EXPECT_FALSE (provider.serveResource ("/IMG/LED.PNG").has_value());
    // The logged name has no leading slash, so the lookup strips it before searching.
    EXPECT_EQ (logged, juce::StringArray ("Failed to load resource IMG/LED.PNG"));
}

TEST_F (Resources, TheFaviconIsRefusedWithoutALogRow)
{
    EXPECT_FALSE (provider.serveResource ("/favicon.ico").has_value());
    EXPECT_TRUE (logged.isEmpty());
}

TEST_F (Resources, JsonPathsGoToTheEditorsHookWithTheirFolders)
{
    // `document` is still empty here, so this request fails, but the hook is asked all the same.
    EXPECT_FALSE (provider.serveResource ("/data/draw.json").has_value());
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty ("a", 0.5);
    document = juce::var (object.get());
    const auto served = provider.serveResource ("/draw.json");
    ASSERT_TRUE (served.has_value());
    EXPECT_EQ (served->mimeType, "application/json");
    EXPECT_EQ (juce::String (reinterpret_cast<const char*> (served->data.data()), served->data.size()),
               "{\"a\": 0.5}");
    // The hook receives each path without its leading slash, with its folders kept.
    EXPECT_EQ (asked, juce::StringArray ("data/draw.json", "draw.json"));
    EXPECT_TRUE (logged.isEmpty());
}

TEST (MimeTypes, TheExtensionIsComparedCaseBlindAndUnknownOnesGiveNothing)
{
    const std::pair<const char*, const char*> cases[]{
        {"PNG", "image/png"}, {"js", "text/javascript"}, {"woff2", "font/woff2"},
        {"woff", ""},         {"Html", "text/html"},     {"map", "application/json"},
        {"exe", ""}};
    for (const auto& [extension, type] : cases)
        EXPECT_EQ (ZK::ResourceProvider::mimeTypeForExtension (extension), type) << extension;
    // Hyphens are dropped and the dot becomes an underscore, matching the bundled resource names.
    EXPECT_EQ (ZK::ResourceProvider::resourceName ("win-rotary-small.png"), "winrotarysmall_png");
}

juce::AudioBuffer<float> constant (int samples, float value)
{
    // Four channels, so dry and wet can be read from different channels of the same buffer.
    juce::AudioBuffer<float> buffer (4, samples);
    for (int c = 0; c < 4; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);
    return buffer;
}

TEST (MeterSnapshot, TwoTicksWithoutAudioBetweenThemSendItOnce)
{
    ZK::DrawData draw;
    draw.prepare (48000.0);
    // Shorter than one 40 ms window: peaks but no RMS value yet.
    const auto block = constant (256, 0.25f);
    draw.measureDry (block, 0, 256);
    draw.measureWet (constant (256, -0.5f), 2, 0, 256);

    const auto first = TWVAudioEditor::meterSnapshot (draw);
    ASSERT_TRUE (first.has_value());
    EXPECT_EQ (juce::JSON::toString (*first, true),
               "{\"peak\": {\"dry\": [0.25, 0.25], \"wet\": [0.5, "
               "0.5]}, \"rms\": {\"dry\": [0.0, 0.0], \"wet\": [0.0, 0.0]}}");
    // Nothing was measured since the first snapshot, so a second one is not sent.
    EXPECT_FALSE (TWVAudioEditor::meterSnapshot (draw).has_value());
}

TEST (MeterSnapshot, AnRmsEntryIsTheLargestWindowSinceTheLastSnapshot)
{
    ZK::DrawData draw;
    draw.prepare (48000.0);
    // At 48 kHz, 1920 samples is exactly one 40 ms window, and the RMS of a constant signal is its
    // level. The largest of the three windows, 0.5, is reported, and wet stays 0.
    for (float level : {0.125f, 0.5f, 0.25f}) // three full 1920-sample windows
        draw.measureDry (constant (1920, level), 0, 1920);
    const auto snapshot = TWVAudioEditor::meterSnapshot (draw);
    ASSERT_TRUE (snapshot.has_value());
    EXPECT_EQ ((double)(*snapshot)["rms"]["dry"][0], 0.5);
    EXPECT_EQ ((double)(*snapshot)["rms"]["dry"][1], 0.5);
    EXPECT_EQ ((double)(*snapshot)["rms"]["wet"][0], 0.0);
}

TEST (MeterSnapshot, SilenceIsOnePictureWhereverTheEditorLooksWithinABlock)
{
    ZK::DrawData draw;
    draw.prepare (48000.0);
    const auto silent = constant (64, 0.0f);
    // A missing snapshot prints as "none", so the comparisons below also prove a snapshot exists
    // at each point.
    const auto text = [&draw]
    {
        const auto snapshot = TWVAudioEditor::meterSnapshot (draw);
        return snapshot.has_value() ? juce::JSON::toString (*snapshot, true) : juce::String ("none");
    };
    draw.measureDry (silent, 0, 64);
    draw.measureWet (silent, 2, 0, 64);
    const auto afterTheBlock = text();
    draw.measureDry (silent, 0, 64);
    const auto betweenDryAndWet = text();
    draw.measureWet (silent, 2, 0, 64);
    const auto afterTheWet = text();
    EXPECT_EQ (afterTheBlock, "{\"peak\": {\"dry\": [0.0, 0.0], \"wet\": [0.0, 0.0]}, \"rms\": {\"dry\": [0.0, "
                              "0.0], \"wet\": [0.0, 0.0]}}");
    // Silence gives the same snapshot after every call, whether it is taken between the dry and
    // wet halves of a block or after the whole block.
    EXPECT_EQ (betweenDryAndWet, afterTheBlock);
    EXPECT_EQ (afterTheWet, afterTheBlock);
}

TEST (StalledProcessing, NoBlockForFiveHostBlocksOrTenMillisecondsIsAStall)
{
    struct Case
    {
        std::int64_t now;
        int block;
        double rate;
        bool stalled;
    };
    // 480 samples at 48 kHz: 10 ms a block, so 50 ms without one.
    for (const auto& c :
         {Case{1050, 480, 48000.0, false}, Case{1051, 480, 48000.0, true}, Case{1010, 32, 48000.0, false},
          Case{1011, 32, 48000.0, true}, Case{1011, 512, 0.0, true}})
        EXPECT_EQ (ZK::isProcessingStalled (c.now, 1000, c.block, c.rate), c.stalled)
            << c.now << " " << c.block;
}

TEST (EditorProtocol, ThePageGetsItsEightInitialisationValuesInOrder)
{
    juce::StringArray names;
    for (const auto& [name, value] : ZK::pageInitialisationData())
        names.add (name);
    EXPECT_EQ (names.joinIntoString (","), "osName,vendorName,productCode,productName,productVersion,"
                                           "productVersionName,productBuildNumber,productBuildTimestamp");
    // Entry 3 is `productName` and entry 0 is `osName`, following the name order checked above.
    EXPECT_EQ (ZK::pageInitialisationData()[3].second, "Tarnwell Reverb");
    EXPECT_EQ (ZK::pageInitialisationData()[0].second, "win");
}

} // namespace
