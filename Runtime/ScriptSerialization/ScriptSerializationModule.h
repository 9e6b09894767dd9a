#pragma once
// Start-up of the script serialization: registers the routine tables of the built-in back ends,
// installs the script-field entries MonoBehaviour's transfer calls and the release of command
// caches. Runs from the start-up table in the player; processes that link the library statically
// (tests, tools) call it themselves. Calling it again does nothing.
void InitializeScriptSerialization();
void CleanupScriptSerialization();
