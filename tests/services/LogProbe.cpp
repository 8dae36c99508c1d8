// Runs one case of the debug log in a fresh process (the log switch is latched at load).
// The data folder comes from TWV_TEST_DATA_FOLDER. Prints "enabled" or "disabled".
#include "services/Backend.h"
#include "services/DataFolder.h"
#include "services/DebugLog.h"

#include <iostream>

namespace
{
struct SilentFrontend : ZK::Frontend
{
    void setVersionCheckResult (const juce::String&) override {}
};

void writeRows()
{
    ZK::writeLogLine ("Registered editor", ZK::LogLevel::UI, "Track 1");
    ZK::writeLogLine ("<img src=x onerror=alert(1)> & \"q\"", ZK::LogLevel::UI, "<script>alert(1)</script>");
    juce::AudioBuffer<float> buffer (4, 512);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    ZK::dumpAudioBuffer (buffer);
}
} // namespace

int main (int argc, char** argv)
{
    const std::string step = argc > 1 ? argv[1] : "";
    if (step == "write")
        writeRows();
    else if (step == "create-then-write")
    {
        ZK::logFilePath().create();
        writeRows();
    }
    else if (step == "restart")
    {
        SilentFrontend frontend;
        ZK::Backend backend (frontend, ZK::ServiceSettings{});
    }
    else
        return 2;
    std::cout << (ZK::isLogEnabled() ? "enabled" : "disabled") << std::endl;
    return 0;
}
