#pragma once
// The player's top-level crash filter: writes the crashing stack to the log, then hands the crash
// to the crash reporter.

#include "Platform/Windows/ExceptionHandling.h"

#include <cstddef>
#include <cstdint>

struct ManagedStackCapture;

// Handles one crash: the stack trace goes to the log ("Crash!!!", the frames between the two
// banner lines); with handOver, the installed crash handler writes the crash folder. A fault, or a
// hang longer than the time limit, inside the stack trace ends the trace early
// ("Crash in winutils::ProcessInternalCrash(...)" for a fault) and the crash is still handed over.
// A crash of another thread meanwhile, or any later crash, is not handled (EXCEPTION_CONTINUE_SEARCH).
LONG ProcessInternalCrash(EXCEPTION_POINTERS* exception, bool handOver);
LONG PlayerUnhandledExceptionFilter(EXCEPTION_POINTERS* exception);
// Makes PlayerUnhandledExceptionFilter the process's top-level filter; loads the unwinder first.
void InstallPlayerExceptionFilter();
// The player walker's symbol-error line.
void ReportStackWalkerError(const char* text, DWORD errorCode, uint64_t address);

// A log line written straight to the log's file, without the log stream's lock (which a stopped
// or stuck thread may hold).
void LogDirect(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the stack that context gives (a stopped thread's) to the log as the crash trace is
// written, banners included, with the managed frames that thread captured of itself (managed may be
// null). Where it is stuck goes to stuckIn: the innermost frame of the game's scripts, else the
// innermost managed frame, else the first native frame with a name ("name (module)").
void WriteThreadStackToLog(const CONTEXT* context, const ManagedStackCapture* managed, char* stuckIn, size_t size);

// How long the stack trace may take before it is left (20 seconds unless set).
void SetCrashStackTraceTimeLimit(unsigned seconds);

// The test-only option "-test-crash <kind>" crashes the player on purpose once the managed runtime
// runs: "null" reads address 0, "null-log-held" does so while another thread holds the log's stream,
// "execute" calls into a page that is not executable, "abort" aborts. Returns when the option is absent or names a
// thread kind.
void RunPlayerCrashTestOption();
// The thread kinds, once the job system runs: "worker" reads address 0 in a job, "worker-overflow"
// overflows a job worker's stack, "thread-overflow" overflows a thread started through the engine's
// thread start-up, "audio-overflow" overflows the stack of the thread that mixes, in a sound unit's
// read on the master group of the game's sound system (whatever its output: SDL's device thread,
// the no-device mixer, the WAV writer, which mixes in the update: the test updates the system on a
// thread of its own, "Crash Test Audio Update"), or of one of its own when the game has none. The main thread waits for the end, at most 30 seconds: then it says so in the log and the
// player exits with 1. "prefs" sets the preference "crash test" to the process id (logged) and then
// reads address 0 on the main thread. Returns for the other kinds.
void RunPlayerWorkerCrashTestOption();
