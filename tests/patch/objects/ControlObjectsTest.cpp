/*
 * Checks the control-rate patch objects against tables of inputs and the outputs they must give.
 * Each table is walked through either a fresh object per case or one shared object, and a shared
 * object carries its state from one case to the next, so case order matters there. List outputs
 * are turned into `std::vector<double>` by `values` so gtest can compare and print them. The clock
 * tests swap in a recording engine so the exact order of schedule and flush calls can be checked.
 */
#include "patch/QuietEngine.h"
#include "patch/objects/Clocks.h"
#include "patch/objects/ControlValues.h"
#include "patch/objects/ListObjects.h"
#include "patch/objects/PatcherClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace RNBO
{
namespace
{
std::vector<double> values (const list& l)
{
    // Copies the elements in order; an empty list gives an empty vector.
    return std::vector<double> (l.begin(), l.end());
}

TEST (NumberBox, FormatIsLimitedAndTruncated)
{
    struct FormatCase
    {
        double asked;
        int stored;
    };
    NumberBox box;
    // The box is shared across cases: 7 is limited to 6, -1 to 0, and 3.9 is truncated to 3. NaN
    // comes right after a stored 6 and expects 6 again.
    for (const FormatCase c : {FormatCase{7.0, 6}, {-1.0, 0}, {3.9, 3}, {6.0, 6}, {std::nan (""), 6}})
    {
        box.setFormat (c.asked);
        EXPECT_EQ (box.format(), c.stored) << c.asked;
    }
}

TEST (NumberBox, ValinTruncatesUnlessFloatFormat)
{
    struct ValueCase
    {
        int format;
        double in, stored;
    };
    // Formats below 6 truncate toward zero (-2.7 stores -2, and 9.99 with format 5 stores 9); only
    // format 6 keeps the fraction.
    for (const ValueCase c : {ValueCase{0, 2.7, 2.0}, {0, -2.7, -2.0}, {5, 9.99, 9.0}, {6, 2.7, 2.7}})
    {
        NumberBox box (0.0, c.format);
        EXPECT_EQ (box.setValue (c.in), c.stored) << c.format << " " << c.in;
        EXPECT_EQ (box.value(), c.stored);
    }
    NumberBox ranged (0.0, 0);
    // The range limits and the truncation both apply: 200.5 ends at the upper bound 180, and
    // -179.5 truncates toward zero to -179, which is inside the range.
    ranged.setRange (-180.0, 180.0);
    EXPECT_EQ (ranged.setValue (200.5), 180.0);
    EXPECT_EQ (ranged.setValue (-179.5), -179.0);
}

TEST (Toggle, AnythingButZeroIsOnAndABangFlips)
{
    struct ToggleCase
    {
        double in, stored;
    };
    Toggle t;
    // The toggle is shared: any non-zero input, negative or NaN included, stores 1. The final 0
    // leaves it off, so the flips below start from off.
    for (const ToggleCase c :
         {ToggleCase{0.0, 0.0}, {5.0, 1.0}, {-1.0, 1.0}, {std::nan (""), 1.0}, {0.0, 0.0}})
        EXPECT_EQ (t.setValue (c.in), c.stored) << c.in;
    EXPECT_EQ (t.flip(), 1.0);
    EXPECT_EQ (t.flip(), 0.0);
}

TEST (ValueStore, BangRepeatsTheStoredValue)
{
    ValueStore v (4.0);
    // A bang returns the constructor value until `set` replaces it.
    EXPECT_EQ (v.bang(), 4.0);
    EXPECT_EQ (v.set (-2.5), -2.5);
    EXPECT_EQ (v.bang(), -2.5);
}

TEST (StoredOperator, RightInletOnlyStores)
{
    struct OperatorCase
    {
        std::string name;
        std::function<double (double, double)> apply;
        double a, b, expected;
    };
    // Each case gets its own copy of the object inside a mutable lambda. The right operand is
    // stored first and only the left call returns a result, so a stale right value from another
    // case cannot leak in.
    auto run = [] (auto op)
    {
        return [op] (double a, double b) mutable
        {
            op.setRight (b);
            return op.left (a);
        };
    };
    // Modulo keeps the sign of the left operand, as `std::fmod` does: -190 mod 360 is -190, and
    // -1000.5 mod 360 is -280.5. A zero right operand yields 0 for both mod and div.
    const OperatorCase cases[] = {
        {"mod", run (ModuloObject{}), -190.0, 360.0, -190.0},
        {"mod", run (ModuloObject{}), 370.0, 360.0, 10.0},
        {"mod", run (ModuloObject{}), -370.0, -360.0, -10.0},
        {"mod", run (ModuloObject{}), 725.0, 360.0, 5.0},
        {"mod", run (ModuloObject{}), 370.5, 360.0, 10.5},
        {"mod", run (ModuloObject{}), -370.5, 360.0, -10.5},
        {"mod", run (ModuloObject{}), 1000.5, 360.0, 280.5},
        {"mod", run (ModuloObject{}), -1000.5, 360.0, -280.5},
        {"mod", run (ModuloObject{}), 12.0, 0.0, 0.0},
        {"mod", run (ModuloObject{}), 2.5, 0.0, 0.0},
        {"div", run (DivideObject{}), 3.0, 0.0, 0.0},
        {"div", run (DivideObject{}), 3.0, 2.0, 1.5},
        {"ge", run (GreaterEqualObject{}), 2.0, 2.0, 1.0},
        {"ge", run (GreaterEqualObject{}), 1.0, 2.0, 0.0},
        {"add", run (AddObject{}), 1.0, 2.0, 3.0},
        {"sub", run (SubtractObject{}), 1.0, 2.0, -1.0},
        {"mul", run (MultiplyObject{}), 1.5, 2.0, 3.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (c.apply (c.a, c.b), c.expected) << c.name << " " << c.a << " " << c.b;

    // The constructor value is the initial right operand; `setRight` replaces it, so 250 is taken
    // mod 100, giving 50.
    ModuloObject m (360.0);
    m.setRight (100.0); // stores: the next left operand is taken modulo 100
    EXPECT_EQ (m.left (250.0), 50.0);
}

TEST (ScaleObject, LinearMappingDoesNotClamp)
{
    struct ScaleCase
    {
        ScaleObject scale;
        double in, out;
    };
    const ScaleObject degrees{-180.0, 180.0, -90.0, 90.0, 1.0};
    const ScaleObject squared{0.0, 1.0, 0.0, 100.0, 2.0};
    const ScaleObject huge{0.0, 1.0, 10.0, 20.0, 2000.0};
    const ScaleObject empty{5.0, 5.0, 3.0, 7.0, 1.0};
    // The input is normalised over the input range, raised to the exponent with its sign kept,
    // then spread over the output range. For example, 270 gives 450/360 = 1.25, so -90 + 180 *
    // 1.25 = 135, beyond the output range, unclamped. For `squared`, -0.5 gives -(0.25) * 100 =
    // -25. For `huge`, -1 gives 10 + 10 * -1 = 0, while ±2 overflow the power and give the low
    // output 10, as does the empty input range of `empty`.
    for (const ScaleCase c : {ScaleCase{degrees, 270.0, 135.0},
                              {degrees, -270.0, -135.0},
                              {degrees, 0.0, 0.0},
                              {squared, 0.5, 25.0},
                              {squared, -0.5, -25.0},
                              {huge, 2.0, 10.0},
                              {huge, -2.0, 10.0},
                              {huge, -1.0, 0.0},
                              {empty, 9.0, 3.0}})
        EXPECT_DOUBLE_EQ (c.scale.map (c.in), c.out) << c.in;
}

TEST (ChangeFilter, PassesOnlyChangedLists)
{
    struct ChangeCase
    {
        list in;
        bool passes;
    };
    ChangeFilter filter;
    const double nan = std::nan ("");
    // The filter is shared, so each case compares against the list passed just before it. A repeat
    // is blocked, while a longer list with the same prefix passes. `{nan}` passes both times,
    // since a NaN never compares equal to itself.
    for (const ChangeCase& c : {ChangeCase{{1.0, 2.0}, true},
                                {{1.0, 2.0}, false},
                                {{1.0, 2.0, 0.0}, true},
                                {{1.0, 3.0, 0.0}, true},
                                {{nan}, true},
                                {{nan}, true}})
        EXPECT_EQ (filter.changed (c.in), c.passes) << values (c.in).size();
}

TEST (Router, EveryMatchPassesTheRest)
{
    struct RouteCase
    {
        list in;
        std::vector<std::pair<int, std::vector<double>>> emitted;
    };
    // A list whose first element matches selector i is sent without that element to outlet i, and
    // `route` returns true. `{3.0}` reaches outlet 2 with nothing left. `{9.0, 1.0}` matches
    // nothing and emits nothing, even though 1.0 is a selector further in.
    Router<3> router ({1.0, 2.0, 3.0});
    for (const RouteCase& c : {RouteCase{{3.0}, {{2, {}}}}, RouteCase{{1.0, 5.0}, {{0, {5.0}}}},
                               RouteCase{{2.0, 5.0, 6.0}, {{1, {5.0, 6.0}}}}, RouteCase{{9.0, 1.0}, {}}})
    {
        std::vector<std::pair<int, std::vector<double>>> got;
        const bool matched = router.route (c.in, [&] (int outlet, const list& rest)
                                           { got.emplace_back (outlet, values (rest)); });
        EXPECT_EQ (got, c.emitted);
        EXPECT_EQ (matched, !c.emitted.empty());
    }
    Router<2> twice ({4.0, 4.0});
    std::vector<int> outlets;
    // Duplicate selectors each match, and they fire in outlet order.
    twice.route ({4.0}, [&] (int outlet, const list&) { outlets.push_back (outlet); });
    EXPECT_EQ (outlets, (std::vector<int>{0, 1}));
}

TEST (Join, EveryPartTriggersTheConcatenation)
{
    Join<3> join;
    // Any set or bang of any part sends the concatenation of all parts in part order, and empty
    // parts add nothing. Setting part 1 to an empty list drops it, giving `{1, 4}`.
    EXPECT_EQ (join.bangPart (0), nullptr); // all parts empty: nothing sent
    EXPECT_EQ (values (*join.setPart (1, list{2.0, 3.0})), (std::vector<double>{2.0, 3.0}));
    EXPECT_EQ (values (*join.setPart (0, 1.0)), (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ (values (*join.bangPart (2)), (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ (values (*join.setPart (2, list{4.0})), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
    EXPECT_EQ (values (*join.setPart (1, list{})), (std::vector<double>{1.0, 4.0}));
}

TEST (MessageBox, BangSendsTheStoredListWhenNotEmpty)
{
    MessageBox box;
    // A bang on an empty box returns null rather than an empty list.
    EXPECT_EQ (box.bang(), nullptr);
    box.set (3.5);
    EXPECT_EQ (values (*box.bang()), (std::vector<double>{3.5}));
    list source{1.0, 2.0};
    box.set (source);
    // The push after `set` does not change what the box sends, so `set` stores its own copy.
    source.push (9.0);
    EXPECT_EQ (values (*box.bang()), (std::vector<double>{1.0, 2.0}));
}

// A list from outside may be of any length: the box keeps what its storage holds, at least typicalLength
// values (or its set-up list), and never grows on the audio thread.
TEST (MessageBox, ALongerListIsCutToTheBoxsRoomWithoutGrowing)
{
    // Builds the list 1, 2, ..., n.
    auto ramp = [] (Index n)
    {
        list l;
        for (Index i = 0; i < n; ++i)
            l.push (static_cast<double> (i + 1));
        return l;
    };
    auto firstOf = [] (const list& l, Index n) { return std::vector<double> (l.begin(), l.begin() + n); };
    // Lengths at, around and far past `typicalLength`. Each box's capacity must be unchanged after
    // `set`, and it must keep the first min(n, room) values.
    for (const Index n : {Index (0), typicalLength, Index (24), Index (25), Index (40), Index (100)})
    {
        MessageBox box;
        const Index room = box.contents().getCapacity();
        ASSERT_GE (room, typicalLength);
        const list incoming = ramp (n);
        box.set (incoming);
        EXPECT_EQ (box.contents().getCapacity(), room) << n << " values";
        EXPECT_EQ (values (box.contents()), firstOf (incoming, std::min (n, room))) << n << " values";
    }

    MessageBox matrix;
    // A set-up list of 48 makes room for at least 48. A later set of 100 is cut to that room, and
    // a set of 48 fits whole.
    matrix.setUp (ramp (48)); // a set-up list longer than the usual room
    EXPECT_EQ (matrix.contents().size(), 48u);
    const Index room = matrix.contents().getCapacity();
    const list longer = ramp (100);
    matrix.set (longer);
    EXPECT_EQ (matrix.contents().getCapacity(), room);
    EXPECT_EQ (values (matrix.contents()), firstOf (longer, room));
    matrix.set (ramp (48));
    EXPECT_EQ (values (matrix.contents()), values (ramp (48)));
}

TEST (ListShaping, PrependDeinterleavePackAndIteration)
{
    ListPrepend prepend ({3.0, 2.0});
    EXPECT_EQ (values (prepend.apply ({7.0, 8.0})), (std::vector<double>{3.0, 2.0, 7.0, 8.0}));
    // A longer incoming list is cut to the output's reserved storage instead of growing it.
    list longList;
    for (int i = 0; i < 40; ++i)
        longList.push (i);
    // `apply` returns a reference to the prepend's own output list.
    const list& joined = prepend.apply (longList);
    const Index room = joined.getCapacity();
    ASSERT_GE (room, typicalLength + 2);
    ASSERT_LT (room, 42u);
    // The output is filled to its capacity: 2 prefix values, then room - 2 input values. The last
    // slot therefore holds input index room - 3, whose value is room - 3.
    EXPECT_EQ (joined.size(), room);
    EXPECT_EQ (joined[0], 3.0);
    EXPECT_EQ (joined[2], 0.0);
    EXPECT_EQ (joined[room - 1], static_cast<double> (room - 3));

    list even, odd;
    // Even-indexed elements go to the first list and odd-indexed to the second.
    deinterleave ({1.0, 2.0, 3.0, 4.0, 5.0}, even, odd);
    EXPECT_EQ (values (even), (std::vector<double>{1.0, 3.0, 5.0}));
    EXPECT_EQ (values (odd), (std::vector<double>{2.0, 4.0}));

    Pack pack ({0.0, 0.0, 0.0});
    pack.setElement (2, 9.0);
    pack.setElement (1, 8.0);
    // `setElement` only stores; `hot` sets element 0 and returns the whole list.
    EXPECT_EQ (values (pack.hot (7.0)), (std::vector<double>{7.0, 8.0, 9.0}));

    std::vector<std::pair<double, double>> pairs;
    // The callback receives the element first and the index second; the pairs are stored index
    // first.
    forEachIndexed ({5.0, 6.0}, [&] (double element, double index) { pairs.emplace_back (index, element); });
    EXPECT_EQ (pairs, (std::vector<std::pair<double, double>>{{0.0, 5.0}, {1.0, 6.0}}));
}

// Records the clock calls a patcher makes; every other engine service is unused here.
class RecordingEngine : public test::QuietEngine
{
public:
    // Each clock call in order, as "schedule id time" with the time truncated to an int, or "flush
    // id", with " execute" added only when asked.
    std::vector<std::string> calls;

    void scheduleClockEvent (EventTarget*, ClockId id, MillisecondTime time) override
    {
        calls.push_back ("schedule " + std::to_string (id) + " " + std::to_string (static_cast<int> (time)));
    }
    void flushClockEvents (EventTarget*, ClockId id, bool execute) override
    {
        calls.push_back ("flush " + std::to_string (id) + (execute ? " execute" : ""));
    }
};

TEST (Clocks, PeriodicClockRearmsOnlyWhileOn)
{
    RecordingEngine engine;
    EventTarget target;
    PeriodicClock clock (1935387534, 2000.0);
    clock.setOn (true, engine, &target, 100.0);
    clock.delivered (engine, &target, 100.0);
    clock.setOn (false, engine, &target, 2100.0);
    clock.delivered (engine, &target, 2100.0);
    // Turning on first flushes the clock without executing, then schedules it at the current time,
    // 100. Delivery at 100 rearms one period later, at 2100. Turning off flushes again, and a
    // delivery while off schedules nothing.
    EXPECT_EQ (engine.calls, (std::vector<std::string>{"flush 1935387534", "schedule 1935387534 100",
                                                       "schedule 1935387534 2100", "flush 1935387534"}));
}

TEST (Clocks, StartupEventsUseTheFixedIds)
{
    RecordingEngine engine;
    EventTarget target;
    const StartupEvent loadmess (startupMessageEventId), loadbang (startupBangEventId);
    loadmess.schedule (engine, &target, 5.0);
    loadbang.schedule (engine, &target, 5.0);
    // Each startup event schedules once under its own fixed id at the time given.
    EXPECT_EQ (engine.calls, (std::vector<std::string>{"schedule 892732297 5", "schedule -871642103 5"}));
    // `matches` accepts only the event's own id, not the other startup id.
    EXPECT_TRUE (loadbang.matches (-871642103));
    EXPECT_FALSE (loadbang.matches (892732297));
}

} // namespace
} // namespace RNBO
