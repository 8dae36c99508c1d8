#pragma once

#include "EditorCheck.h"

// Every kind of editor check, each made by its own file under checks/ (which says at its top what it does
// and prints). A new kind is a file there, its line in EditorChecks.cpp's list and in CMakeLists.txt.
namespace testhost
{

std::unique_ptr<EditorCheck> makePlayCheck();
std::unique_ptr<EditorCheck> makeZombieCheck();
std::unique_ptr<EditorCheck> makeUnseenCheck();
std::unique_ptr<EditorCheck> makeInspectCheck();
std::unique_ptr<EditorCheck> makeStuckWebViewCheck();
std::unique_ptr<EditorCheck> makeKilledWebViewCheck();
std::unique_ptr<EditorCheck> makeOpeningCheck();
std::unique_ptr<EditorCheck> makeGripCheck();
std::unique_ptr<EditorCheck> makeKeyboardCheck();
std::unique_ptr<EditorCheck> makeOffScreenCheck();
std::unique_ptr<EditorCheck> makeHoldCheck();

// One of each, in the order the session runs them at every step.
std::vector<std::unique_ptr<EditorCheck>> makeEditorChecks();

} // namespace testhost
