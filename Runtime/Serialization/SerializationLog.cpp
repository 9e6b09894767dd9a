/*
 * Passes each message to the registered observer, if there is one, and then to the engine log.
 */
#include "Serialization/SerializationLog.h"

#include "Foundation/Log/Log.h"

#include <atomic>

namespace
{
std::atomic<SerializationLogObserver> gObserver{NULL};
std::atomic<void*> gObserverData{NULL};
}

void SetSerializationLogObserver(SerializationLogObserver observer, void* userData)
{
    // Stored before the observer, so a thread that sees the new observer also finds its data.
    gObserverData = userData;
    gObserver = observer;
}

void SerializationLog(const char* message, int line, int mode, int instanceID)
{
    if (SerializationLogObserver observer = gObserver.load())
        observer(message, mode, gObserverData.load());
    DebugStringToFile(message, 0, "", line, mode, instanceID, 0, NULL);
}
