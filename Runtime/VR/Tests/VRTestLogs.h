#pragma once
// What the VR tests read of their fake runtimes' call logs and of the engine's log.
#include "Foundation/Tests/LogEntryRecorder.h"
#include "VR/Tests/VRTestFiles.h"

#include <string>

namespace vrtestlogs
{
inline int CountContaining(LogEntryRecorder& log, const std::string& text)
{
    int n = 0;
    for (const auto& entry : log.Entries())
        n += entry.first.find(text) != std::string::npos ? 1 : 0;
    return n;
}
}  // namespace vrtestlogs
