/*
 * Checks and decodes a host state block's text: decodeStateText turns the raw bytes into a string,
 * and isNumber and isProgramRecord vet its members.
 */
#include "plugin/StateBlockText.h"

namespace ZK
{

bool isNumber (const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble();
}

bool isProgramRecord (const juce::var& program)
{
    auto* object = program.getDynamicObject();
    if (object == nullptr)
        return false;
    // A key that is absent passes, and a present key must pass its check, so an empty object still
    // counts as a program record.
    auto fits = [object] (const char* key, auto&& check)
    { return !object->hasProperty (key) || check (object->getProperty (key)); };
    // The values member may be an object, void or false; true or a number fails.
    return fits ("type", isNumber) && fits ("index", isNumber) &&
           fits ("name", [] (const juce::var& v) { return v.isString(); }) &&
           fits ("values", [] (const juce::var& v)
                 { return v.isObject() || v.isVoid() || (v.isBool() && !static_cast<bool> (v)); });
}

juce::String decodeStateText (const void* data, int size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    const bool utf16 =
        size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));
    if (utf16)
        return juce::String::createStringFromData (data, size);
    auto length = static_cast<size_t> (size);
    // Every trailing zero byte is dropped, so a block of only zeros decodes to an empty string.
    while (length > 0 && bytes[length - 1] == 0)
        --length; // the terminating NUL
    if (!juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data), static_cast<int> (length)))
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (data), static_cast<int> (length));
}

} // namespace ZK
