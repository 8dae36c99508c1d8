// Host automation through the test host: a parameter that jumps, or moves in a staircase of one step per
// block, must glide without a click. A 440 Hz tone makes a smooth output whose second difference is small;
// a click or zipper noise is broadband and raises it at once.
#include "TestHostRunner.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr double window = 0.040;  // the settled measure's length
// How long a jump moves on: the longest ramp a parameter starts is Size's, 200 ms down, which a large
// move ends with up to two more cross-fade times of the delays (2048 samples each, 43 ms here). The whole
// of it is watched, then the settled measure follows.
constexpr double glide = 0.300;
constexpr double settle = glide + 0.020; // the settled measure, this long after the step
constexpr double allowed = 4.0;   // a step may raise the measure this much over the settled one
constexpr double ceiling = 0.98;   // the limiter's ceiling is full scale
constexpr double headroom = 1.12;  // held settings this far (1 dB) below the ceiling must stay below it

// Every host parameter, between two far values (text as a host's entry converts it).
struct Case
{
    const char* name;
    const char* low;
    const char* high;
    double lowValue, highValue; // the same, as numbers, for the ramp's steps in between
};
const Case cases[] = {
    {"Sphere", "1", "4", 1, 4},           {"Contour", "0", "3", 0, 3},
    {"Decay", "20", "80", 20, 80},        {"Style", "-50", "50", -50, 50},
    {"Size", "20", "80", 20, 80},         {"Predelay", "0", "250", 0, 250},
    {"Amount", "20", "100", 20, 100},     {"Azimuth", "-90", "90", -90, 90},
    {"Elevation", "-45", "45", -45, 45},  {"Width", "0", "100", 0, 100},
    {"Volume", "-12", "6", -12, 6},       {"Mod", "OFF", "ON", 0, 1},
    {"Lowcut", "20", "500", 20, 500},     {"Highcut", "2000", "20000", 2000, 20000},
    {"Mid-freq", "300", "3000", 300, 3000}, {"Mid-gain", "-12", "12", -12, 12},
    {"Bypass", "0", "1", 0, 1},
};

// The test signal: a 440 Hz tone at -6 dBFS on both channels, smooth enough that any click shows.
juce::AudioBuffer<float> tone (double sampleRate, double seconds)
{
    juce::AudioBuffer<float> t (2, (int)(seconds * sampleRate));
    for (int i = 0; i < t.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            t.setSample (
                ch, i,
                0.5f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / sampleRate));
    return t;
}

// A ramp's value as text; a choice's value is the nearest choice.
juce::String valueText (const Case& c, double v)
{
    const juce::String name (c.name);
    if (name == "Mod")
        return v < 0.5 ? "OFF" : "ON";
    if (name == "Sphere" || name == "Contour" || name == "Bypass")
        return juce::String (juce::roundToInt (v));
    return juce::String (v, 3);
}

// The largest second difference of either channel over [from, to) seconds.
double roughness (const juce::AudioBuffer<float>& out, double from, double to, double sampleRate = rate)
{
    const int a = std::max (1, (int)std::lround (from * sampleRate));
    const int b = std::min (out.getNumSamples() - 1, (int)std::lround (to * sampleRate));
    double worst = 0.0;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
    {
        const float* x = out.getReadPointer (ch);
        for (int i = a; i < b; ++i)
            worst = std::max (worst, std::abs ((double)x[i + 1] - 2.0 * x[i] + x[i - 1]));
    }
    return worst;
}

// A step lands at the block that contains its time: the boundary at or before it.
double blockStart (double seconds)
{
    return std::floor (seconds * rate / block) * block / rate;
}

// The largest magnitude of either channel over [from, to) seconds.
double peakOf (const juce::AudioBuffer<float>& out, double from, double to)
{
    const int a = std::max (0, (int)std::lround (from * rate));
    const int b = std::min (out.getNumSamples(), (int)std::lround (to * rate));
    return b > a ? out.getMagnitude (a, b - a) : 0.0;
}

struct Measure
{
    double ratio = 0.0;        // the step's measure over the settled one
    double peak = 0.0;         // the largest peak after a step
    double settledPeak = 0.0;  // the largest peak of the held settings around the steps
};

// Renders the tone with the given automation steps; `spans` are the stretches the steps move in. A
// non-empty `state` is restored first, as a host does when it reopens a project.
Measure renderAndMeasure (const ScratchFolder& scratch, const Case& c, const juce::StringArray& steps,
                          const std::vector<std::pair<double, double>>& spans, double seconds,
                          const juce::String& state)
{
    const auto in = scratch.file (juce::String (c.name) + "-in.wav");
    const auto outFile = scratch.file (juce::String (c.name) + "-out.wav");
    writeWav (in, tone (rate, seconds), rate);

    juce::StringArray args{"render", bundlePath(), "--in", in.getFullPathName(), "--out",
                           outFile.getFullPathName(), "--rate", "48000", "--block", "512",
                           "--set", juce::String (c.name) + "=" + c.low};
    if (state.isNotEmpty())
        args.addArray ({"--state-in", state});
    for (const auto& s : steps)
        args.addArray ({"--automate", s});
    const auto run = runTestHost (args);
    EXPECT_EQ (run.exitCode, 0) << run.output;
    const auto out = readWav (outFile);

    Measure m;
    for (const auto& [from, to] : spans)
    {
        const double start = blockStart (from);
        const double end = blockStart (to);
        // The settled measure on either side: the louder one, so that a step from loud to quiet is held
        // against the loud setting it glides from.
        const double settled = std::max (roughness (out, start - window, start),
                                         roughness (out, end + settle, end + settle + window));
        const double moving = roughness (out, start, end + glide);
        m.ratio = std::max (m.ratio, moving / std::max (settled, 1e-9));
        m.settledPeak = std::max ({m.settledPeak, peakOf (out, start - 0.25, start),
                                   peakOf (out, end + settle, end + settle + window)});
        m.peak = std::max (m.peak, peakOf (out, start, end + glide));
    }
    return m;
}

std::string table (const std::vector<std::pair<std::string, Measure>>& rows)
{
    std::ostringstream s;
    for (const auto& [name, m] : rows)
        s << std::left << std::setw (34) << name << std::fixed << std::setprecision (2) << m.ratio
          << "x  peak " << m.peak << " (held " << m.settledPeak << ")\n";
    return s.str();
}

// Jumps every 0.5 s between the two values, and a 2 s ramp from one to the other in one step per block:
// after each step the output's largest second difference stays within 4x of the settled measure (the
// larger of the settings on either side), and no jump drives the -6 dBFS tone to the limiter's ceiling.
// `state`, when not empty, is restored before the settings. Adds the jumps' and the ramp's rows.
void checkJumpsAndRamp (const ScratchFolder& scratch, const Case& c, const juce::String& state,
                        const std::string& how, std::vector<std::pair<std::string, Measure>>& rows)
{
    SCOPED_TRACE (std::string (c.name) + how);
    {
        juce::StringArray steps;
        std::vector<std::pair<double, double>> spans;
        for (int k = 0; k < 4; ++k)
        {
            const double t = 1.0 + 0.5 * k;
            steps.add (juce::String (c.name) + "=" + (k % 2 == 0 ? c.high : c.low) + "@" + juce::String (t, 6));
            spans.push_back ({t, t});
        }
        const auto m = renderAndMeasure (scratch, c, steps, spans, 3.0, state);
        rows.push_back ({std::string (c.name) + " jump" + how, m});
        EXPECT_LE (m.ratio, allowed) << "jump";
        // A -6 dBFS tone that stays clear of the ceiling at both settings must not be driven there.
        if (m.settledPeak * headroom < ceiling)
            EXPECT_LT (m.peak, ceiling) << "jump";
    }
    {
        juce::StringArray steps;
        const double from = 1.0, length = 2.0;
        const int count = (int)(length * rate / block);
        const int first = (int)std::ceil (from * rate / block);
        for (int k = 1; k <= count; ++k)
        {
            const double v = c.lowValue + (c.highValue - c.lowValue) * k / count;
            steps.add (juce::String (c.name) + "=" + valueText (c, v) + "@" +
                       juce::String ((first + k - 1) * block / rate, 6));
        }
        const double end = (first + count - 1) * block / rate;
        const auto m = renderAndMeasure (scratch, c, steps, {{from, end}}, end + 0.5, state);
        rows.push_back ({std::string (c.name) + " ramp" + how, m});
        EXPECT_LE (m.ratio, allowed) << "ramp";
        // The ceiling is checked on the jumps only: a ramp passes settings in between whose own level
        // on a steady tone may be higher than either end's.
    }
}
} // namespace

// Every host parameter's jumps and ramp glide without a click, in a fresh instance and in one restored
// from the state that a fresh one saved, as a host reopening a project does (a restore delivers every
// setting again, so what the settings set up must glide there too).
TEST (Automation, JumpsAndRampsOfEveryHostParameterMakeNoClick)
{
    ScratchFolder scratch;
    const auto stateFile = scratch.file ("fresh.state");
    const auto saved = runTestHost ({"state", bundlePath(), "--out", stateFile.getFullPathName()});
    ASSERT_EQ (saved.exitCode, 0) << saved.output;
    std::vector<std::pair<std::string, Measure>> rows;
    for (const auto& c : cases)
        checkJumpsAndRamp (scratch, c, {}, "", rows);
    for (const auto& c : cases)
        checkJumpsAndRamp (scratch, c, stateFile.getFullPathName(), ", restored", rows);
    std::cout << table (rows);
}

namespace
{
// A band filter of plain biquads in double precision (Butterworth sections, Q per section).
struct Biquad
{
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    static Biquad make (bool highPass, double frequency, double q, double sampleRate)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
        const double c = std::cos (w), alpha = std::sin (w) / (2.0 * q), a0 = 1.0 + alpha;
        const double edge = highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
        return {edge / a0, (highPass ? -2.0 : 2.0) * edge / a0, edge / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
    }
    double process (double x) noexcept
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// One channel through the sections in turn.
std::vector<double> filtered (const float* x, int n, std::vector<Biquad> sections)
{
    std::vector<double> y ((std::size_t)n);
    for (int i = 0; i < n; ++i)
    {
        double v = x[i];
        for (auto& s : sections)
            v = s.process (v);
        y[(std::size_t)i] = v;
    }
    return y;
}

// The 1.5-8 kHz band of one channel: 8th-order high-pass (440 Hz lies 85 dB down) and 4th-order low-pass.
std::vector<double> whistleBand (const float* x, int n, double sampleRate)
{
    std::vector<Biquad> sections;
    for (const double q : {0.5098, 0.6013, 0.9000, 2.5629})
        sections.push_back (Biquad::make (true, 1500.0, q, sampleRate));
    for (const double q : {0.5412, 1.3066})
        sections.push_back (Biquad::make (false, 8000.0, q, sampleRate));
    return filtered (x, n, sections);
}

struct Loudness
{
    double peak = 0.0;   // largest magnitude of either channel
    double bandDb = 0.0; // the band's largest 20 ms RMS of either channel, dBFS
};

// Over [from, from + 1 s).
Loudness loudnessAfter (const juce::AudioBuffer<float>& out, double sampleRate, double from)
{
    const int a = (int)std::lround (from * sampleRate);
    const int b = std::min (out.getNumSamples(), a + (int)sampleRate);
    const int w = (int)std::lround (0.020 * sampleRate);
    Loudness l;
    l.peak = b > a ? out.getMagnitude (a, b - a) : 0.0;
    double loudest = 0.0;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
    {
        const auto band = whistleBand (out.getReadPointer (ch), out.getNumSamples(), sampleRate);
        for (int i = a; i + w <= b; i += w / 4)
        {
            double sum = 0.0;
            for (int k = i; k < i + w; ++k)
                sum += band[(std::size_t)k] * band[(std::size_t)k];
            loudest = std::max (loudest, sum / w);
        }
    }
    l.bandDb = 10.0 * std::log10 (loudest + 1e-30);
    return l;
}

// A knob moved from one value to another (text as a host's entry converts it).
struct Move
{
    const char* name;
    const char* from;
    const char* to;
};

// The test tone at one rate and host block size, rendered through the plug-in at Amount 100.
struct ToneRenders
{
    ToneRenders (const ScratchFolder& folder, double rate, int blockSize, double seconds)
        : scratch (folder), sampleRate (rate), block (blockSize),
          tag (juce::String ((int)rate) + "-" + juce::String (blockSize)),
          in (folder.file ("tone-" + tag + ".wav"))
    {
        writeWav (in, tone (sampleRate, seconds), sampleRate);
    }

    // The output with these --set and --automate arguments.
    juce::AudioBuffer<float> render (const juce::StringArray& settings) const
    {
        const auto out = scratch.file ("out.wav");
        juce::StringArray args{"render",  bundlePath(),          "--in",   in.getFullPathName(),
                               "--out",   out.getFullPathName(), "--rate", juce::String ((int)sampleRate),
                               "--block", juce::String (block),  "--set",  "Amount=100"};
        args.addArray (settings);
        const auto run = runTestHost (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return readWav (out);
    }

    const ScratchFolder& scratch;
    double sampleRate;
    int block;
    juce::String tag;
    juce::File in;
};
} // namespace

// Size and Style move every delay read of the reverb. However far the knob jumps, the reverb follows it
// without sweeping a whistle up through its loops or crackling: on a -6 dBFS 440 Hz tone, the second
// after the jump peaks within 3 dB of the louder held setting, and its 1.5-8 kHz band (where a whistle or
// a crackle shows; the tone and its reverb lie far below) stays within 12 dB of the louder held setting.
TEST (Automation, LargeSizeAndStyleJumpsNeitherWhistleNorCrackle)
{
    const Move jumps[] = {{"Size", "100", "0"},  {"Size", "50", "0"},    {"Size", "0", "100"},
                          {"Size", "20", "0"},   {"Style", "-50", "50"}, {"Style", "0", "50"},
                          {"Style", "50", "-50"}};
    const std::pair<double, int> formats[] = {{48000.0, 512}, {96000.0, 480}};
    constexpr double jumpAt = 2.0, length = 3.2;
    ScratchFolder scratch;
    std::ostringstream figures;
    for (const auto& [sampleRate, blockSize] : formats)
    {
        const ToneRenders tones (scratch, sampleRate, blockSize, length);
        const auto& tag = tones.tag;

        // Renders the tone at `name`=`from`, jumping to `to` at jumpAt when given; measures after jumpAt.
        const auto render = [&, sampleRate = sampleRate] (const char* name, const char* from, const char* to)
        {
            juce::StringArray settings{"--set", juce::String (name) + "=" + from};
            if (to != nullptr)
                settings.addArray (
                    {"--automate", juce::String (name) + "=" + to + "@" + juce::String (jumpAt)});
            return loudnessAfter (tones.render (settings), sampleRate, jumpAt);
        };
        std::map<std::string, Loudness> held;
        const auto heldAt = [&] (const char* name, const char* value) -> const Loudness&
        {
            const auto key = std::string (name) + "=" + value;
            if (held.count (key) == 0)
                held[key] = render (name, value, nullptr);
            return held[key];
        };
        for (const auto& j : jumps)
        {
            SCOPED_TRACE (std::string (j.name) + " " + j.from + " to " + j.to + " at " + tag.toStdString());
            const auto& a = heldAt (j.name, j.from);
            const auto& b = heldAt (j.name, j.to);
            const auto moved = render (j.name, j.from, j.to);
            const double heldPeak = std::max (a.peak, b.peak), heldBand = std::max (a.bandDb, b.bandDb);
            figures << tag << " " << j.name << " " << j.from << " -> " << j.to << std::fixed
                    << std::setprecision (3) << ": peak " << moved.peak << " (held " << a.peak << ", "
                    << b.peak << ")  band " << std::setprecision (1) << moved.bandDb << " dBFS (held "
                    << a.bandDb << ", " << b.bandDb << ")\n";
            EXPECT_LE (moved.peak, heldPeak * std::pow (10.0, 3.0 / 20.0));
            EXPECT_LE (moved.bandDb, heldBand + 12.0);
        }
    }
    std::cout << figures.str();
}

namespace
{
// The band above 5 kHz of one channel: 6th-order Butterworth high-pass (the 440 Hz tone lies 115 dB down).
std::vector<double> highBand (const float* x, int n, double sampleRate)
{
    std::vector<Biquad> sections;
    for (const double q : {0.5176, 0.7071, 1.9319})
        sections.push_back (Biquad::make (true, 5000.0, q, sampleRate));
    return filtered (x, n, sections);
}

// The largest 5 ms RMS above 5 kHz of either channel over [from, to) seconds, in dBFS: a click is
// broadband, the tone and its reverb lie far below.
double highBandDb (const juce::AudioBuffer<float>& out, double sampleRate, double from, double to)
{
    const int w = (int)std::lround (0.005 * sampleRate);
    const int a = (int)std::lround (from * sampleRate);
    const int b = std::min (out.getNumSamples(), (int)std::lround (to * sampleRate));
    double loudest = 0.0;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
    {
        const auto band = highBand (out.getReadPointer (ch), out.getNumSamples(), sampleRate);
        double sum = 0.0;
        for (int i = a; i < b; ++i)
        {
            sum += band[(std::size_t)i] * band[(std::size_t)i];
            if (i - w >= a)
                sum -= band[(std::size_t) (i - w)] * band[(std::size_t) (i - w)];
            if (i - a + 1 >= w)
                loudest = std::max (loudest, sum / w);
        }
    }
    return 10.0 * std::log10 (loudest + 1e-30);
}
} // namespace

// Size and Style move every comb delay together (each comb's delay is its factor x size x the comb delay
// factor), so a second knob moved while the first still settles must be as clean as one move alone, at
// any spacing and in either order. On a -6 dBFS 440 Hz tone, over the 1.5 s after the first move: the
// largest 5 ms RMS above 5 kHz stays at or under -70 dBFS and the largest second difference within 10x of
// the larger of the two held settings'.
TEST (Automation, SizeAndStyleMovedOneAfterTheOtherAreAsCleanAsOneMove)
{
    struct Pair
    {
        const char* label;
        Move size, style;
    };
    const Pair pairs[] = {{"small", {"Size", "50", "60"}, {"Style", "0", "10"}},
                          {"large", {"Size", "90", "20"}, {"Style", "30", "-30"}},
                          {"largest", {"Size", "100", "0"}, {"Style", "-50", "50"}}};
    const int gapsMs[] = {0, 10, 30, 60, 150};
    const std::pair<double, int> formats[] = {{44100.0, 512}, {48000.0, 512}};
    constexpr double firstMove = 2.0, measured = 1.5, length = firstMove + measured + 0.1;
    ScratchFolder scratch;
    std::ostringstream figures;
    for (const auto& [sampleRate, blockSize] : formats)
    {
        const ToneRenders tones (scratch, sampleRate, blockSize, length);
        const auto& tag = tones.tag;
        const auto set = [] (const Move& m, const char* value) {
            return juce::StringArray{"--set", juce::String (m.name) + "=" + value};
        };
        const auto moveAt = [] (const Move& m, double seconds)
        {
            return juce::StringArray{"--automate",
                                     juce::String (m.name) + "=" + m.to + "@" + juce::String (seconds, 6)};
        };
        for (const auto& p : pairs)
        {
            juce::StringArray from = set (p.size, p.size.from);
            from.addArray (set (p.style, p.style.from));
            juce::StringArray to = set (p.size, p.size.to);
            to.addArray (set (p.style, p.style.to));
            const auto heldFrom = tones.render (from), heldTo = tones.render (to);
            const double heldRoughness =
                std::max (roughness (heldFrom, firstMove, firstMove + measured, sampleRate),
                          roughness (heldTo, firstMove, firstMove + measured, sampleRate));
            const double heldHigh =
                std::max (highBandDb (heldFrom, sampleRate, firstMove, firstMove + measured),
                          highBandDb (heldTo, sampleRate, firstMove, firstMove + measured));
            // Each knob alone first, as the measure of one move, then both at every spacing in either order.
            struct Moves
            {
                const Move* first;
                const Move* second; // none: the first moves alone
                int gapMs;
            };
            std::vector<Moves> rows{{&p.size, nullptr, 0}, {&p.style, nullptr, 0}};
            for (const bool sizeFirst : {true, false})
                for (const int gap : gapsMs)
                    rows.push_back ({sizeFirst ? &p.size : &p.style, sizeFirst ? &p.style : &p.size, gap});
            for (const auto& r : rows)
            {
                std::ostringstream row;
                row << tag << " " << p.label << ": " << r.first->name << " " << r.first->from << "->"
                    << r.first->to;
                if (r.second != nullptr)
                    row << ", then " << r.second->name << " " << r.second->from << "->" << r.second->to << " "
                        << r.gapMs << " ms later";
                else
                    row << " alone";
                SCOPED_TRACE (row.str());
                juce::StringArray settings = from;
                settings.addArray (moveAt (*r.first, firstMove));
                if (r.second != nullptr)
                    settings.addArray (moveAt (*r.second, firstMove + r.gapMs * 0.001));
                const auto out = tones.render (settings);
                const double high = highBandDb (out, sampleRate, firstMove, firstMove + measured);
                const double ratio = roughness (out, firstMove, firstMove + measured, sampleRate) /
                                     std::max (heldRoughness, 1e-9);
                figures << std::left << std::setw (62) << row.str() << std::right << std::fixed
                        << std::setprecision (1) << std::setw (7) << high << " dBFS (held " << heldHigh
                        << ")  " << std::setprecision (2) << std::setw (7) << ratio << "x\n";
                EXPECT_LE (high, -70.0);
                EXPECT_LE (ratio, 10.0);
            }
        }
    }
    std::cout << figures.str();
}

// A malformed automation step is refused with one clear line before anything renders.
TEST (Automation, TheTestHostRefusesMalformedSteps)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav");
    writeWav (in, juce::AudioBuffer<float> (2, 4800), rate);
    struct Case
    {
        const char* step;
        const char* message;
    };
    const Case cases[] = {
        {"Volume=3", "NAME=VALUE@SECONDS"},         // no time
        {"Volume=3@", "NAME=VALUE@SECONDS"},        // empty time
        {"Volume=3@-1", "NAME=VALUE@SECONDS"},      // negative time
        {"Volume=3@soon", "NAME=VALUE@SECONDS"},    // not a number
        {"Loudness=3@0.5", "unknown parameter"},    // no such parameter
        {"Volume=@nan@0.5", "not a value for"},     // no value
    };
    for (const auto& c : cases)
    {
        const auto out = scratch.file ("out.wav");
        const auto run = runTestHost ({"render", bundlePath(), "--in", in.getFullPathName(), "--out",
                                       out.getFullPathName(), "--automate", c.step});
        EXPECT_EQ (run.exitCode, 1) << c.step;
        EXPECT_TRUE (run.output.contains (c.message)) << c.step << ": " << run.output;
        EXPECT_FALSE (out.existsAsFile()) << c.step;
    }
}
