#pragma once
// The module-wide part of web requests: initialisation and shutdown, the "QorvaWebRequestJobs"
// job queue whose workers run whole requests, libcurl's global state (counted uses) and the list
// of live requests.

#include "Foundation/Jobs/JobQueue.h"

class QorvaWebRequest;
class JobQueue;

namespace WebRequestSystem
{
// Takes one use of libcurl; the job queue becomes available when the engine's graphics are ready
// and is made by the first GetQueue after that.
void Initialize();
// Aborts the requests in progress, joins the queue's workers and gives back the system's use. The
// engine's own reports (QorvaWebRequest::SetEngineReport) are let run for a short while first;
// every other request is aborted at once, one log line naming each.
void Shutdown();
// That while, 2 s unless set otherwise.
void SetShutdownGraceSeconds(double seconds);
bool IsInitialized();
// Makes the job queue when none exists (16 workers).
void CreateJobQueue();
// The graphics-ready callback: from here on GetQueue makes the queue when it is first asked for.
void MakeJobQueueAvailable();
// The queue, made on this first call once it is available; null before the graphics are ready.
JobQueue* GetQueue();
// Whether the queue's workers have been started (never starts them).
bool IsJobQueueMade();

// libcurl's global initialisation on the first use, its clean-up after the last.
void AcquireTransferLibrary();
void ReleaseTransferLibrary();
int GetTransferLibraryUseCount();

void AddLiveRequest(QorvaWebRequest* request);
void RemoveLiveRequest(QorvaWebRequest* request);
size_t GetLiveRequestCount();

// Once per frame (the player-loop hook): delivers what the script download handlers received.
void PumpScriptHandlers();
}  // namespace WebRequestSystem
