#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"

#include <new>

void ReportCallbackRegistrationFailed()
{
    DebugStringToFile("Callback registration failed. Increase kMaxCallback.", 0, "", __LINE__, 17);
}

GlobalCallbacks& GlobalCallbacks::Get()
{
    // Built on first use (static initialisers may register) and never destroyed (static destructors
    // may still announce).
    alignas(GlobalCallbacks) static unsigned char storage[sizeof(GlobalCallbacks)];
    static GlobalCallbacks* instance = new (storage) GlobalCallbacks();
    return *instance;
}

namespace
{
    // Every log entry is announced to the log-message listeners.
    void InvokeLogMessageCallbacks(const QorvaStr& message, const QorvaStr& stackTrace, int logType, bool isMainThread)
    {
        GlobalCallbacks::Get().logMessageCallbacks.Invoke(message, stackTrace, logType, isMainThread);
    }

    // The instance exists before main, connected to the log.
    struct ConnectGlobalCallbacks
    {
        ConnectGlobalCallbacks()
        {
            GlobalCallbacks::Get();
            SetLogMessageListener(&InvokeLogMessageCallbacks);
        }
    } gConnectGlobalCallbacks;
}
