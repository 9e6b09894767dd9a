#pragma once
// The watchdog of the system's requests to end (SIGTERM, SIGINT, SIGHUP). A request goes to the main
// thread as a close of the player's window, and the player quits as usual (OnApplicationQuit runs).
// When the main thread has not taken the request within a few seconds (a script in an endless loop,
// a wait that never ends; longer while start-up has no window yet), the watchdog writes the main
// thread's stack to the log, native and managed frames together (the main thread names its own
// managed frames: the runtime is not asked from the watchdog's thread), with a line naming where it
// is (the innermost method of the game's scripts when one is on the stack), and ends the process
// with 128 + the signal's number.

// Starts the watchdog's thread; to be called once, on the main thread, early in start-up.
void StartTerminationWatchdog();

// How long the main thread has to take a request before the watchdog ends the player: while its
// window takes requests, and while it has none (start-up, the end after the loop).
extern const int kTerminationAnswerSeconds;
extern const int kTerminationAnswerSecondsWithoutWindow;

// The test-only option "-test-hang <kind>": the main thread spins for ever, as a script caught in an
// endless loop does. "startup": in start-up, once the engine runs and before the player's window
// (or the batch-mode window) exists, as a first load that never ends would; "main": where the
// message loop would start. Each returns when the option is absent or names the other place; the
// start-up one names an unknown kind in the log.
void RunPlayerStartupHangTestOption();
void RunPlayerHangTestOption();
