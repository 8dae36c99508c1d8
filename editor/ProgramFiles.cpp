/*
 * Maps program ids from the page to ".zkp" files under the programs folder and turns each page
 * request into a reply: the program list, the loaded values, or boolean false. Every path built
 * from a page name goes through the same checks: the name's segments first, then whether the file
 * lies in the folder. User ids are "User/" plus the path without extension, while factory programs
 * come from the processor by index. A load or an export sets the processor's program values, and
 * writes go through replaceFileWithText so a failed write leaves the old file.
 */
#include "editor/ProgramFiles.h"

#include "platform/JsonText.h"

namespace ZK
{
namespace
{
constexpr const char* userPrefix = "User/";
constexpr const char* extension = ".zkp";

// The page reads a boolean false as a failed operation.
juce::var failed()
{
    return false;
}
} // namespace

ProgramFiles::ProgramFiles (RNBOAudioProcessor& p, juce::File programsFolder)
    : processor (p), folder (std::move (programsFolder))
{
}

bool ProgramFiles::isSafeRelativeName (const juce::String& name)
{
    if (name.isEmpty() || name.containsChar ('\\'))
        return false;
    // Control characters are those below 0x20 and DEL (0x7f).
    for (auto c : name)
        if (c < 0x20 || c == 0x7f)
            return false;
    // Splitting on "/" keeps empty tokens, so a doubled slash is refused as well: "a//b" and
    // "a/../b" both fail.
    for (const auto& segment : juce::StringArray::fromTokens (name, "/", ""))
        if (segment.isEmpty() || segment == "." || segment == "..")
            return false;
    return true;
}

std::optional<juce::File> ProgramFiles::fileForName (const juce::String& relativeName) const
{
    // A default-constructed folder refuses every name, so no path is built from it.
    if (folder == juce::File() || !isSafeRelativeName (relativeName))
        return std::nullopt;
    // The extension is added here, so "Pads/Warm" becomes the folder's Pads/Warm.zkp.
    const auto file = folder.getChildFile (relativeName + extension);
    // A second guard: the joined file must still lie under the folder.
    if (!file.isAChildOf (folder))
        return std::nullopt;
    return file;
}

juce::String ProgramFiles::programIdToName (const juce::String& id)
{
    // Only an exact leading "User/" is dropped: "User/Warm" gives "Warm", while "user/Warm" stays
    // as it is.
    return id.startsWith (userPrefix) ? id.substring (juce::String (userPrefix).length()) : id;
}

std::optional<juce::File> ProgramFiles::userProgramFile (const juce::String& id) const
{
    // The first five characters, the length of "User/", are dropped without being compared; reveal
    // and remove check the prefix before calling this.
    return fileForName (id.substring (juce::String (userPrefix).length()));
}

juce::var ProgramFiles::list() const
{
    juce::Array<juce::var> factory;
    // At least one factory entry: with no presets the list still holds getProgramName (0).
    const int count = std::max (processor.getNumPresets(), 1);
    for (int i = 0; i < count; ++i)
        factory.add (processor.getProgramName (i));

    juce::StringArray ids;
    if (folder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.zkp", juce::File::findFiles))
        {
            const auto relative = entry.getFile().getRelativePathFrom (folder);
            // Dropping four characters removes ".zkp", and backslashes become "/", so
            // "Pads\Warm.zkp" gives the id "User/Pads/Warm".
            ids.add (userPrefix + relative.dropLastCharacters (4).replaceCharacter ('\\', '/'));
        }
    // Code-value order: upper case before lower case.
    std::sort (ids.begin(), ids.end(),
               [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });
    juce::Array<juce::var> user;
    for (const auto& id : ids)
        user.add (id);

    auto category = [] (juce::Array<juce::var> items, const char* name)
    {
        auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
        object->setProperty ("items", items);
        object->setProperty ("name", name);
        return juce::var (object.get());
    };
    auto result = juce::DynamicObject::Ptr (new juce::DynamicObject());
    result->setProperty ("categories",
                         juce::Array<juce::var>{category (factory, "factory"), category (user, "user")});
    result->setProperty ("current", processor.getProgramVar());
    return result.get();
}

juce::var ProgramFiles::load (int type, int index, const juce::String& id)
{
    if (type == static_cast<int> (ProgramType::factory))
    {
        // At once: the reply carries the program's values, which the page compares edits against.
        processor.setCurrentProgramNow (index);
        // Type, index and name make the current-program record; the values taken next are the ones
        // returned to the page.
        auto& data = processor.pluginData;
        data.programType = type;
        data.programIndex = index;
        data.programName = processor.getProgramName (index);
        processor.setProgramValues (processor.getProgramValues (false));
        return data.programValues;
    }
    // Any type other than factory or user fails without changing anything.
    if (type != static_cast<int> (ProgramType::user))
        return failed();

    const auto file = userProgramFile (id);
    if (!file || !file->existsAsFile())
        return failed();
    // Text that is not a JSON object is not a program: it changes nothing. The file may come from
    // anywhere (an import), so it goes through the bounded parser.
    juce::String error;
    const auto values = parseJsonText (file->loadFileAsString().toStdString(), error);
    if (!values || values->getDynamicObject() == nullptr || !processor.loadProgramState (*values))
        return failed();
    auto& data = processor.pluginData;
    data.programType = type;
    // A user program has no factory index, so -1, and its name is the full id with "User/".
    data.programIndex = -1;
    data.programName = id;
    processor.setProgramValues (processor.getProgramValues (true));
    return data.programValues;
}

void ProgramFiles::reveal (const juce::String& id)
{
    // Ids without the user prefix are ignored and nothing is reported back.
    if (!id.startsWith (userPrefix))
        return;
    if (const auto file = userProgramFile (id); file && file->existsAsFile())
        file->revealToUser();
}

juce::var ProgramFiles::remove (const juce::String& id)
{
    if (!id.startsWith (userPrefix))
        return failed();
    const auto file = userProgramFile (id);
    if (!file || !file->existsAsFile())
        return failed();
    file->deleteFile();
    // The reply is the list read again after the deletion.
    return list();
}

bool replaceFileWithText (const juce::File& file, const juce::String& text, const char* lineEndings)
{
    // Missing parent folders are made first; an existing folder counts as success.
    if (!file.getParentDirectory().createDirectory())
        return false;
    // The temporary is a hidden sibling of the target; if it is never moved over the target, it
    // goes when `temporary` leaves scope.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    if (!temporary.getFile().replaceWithText (text, false, false, lineEndings))
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}

bool ProgramFiles::writeProgramFile (const juce::File& file)
{
    // The processor's current values; anything other than an object writes nothing and fails.
    const auto held = processor.getProgramValues (true);
    if (!held.isObject())
        return false;
    // In the host's parameter order and at the host's float precision (a value typed as 29 is written
    // 29.0), as the file has always been written.
    auto values = juce::DynamicObject::Ptr (new juce::DynamicObject());
    // Only host parameters whose names the held values contain are written, so held entries with
    // no host parameter are left out.
    for (auto* parameter : processor.getParameters())
        if (const auto name = parameter->getName (1024); held.hasProperty (name))
            values->setProperty (name, static_cast<double> (static_cast<float> (held[name.toRawUTF8()])));
    if (!replaceFileWithText (file, juce::JSON::toString (juce::var (values.get()), false, 15)))
        return false;
    // The held values become the program values only once the file is written; a failed write
    // leaves them as they were.
    processor.setProgramValues (held);
    return true;
}

juce::var ProgramFiles::exportProgram (const juce::String& nameOrId)
{
    // A bare name or a full id: "User/Pads/Warm" and "Pads/Warm" both write the folder's
    // Pads/Warm.zkp.
    const auto file = fileForName (programIdToName (nameOrId));
    if (!file || !writeProgramFile (*file))
        return failed();
    return list();
}

juce::var ProgramFiles::duplicate (const juce::String& sourceId, const juce::String& newNameOrId)
{
    const auto source = fileForName (programIdToName (sourceId));
    const auto target = fileForName (programIdToName (newNameOrId));
    if (!source || !target)
        return failed();
    // Duplicating a program onto its own file copies nothing and still answers with the list.
    if (*source == *target)
        return list();
    // The target's parent folders are made before the copy, so a new subfolder in the name works.
    if (!source->existsAsFile() || !target->getParentDirectory().createDirectory() ||
        !source->copyFileTo (*target))
        return failed();
    return list();
}

juce::var ProgramFiles::importPrograms (const juce::var& items)
{
    if (!items.isArray() || folder == juce::File())
        return failed();
    // A missing folder would make every write fail.
    if (!folder.createDirectory())
        return failed();
    // A refused or failed item is skipped, not the whole import.
    bool anyWritten = false;
    for (const auto& item : *items.getArray())
    {
        if (!item.isObject())
            continue;
        // Dropped files land in the folder itself, as program files only.
        const auto name = item["name"].toString();
        // Here the name keeps its ".zkp" and has no "/": "Warm.zkp" is written, while
        // "Pads/Warm.zkp" and "Warm.json" are skipped.
        if (!name.endsWith (extension) || name.containsChar ('/') || !isSafeRelativeName (name))
            continue;
        const auto file = folder.getChildFile (name);
        if (!file.isAChildOf (folder))
            continue;
        // The call comes before `||`, so every later item is still written after the first
        // success.
        anyWritten = replaceFileWithText (file, item["json"].toString()) || anyWritten;
    }
    // False only when no item was written; a partial import answers with the list.
    return anyWritten ? list() : failed();
}

} // namespace ZK
