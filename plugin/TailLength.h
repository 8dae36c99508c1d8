#pragma once

// The tail the plug-in reports to hosts: how long its output keeps sounding after the input stops, so that
// a host renders the whole reverb at the end of a region or an export. The figures come from a table of
// impulse renders through the whole plug-in (plugin/TailTable.inc, written by tools/tailtable), looked up
// at the settings that move the decay. Pure functions; any thread.

namespace ZK
{

// The host-parameter values that move the decay, in the parameters' own units.
struct TailSettings
{
    double decayPercent = 50.0; // Decay
    double sizePercent = 50.0;  // Size
    double style = 0.0;         // Style
    double highcutHz = 20000.0; // High cut: the tail keeps its low end, the peak loses its top
    double mod = 1.0;           // Mod (0 off, 1 on): without modulation the slowest modes ring longer
    double predelayMs = 0.0;    // Predelay: moves the whole response later
};

// Seconds from an impulse until the output stays 90 dB below its peak, interpolated in the table (not
// rounded, no margin). The table's axes bound the settings.
double tableTailSeconds (const TailSettings& settings) noexcept;

// What a host is told: the table's figure with a margin for the random modulation and the cells'
// interpolation, plus the predelay, rounded up to whole seconds.
double reportedTailSeconds (const TailSettings& settings) noexcept;

} // namespace ZK
