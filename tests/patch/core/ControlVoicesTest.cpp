/*
 * Tests ControlVoice, one voice's control path, with a Recorder standing in for the top level and
 * keeping every report and mute it receives. Voice builds a voice in the required order: receiver,
 * initialize, voice number, objects, start-up bang, then the top level's Width, Azimuth and
 * Elevation, after which the reports are cleared. Each report is [voice, azimuth, elevation] and
 * is checked to within 1e-12.
 */
#include "patch/core/ControlVoices.h"
#include "patch/objects/MessageTags.h"
#include "patch/objects/PatcherClock.h"
#include "tests/patch/core/UnitRunner.h"

#include <gtest/gtest.h>

#include <vector>

namespace RNBO
{
namespace
{
// The top level as the voices see it: it records what they report.
class Recorder : public VoiceReceiver
{
public:
    void receiveVoiceReport (const list& report) override { reports.push_back (report); }
    void receiveVoiceMute (double voice, double state) override { mutes.push_back ({voice, state}); }
    // Time stays at 0, and syncTime does nothing.
    MillisecondTime getCurrentTime() const override { return 0.0; }
    void syncTime (MillisecondTime) override {}

    std::vector<list> reports;
    std::vector<std::array<double, 2>> mutes;
};

// Reports are computed through scale objects, so they match to rounding.
void expectReport (const std::vector<double>& actual, const std::vector<double>& expected,
                   const char* what = "")
{
    // ASSERT stops before the element loop if the lengths differ.
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1e-12) << what << ", element " << i;
}

// Voice k's pair is (10k, k), so a report shows which pair a voice took.
const list positions{10.0, 1.0, 20.0, 2.0, 30.0, 3.0, 40.0, 4.0, 50.0, 5.0, 60.0, 6.0};

struct Voice
{
    explicit Voice (int k)
    {
        voice.setReceiver (&top);
        voice.initialize();
        voice.setVoiceNumber (k);
        voice.setupObjects();
        voice.processClockEvent (0.0, startupBangEventId, false, 0.0);
        // The top level's start-up repeats of Width, Azimuth and Elevation.
        voice.setWidth (100.0);
        voice.setAzimuth (0.0);
        voice.setElevation (0.0);
        // Only reports caused by the test itself remain.
        top.reports.clear();
    }
    // The last report, [k, azimuth, elevation].
    std::vector<double> last() const { return test::values (top.reports.back()); }

    Recorder top;
    // Declared after top, so the receiver is built first and outlives the voice.
    ControlVoice voice{"p_obj-226"};
};

TEST (ControlVoice, StartUpUnmutesTheVoiceAtTheTopLevel)
{
    Recorder top;
    ControlVoice voice{"p_obj-226"};
    voice.setReceiver (&top);
    voice.initialize();
    voice.setVoiceNumber (4);
    voice.processClockEvent (0.0, startupBangEventId, false, 0.0);
    ASSERT_EQ (top.mutes.size(), 1u);
    // Start-up reports voice 4 with state 0, an unmute.
    EXPECT_EQ (top.mutes[0], (std::array{4.0, 0.0}));
}

TEST (ControlVoice, TakesItsOwnPairOfTheSourcePositions)
{
    Voice v (3);
    v.voice.receiveList (positions);
    ASSERT_FALSE (v.top.reports.empty());
    expectReport (v.last(), {3.0, 30.0, 3.0});
}

// A joined list longer than the voice's lists is cut to them: the six pairs in front still reach their
// voices, and nothing grows.
TEST (ControlVoice, ALongPositionListIsCutAndStillReachesTheSixthVoice)
{
    Voice v (6);
    // The capacity is read before the 72-value list arrives and must not grow after it.
    const Index room = v.voice.lastList().getCapacity();
    list longer = positions;
    while (longer.size() < 72)
        longer.push (90.0);
    v.voice.receiveList (longer);
    EXPECT_EQ (v.voice.lastList().getCapacity(), room);
    ASSERT_FALSE (v.top.reports.empty());
    expectReport (v.last(), {6.0, 60.0, 6.0});
}

TEST (ControlVoice, ReportsOnlyWhenTheDirectionChanged)
{
    Voice v (3);
    v.voice.receiveList (positions);
    const auto reports = v.top.reports.size();
    v.voice.receiveList (positions);
    EXPECT_EQ (v.top.reports.size(), reports) << "the same list again";
    // Voice 3 needs values 5 and 6, so a four-value list gives it nothing to report.
    v.voice.receiveList (list{0.0, 0.0, 0.0, 0.0}); // four values: voices 1 and 2 only
    EXPECT_EQ (v.top.reports.size(), reports) << "a list too short for voice 3";
}

TEST (ControlVoice, DirectionsFromWidthAzimuthAndElevation)
{
    struct Case
    {
        const char* name;
        list sources; // voice 1's azimuth and elevation
        double width, azimuth, elevation;
        list report;
    };
    // Traced: width 50 gives 30 times 0.5 = 15 and 3 times 0.5 = 1.5. Azimuth 30 plus 170 = 200
    // wraps to -160. Elevation 80 plus 60 = 140 folds to 40, with azimuth 0 turned to -180.
    // Elevation -80 minus 60 = -140 folds to -40, with azimuth 90 turned to -90.
    const Case cases[] = {
        {"width 50 halves both", {30.0, 3.0}, 50.0, 0.0, 0.0, {1.0, 15.0, 1.5}},
        {"width 0 keeps only the parameters", {30.0, 3.0}, 0.0, 25.0, -10.0, {1.0, 25.0, -10.0}},
        {"azimuth wraps into -180 to 180", {30.0, 0.0}, 100.0, 170.0, 0.0, {1.0, -160.0, 0.0}},
        {"azimuth wraps below -180", {-30.0, 0.0}, 100.0, -170.0, 0.0, {1.0, 160.0, 0.0}},
        {"elevation adds", {0.0, 10.0}, 100.0, 0.0, 60.0, {1.0, 0.0, 70.0}},
        {"past the pole folds and turns", {0.0, 80.0}, 100.0, 0.0, 60.0, {1.0, -180.0, 40.0}},
        {"past the lower pole", {90.0, -80.0}, 100.0, 0.0, -60.0, {1.0, -90.0, -40.0}},
    };
    for (const auto& c : cases)
    {
        Voice v (1);
        v.voice.receiveList (c.sources);
        v.voice.setWidth (c.width);
        v.voice.setAzimuth (c.azimuth);
        v.voice.setElevation (c.elevation);
        ASSERT_FALSE (v.top.reports.empty()) << c.name;
        expectReport (v.last(), test::values (c.report), c.name);
    }
}

TEST (ControlVoice, NumberBoxMessagesRunTheSamePaths)
{
    Voice v (2);
    v.voice.onNumberMessage (tags::valin, tagHash ("p_obj-226/number_obj-59"), 0.0, 45.0);
    expectReport (v.last(), {2.0, 45.0, 0.0});
    v.voice.onNumberMessage (tags::valin, tagHash ("p_obj-226/number_obj-60"), 0.0, 20.0);
    expectReport (v.last(), {2.0, 45.0, 20.0});
    v.voice.onNumberMessage (tags::format, tagHash ("p_obj-226/number_obj-147"), 0.0, 0.0);
    // The width box receives 250.7 after a format message, and the report is checked against a
    // width of 200.
    v.voice.onNumberMessage (tags::valin, tagHash ("p_obj-226/number_obj-147"), 0.0, 250.7);
    expectReport (v.last(), {2.0, 90.0, 40.0}, "width limited to 200");
}

TEST (ControlVoice, BeforeStartUpItsRoutesSelectNothing)
{
    Recorder top;
    ControlVoice voice{"p_obj-226"};
    voice.setReceiver (&top);
    voice.initialize();
    voice.setVoiceNumber (1);
    voice.receiveList (positions);
    // Without the start-up bang, the list produces no report at all.
    EXPECT_TRUE (top.reports.empty());
}

} // namespace
} // namespace RNBO
