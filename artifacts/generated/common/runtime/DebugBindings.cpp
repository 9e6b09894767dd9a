// Internal calls of QorvaEngine.DebugLogHandler: script messages into the engine's log.

#include "BindingRegistration.h"
#include "BindingSupport.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Threads/Thread.h"
#include "Mono/ScriptingStrings.h"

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

void DebugLogHandler_Internal_Log(int type, MonoString* message, MonoObject* context)
{
    ICallString text;
    text.SetStr(message);
    DebugStringToFile(text.AsUTF8().c_str(), 0, kDebugBindingFile, kDebugBindingLine,
                      ModeForLogType(type) | kScriptingLogMode, ContextInstanceID(context));
}

void DebugLogHandler_Internal_LogException(MonoObject* exception, MonoObject* context)
{
    Scripting::LogManagedException(exception, ContextInstanceID(context), nullptr);
}

const char* const kDebugNames[] = {
    "QorvaEngine.DebugLogHandler::Internal_Log",
    "QorvaEngine.DebugLogHandler::Internal_LogException",
    nullptr,
};
const void* const kDebugFunctions[] = {
    reinterpret_cast<const void*>(&DebugLogHandler_Internal_Log),
    reinterpret_cast<const void*>(&DebugLogHandler_Internal_LogException),
};
}  // namespace

void InstallDebugBindings() { InstallCoreBindingGroup("DebugLogHandler, Debug", kDebugNames, kDebugFunctions); }
