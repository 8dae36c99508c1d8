/*
 * Prints through a fixed "%s\n" format, so percent signs in the text print literally.
 */
#include "patch/PatchSupport.h"

#include <cstdio>

namespace RNBO
{

void consolePrint (const char* text)
{
    std::printf ("%s\n", text != nullptr ? text : "");
}

} // namespace RNBO
