/*
 * Launches the test host executable with the given arguments and captures its combined stdout and
 * stderr and its exit code. Picks the JSON document out of that output. Provides a temporary
 * folder that is deleted with its object, plus writing and reading of 32-bit WAV files.
 */
#include "TestHostRunner.h"

#include "tools/support/UniqueFolder.h"

#include <gtest/gtest.h>

juce::String bundlePath()
{
    return TWV_BUNDLE_PATH;
}

juce::var HostRun::json() const
{
    // Prepending a newline lets a document at the very start match "\n{", so only a brace that
    // opens a line can start the document.
    const auto text = "\n" + output;
    const auto start = text.indexOf ("\n{");
    const auto end = text.lastIndexOfChar ('}');
    // If no line opens with a brace, or no closing brace follows it, the result is an empty var.
    if (start < 0 || end < start)
        return {};
    return juce::JSON::parse (text.substring (start + 1, end + 1));
}

HostRun runTestHost (const juce::StringArray& arguments, int timeoutMs)
{
    juce::StringArray command{TWV_TESTHOST_PATH};
    command.addArray (arguments);
    juce::ChildProcess process;
    HostRun run;
    // If the host cannot start, exitCode stays -1 and output stays empty.
    if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = process.readAllProcessOutput();
    // If the process has not finished within timeoutMs, exitCode keeps its -1.
    if (process.waitForProcessToFinish (timeoutMs))
        run.exitCode = (int)process.getExitCode();
    return run;
}

ScratchFolder::ScratchFolder() : folder (makeUniqueTempFolder ("twv-integration"))
{
    EXPECT_TRUE (folder.isDirectory()) << "no scratch folder could be made";
}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream != nullptr
            ? wav.createWriterFor (stream.release(), rate, (unsigned)audio.getNumChannels(), 32, {}, 0)
            : nullptr);
    if (writer == nullptr)
    {
        ADD_FAILURE() << "cannot write " << file.getFullPathName();
        return;
    }
    // The WAV file is complete only once the writer is destroyed at the end of this function.
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;
    if (reader == nullptr)
        return audio;
    // The buffer is sized to the whole file, and the two trailing trues read both the left and
    // right channels.
    audio.setSize ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}
