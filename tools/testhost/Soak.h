#pragma once

#include <juce_core/juce_core.h>

namespace testhost
{
// The soak command (arguments from the command word on); message thread. Returns the exit status,
// throws Failure for a bad command line or a failed run.
int soak (const juce::StringArray& args);
} // namespace testhost
