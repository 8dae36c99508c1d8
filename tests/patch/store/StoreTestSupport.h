#pragma once

// Stand-ins for what the list stores write into and are driven by: an engine clock, a re-timed patcher
// that logs the order of re-timings, and a list inlet that records what arrives.

#include "patch/QuietEngine.h"
#include "patch/store/StoreChild.h"

#include <string>
#include <vector>

namespace RNBO::test
{

using FakeEngine = QuietEngine;

// Shared log of events ("name@time"), so tests can check the order of re-timings and writes.
using EventLog = std::vector<std::string>;

inline std::string stamp (const std::string& name, double time)
{
    return name + "@" + std::to_string (static_cast<int> (time));
}

class FakeTimed : public TimedPatcher
{
public:
    FakeTimed (std::string patcherName, EventLog& sharedLog, MillisecondTime start = 0.0)
        : name (std::move (patcherName)), log (sharedLog), time (start)
    {
    }
    MillisecondTime getCurrentTime() const override { return time; }
    void syncTime (MillisecondTime t) override
    {
        time = t;
        log.push_back (stamp ("sync " + name, t));
    }

    std::string name;
    EventLog& log;
    MillisecondTime time;
};

class RecordingReceiver : public ListReceiver
{
public:
    RecordingReceiver() = default;
    RecordingReceiver (std::string receiverName, EventLog* sharedLog)
        : name (std::move (receiverName)), log (sharedLog)
    {
    }

    void receiveList (const list& values) override
    {
        received.emplace_back (values.begin(), values.end());
        if (log != nullptr)
            log->push_back ("list " + name);
    }

    std::vector<std::vector<double>> received;
    std::string name;
    EventLog* log = nullptr;
};

inline std::vector<double> values (const list& l)
{
    return {l.begin(), l.end()};
}

} // namespace RNBO::test
