#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE-side tests need the message manager (async updates, timers) on the test's own thread.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
