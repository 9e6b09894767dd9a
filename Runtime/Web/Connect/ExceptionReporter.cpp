/*
 * Turns logged exceptions into JSON posts. The constructor hooks the object into the global
 * callback lists; OnLogMessage posts the first sighting of an exception and counts repeats in
 * m_Reports, and Flush posts the counts and empties the map. Past either limit, StopReporting
 * unhooks the callbacks and flushes a last time, after which the object stays inactive. m_Lock
 * guards the map, and it is recursive because stopping from OnLogMessage flushes while the lock is
 * held.
 */
#include "Web/Connect/ExceptionReporter.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Hashes/SpookyHash.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/PlayerSettings.h"
#include "GfxDevice/GraphicsCaps.h"
#include "PlayerBindingServices.h"
#include "Web/Cloud/CloudEventEnvelope.h"
#include "Web/QorvaWebRequest.h"
#include "Web/UploadHandler.h"
#include "Web/WebRequestTransfer.h"

#include <algorithm>

namespace
{
bool PostJson(const QorvaStr& url, const QorvaStr& json)
{
    QorvaWebRequest* request = QorvaWebRequest::Create();
    if (request == nullptr)
        return false;
    if (request->GetState() == kWebRequestModifiable)
    {
        request->SetUrl(url.c_str());
        request->SetMethod(kWebRequestMethodPost);
        // The counts flushed at the quit get their short while at shutdown.
        request->SetEngineReport(true);
        request->SetRequestHeader("Content-Type", "application/json");
        UploadHandlerRaw* upload = QORVA_NEW(UploadHandlerRaw, kMemWebRequest)(json.data(), json.size());
        upload->SetContentType("application/json");
        request->SetUploadHandler(upload);
        // The request has been handed the body, so the reference from its creation is given up
        // here; the same goes for the request itself after Begin.
        upload->Release();
        request->Begin();
    }
    request->Release();
    // True says that a request was created, not that the report arrived.
    return true;
}

ExceptionReporter::SendFunction gSend = &PostJson;

uint64_t FirstWordOfHash(const QorvaStr& text, size_t limit)
{
    uint64_t first = 0, second = 0;
    SpookyHash::Hash128(text.data(), std::min(text.size(), limit), &first, &second);
    return first;
}

QorvaStr Cut(const QorvaStr& text, size_t limit) { return text.size() > limit ? text.substr(0, limit) : text; }
}  // namespace

QorvaStr ExceptionReport::ToJson() const
{
    rapidjson::Document document;
    document.SetObject();
    JsonObjectWriter out(document, document.GetAllocator());
    out.SetString("project_id", projectId.c_str());
    out.SetString("message", message.c_str());
    out.SetString("stack_trace", stackTrace.c_str());
    out.SetString("version", version.c_str());
    out.SetString("os", os.c_str());
    out.SetString("cpu", cpu.c_str());
    out.SetString("gfx", gfx.c_str());
    out.SetUInt("counter", counter);
    return WriteJson(document);
}

// The target is shared by all reporters; null puts the web post back.
void ExceptionReporter::SetSendFunction(SendFunction send) { gSend = send != nullptr ? send : &PostJson; }

ExceptionReporter::ExceptionReporter(const QorvaStr& eventUrl, const QorvaStr& projectId)
    : m_Url(Format("%s/%s", eventUrl.c_str(), projectId.c_str())), m_ProjectId(projectId)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.quitCallbacks.Register(&FlushCallback, this);
    callbacks.registeredNotInvoked29.Register(&FlushCallback, this);
    callbacks.logMessageCallbacks.Register(&LogCallback, this);
    callbacks.assembliesReloadedCallbacks.Register(&RehookCallback, this);
}

ExceptionReporter::~ExceptionReporter()
{
    // Nothing is left to do when a limit has already stopped the reporter, since StopReporting has
    // unhooked the callbacks and sent the counts.
    if (m_Active)
        StopReporting();
}

void ExceptionReporter::Shutdown()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.quitCallbacks.Unregister(&FlushCallback);
    callbacks.registeredNotInvoked29.Unregister(&FlushCallback);
    callbacks.logMessageCallbacks.Unregister(&LogCallback);
    callbacks.assembliesReloadedCallbacks.Unregister(&RehookCallback);
}

void ExceptionReporter::StopReporting()
{
    // The flag goes first so that an exception logged during the unhooking or the last flush is
    // ignored.
    m_Active = false;
    Shutdown();
    Flush();
}

void ExceptionReporter::FlushCallback(const void* self) { const_cast<ExceptionReporter*>(static_cast<const ExceptionReporter*>(self))->Flush(); }

void ExceptionReporter::LogCallback(const void* self, const QorvaStr& message, const QorvaStr& stackTrace, int logType, bool)
{
    const_cast<ExceptionReporter*>(static_cast<const ExceptionReporter*>(self))->OnLogMessage(message, stackTrace, logType);
}

void ExceptionReporter::RehookCallback(const void* self)
{
    GlobalCallbacks::Get().logMessageCallbacks.Register(&LogCallback, self);
}

void ExceptionReporter::OnLogMessage(const QorvaStr& message, const QorvaStr& stackTrace, int logType)
{
    if (logType != kLogTypeException || !m_Active)
        return;
    // Only prefixes are hashed: two exceptions with the same message whose stack traces differ
    // only after byte 4096 share a key, and the second counts as a repeat of the first.
    const Key key(FirstWordOfHash(message, kMaxMessageBytes), FirstWordOfHash(stackTrace, kHashedStackTraceBytes));
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Another thread may have stopped the reporter while this one waited for the lock.
    if (!m_Active)
        return;
    bool stop = false;
    auto found = m_Reports.find(key);
    if (found == m_Reports.end())
    {
        ExceptionReport report;
        report.projectId = m_ProjectId;
        report.message = Cut(message, kMaxMessageBytes);
        report.stackTrace = Cut(stackTrace, kMaxStackTraceBytes);
        if (const PlayerSettings* settings = GetPlayerSettingsPtr())
            report.version = settings->bundleVersion;
        report.os = playerservices::GetOperatingSystem();
        report.cpu = playerservices::GetProcessorType();
        const char* gfx = GetGraphicsCapabilities().rendererString;
        report.gfx = gfx != nullptr ? gfx : "";
        report.counter = 1;
        Send(report);
        // The first sighting is already sent, so the count restarts at 0 and covers repeats only:
        // four equal exceptions give one post with 1 and, at the flush, one with 3.
        report.counter = 0;
        m_Reports.emplace(key, report);
    }
    else if (++found->second.counter > kMaxRepeats)
        stop = true;
    // The repeat that brings the count to 10001, or the 101st distinct exception, ends the
    // reporting; the closing flush still sends the counts.
    if (stop || m_Reports.size() > kMaxReports)
        StopReporting();
}

size_t ExceptionReporter::Flush()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    size_t sent = 0;
    for (auto& entry : m_Reports)
        if (entry.second.counter != 0)
        {
            Send(entry.second);
            entry.second.counter = 0;
            ++sent;
        }
    // Forgetting the keys also means that the same exception is posted at once again when it next
    // occurs.
    m_Reports.clear();
    return sent;
}

size_t ExceptionReporter::GetReportCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_Reports.size();
}

bool ExceptionReporter::Send(const ExceptionReport& report)
{
    gSend(m_Url, report.ToJson());
    return true;
}
