#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>

// JUCE-side tests need the message manager (async updates, timers) on the test's own thread.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // The test clients (cpp-httplib's) write without MSG_NOSIGNAL: a server that closes a connection
    // early would otherwise end the test program. The bridge's own test of SIGPIPE restores the default.
    std::signal (SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
