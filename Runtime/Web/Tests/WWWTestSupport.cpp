/*
 * Gives the legacy download tests their shared groundwork: a one-time start of the object model, a
 * recorder for log entries and a whole-file reader. Log entries reach the recorder through a plain
 * function, so the buffer it fills and the listener it displaced are kept at file scope, with a
 * mutex guarding the buffer pointer and its contents.
 */
#include "GameManagers/Tests/ObjectModelStartUp.h"
#include "Web/Tests/WWWTestSupport.h"

#include "AssetBundles/AssetBundle.h"
#include "Foundation/Log/Log.h"
#include "GameManagers/GameManagerClasses.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <fstream>
#include <iterator>
#include <mutex>

namespace
{
std::mutex gEntriesLock;
std::vector<std::string>* gEntries = nullptr;
LogMessageListener gPreviousListener = nullptr;

void Capture(const QorvaStr& message, const QorvaStr&, int, bool)
{
    std::lock_guard<std::mutex> lock(gEntriesLock);
    if (gEntries != nullptr)
        gEntries->push_back(message.c_str());
}
} // namespace

void SetUpWWWObjectSystem()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    StartObjectModel({.classes = {RegisterAssetBundleClasses}});
}

LogCapture::LogCapture()
{
    // The vector outlives each capture, so it is emptied here and nothing carries over from an
    // earlier one.
    static std::vector<std::string> entries;
    std::lock_guard<std::mutex> lock(gEntriesLock);
    entries.clear();
    gEntries = &entries;
    gPreviousListener = SetLogMessageListener(Capture);
}

LogCapture::~LogCapture()
{
    // The slot goes back to whoever held it (the global callbacks), so later tests in the process
    // still reach their log listeners.
    SetLogMessageListener(gPreviousListener);
    // A Capture call already under way may get the lock after this; it then finds null and drops
    // its entry.
    std::lock_guard<std::mutex> lock(gEntriesLock);
    gEntries = nullptr;
}

const std::vector<std::string>& LogCapture::Entries() const { return *gEntries; }

// Counts entries, not occurrences: an entry that holds the substring twice adds one.
int LogCapture::Count(const std::string& substring) const
{
    std::lock_guard<std::mutex> lock(gEntriesLock);
    int count = 0;
    for (const std::string& entry : *gEntries)
        count += entry.find(substring) != std::string::npos;
    return count;
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
