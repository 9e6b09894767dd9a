#include "Foundation/Log/Log.h"
#include "Objects/Tests/TestSupport.h"

namespace
{
std::vector<CapturedLog>* gCaptured = nullptr;

void Capture(const QorvaStr& message, const QorvaStr&, int logType, bool)
{
    if (gCaptured)
        gCaptured->push_back(CapturedLog{std::string(message.c_str()), logType, 0});
}
}

LogCapture::LogCapture()
{
    static std::vector<CapturedLog> entries;
    entries.clear();
    gCaptured = &entries;
    SetLogMessageListener(Capture);
}

LogCapture::~LogCapture()
{
    SetLogMessageListener(nullptr);
    gCaptured = nullptr;
}

const std::vector<CapturedLog>& LogCapture::Entries() const
{
    return *gCaptured;
}

int LogCapture::Count(const std::string& substring) const
{
    int count = 0;
    for (const CapturedLog& entry : *gCaptured)
        if (entry.message.find(substring) != std::string::npos)
            ++count;
    return count;
}

void LogCapture::Clear()
{
    gCaptured->clear();
}
