#include "EditorSession.h"

#include "../../tests/platform/webview/RootWindowCapture.h"
#include "DesktopAtoms.h"

#include <cstdlib>
#include <iostream>

namespace testhost
{
namespace
{
// The plug-in's debug log rows: category cell, then message cell.
struct LogRow
{
    juce::String category, message;
};

juce::String unescape (juce::String text)
{
    return text.replace ("&lt;", "<")
        .replace ("&gt;", ">")
        .replace ("&quot;", "\"")
        .replace ("&#39;", "'")
        .replace ("&amp;", "&");
}

std::vector<LogRow> readRows (const juce::File& log)
{
    std::vector<LogRow> rows;
    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    for (const auto& line : lines)
    {
        const auto afterTitle = line.fromFirstOccurrenceOf ("title='", false, false);
        if (afterTitle.isEmpty())
            continue;
        const auto category = afterTitle.upToFirstOccurrenceOf ("'", false, false);
        const auto messageCell = afterTitle.fromFirstOccurrenceOf ("</div><div style='", false, false)
                                     .fromFirstOccurrenceOf ("'>", false, false);
        rows.push_back (
            {unescape (category), unescape (messageCell.upToLastOccurrenceOf ("</div>", false, false)
                                                .upToLastOccurrenceOf ("</div>", false, false))});
    }
    return rows;
}

class EditorWindow : public juce::DocumentWindow
{
public:
    explicit EditorWindow (juce::AudioProcessorEditor& editor)
        : juce::DocumentWindow ("Tarnwell Reverb", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setContentNonOwned (&editor, true);
        setTopLeftPosition (0, 0);
        setVisible (true);
    }
};

void saveScreenshot (const juce::File& file)
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    if (!captureRootWindow (width, height, rgb))
        throw Failure ("no display to take a screenshot of");
    juce::Image image (juce::Image::RGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto* p = &rgb[((size_t)y * (size_t)width + (size_t)x) * 3];
            image.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2]));
        }
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, out))
        throw Failure ("cannot write the screenshot: " + file.getFullPathName().toStdString());
    std::cout << "SCREENSHOT " << file.getFullPathName() << std::endl;
}

// Waits until the n-th editor (from 1) has laid its page out, which it does when the page asks for the
// plug-in state; prints the page's errors logged meanwhile. True when it loaded in time.
bool waitForPage (const juce::File& log, int opening, int timeoutMs, size_t& rowsShown)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    bool loaded = false;
    while (!loaded)
    {
        HostedPlugin::pumpMessages (100);
        const auto rows = readRows (log);
        int editorsSeen = 0;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& row = rows[i];
            if (row.message == "Initialised interface")
                ++editorsSeen;
            else if (editorsSeen == opening && row.message.startsWith ("Resized interface: "))
                loaded = true;
            if (i >= rowsShown)
            {
                if (row.category == "console")
                    std::cout << "CONSOLE " << row.message << std::endl;
                else if (row.message.startsWith ("Failed to load resource "))
                    std::cout << "MISSING " << row.message.fromFirstOccurrenceOf ("resource ", false, false)
                              << std::endl;
            }
        }
        rowsShown = rows.size();
        if (juce::Time::getMillisecondCounter() > end)
            break;
    }
    return loaded;
}
} // namespace

juce::File prepareDataFolder (const juce::File& scratch)
{
    if (!createWindowManagerAtoms())
        throw Failure ("no X display to open the editor on");
    if (!scratch.createDirectory())
        throw Failure ("cannot make a scratch folder: " + scratch.getFullPathName().toStdString());
    // The plug-in's data folder lies in the user's configuration folder, which JUCE finds from HOME.
    setenv ("HOME", scratch.getFullPathName().toRawUTF8(), 1);
    const auto log = scratch.getChildFile (".config/Verrin/com.verrin.tarnwellreverb/log.html");
    if (!log.create())
        throw Failure ("cannot make the plug-in's debug log");
    return log;
}

int runEditor (HostedPlugin& host, const EditorOptions& options, const juce::File& logFile)
{
    auto& plugin = host.instance();
    if (!plugin.hasEditor())
        throw Failure ("the plug-in has no editor");
    size_t rowsShown = 0;
    bool allLoaded = true;
    for (int opening = 1; opening <= options.openings; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        if (editor == nullptr)
            throw Failure ("the plug-in made no editor");
        {
            EditorWindow window (*editor);
            std::cout << "EDITOR " << editor->getWidth() << "x" << editor->getHeight() << std::endl;
            const bool loaded = waitForPage (logFile, opening, options.timeoutMs, rowsShown);
            std::cout << (loaded ? "LOADED" : "NOT LOADED") << std::endl;
            allLoaded = allLoaded && loaded;
            if (loaded && opening == options.openings && options.screenshot != juce::File())
            {
                HostedPlugin::pumpMessages (1000); // let the page paint
                saveScreenshot (options.screenshot);
            }
            window.clearContentComponent();
        }
        editor.reset();
        HostedPlugin::pumpMessages (200);
    }
    return allLoaded ? 0 : 1;
}

} // namespace testhost
