// Internal calls of QorvaEngine.DebugLogHandler and QorvaEngine.Debug: script messages into the
// engine's log, and the debug switches of the build.

#include "BindingSupport.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/BuildSettings.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "PlayerBindingServices.h"

namespace
{
// Log entries written for scripts name this file, at a fixed line.
const char* const kDebugBindingFile = "artifacts/generated/common/runtime/DebugBindings.cpp";
const int kDebugBindingLine = 42;
const int kScriptingLogMode = 16384;

int ModeForLogType(int type)
{
    switch (type)
    {
        case 0: return 256;      // error
        case 2: return 512;      // warning
        case 3: return 1024;     // log
        case 4: return 131072;   // exception
        default: return 2097152; // assert
    }
}

// The context's instance id, read only on the main thread and only for a live object.
int ContextInstanceID(MonoObject* context)
{
    if (!Thread::CurrentThreadIsMainThread())
        return 0;
    Object* native = NativeObjectOf(context);
    return native != nullptr ? native->GetInstanceID() : 0;
}

// The developer console belongs to the immediate-mode GUI module; this player has no console
// operations behind it, so the switch reads false and the calls change nothing.
bool gConsoleMissingLogged = false;
void NoteDeveloperConsoleMissing()
{
    if (gConsoleMissingLogged || GetIIMGUI() != nullptr)
        return;
    gConsoleMissingLogged = true;
    printf_console("Debug: the developer console needs the immediate-mode GUI module, which this player does not have\n");
}
}  // namespace

extern "C" {
void DebugLogHandler_Internal_Log(int32_t type, MonoString* message, MonoObject* context)
{
    DebugStringToFile(Utf8Of(message).c_str(), 0, kDebugBindingFile, kDebugBindingLine,
                      ModeForLogType(type) | kScriptingLogMode, ContextInstanceID(context));
}

void DebugLogHandler_Internal_LogException(MonoObject* exception, MonoObject* context)
{
    Scripting::LogManagedException(exception, ContextInstanceID(context), nullptr);
}

void Debug_ClearDeveloperConsole() { NoteDeveloperConsoleMissing(); }
uint8_t Debug_get_developerConsoleVisible() { return 0; }
void Debug_set_developerConsoleVisible(uint8_t) { NoteDeveloperConsoleMissing(); }

uint8_t Debug_get_isDebugBuild()
{
    BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr && settings->isDebugBuild ? 1 : 0;
}

// The log file in force, in the user's viewer.
void Debug_OpenConsoleFile() { OpenConsoleFile(); }
}
