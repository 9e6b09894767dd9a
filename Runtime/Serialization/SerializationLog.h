#pragma once
// One entry point for the subsystem's log messages, so every message carries the same
// (empty) file argument, the given mode and the object it is about.

#include "Foundation/Strings/QorvaString.h"

enum
{
    kSerializationLogError = 1,
    kSerializationLogWarning = 512,
    kSerializationLogCorruption = 0x8011
};

void SerializationLog(const char* message, int line, int mode = kSerializationLogError, int instanceID = 0);
inline void SerializationLog(const QorvaStr& message, int line, int mode = kSerializationLogError, int instanceID = 0)
{
    SerializationLog(message.c_str(), line, mode, instanceID);
}

// An observer that sees every message of this subsystem before it goes to the log (tests and
// tools count and inspect them). Null removes it.
typedef void (*SerializationLogObserver)(const char* message, int mode, void* userData);
void SetSerializationLogObserver(SerializationLogObserver observer, void* userData);
