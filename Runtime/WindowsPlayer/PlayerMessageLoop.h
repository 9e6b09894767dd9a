#pragma once
// The message loop, the idle tick, the pause state, focus and the quit request.

// Runs until WM_QUIT; returns the quit message's code.
int PlayerMessagePump();
// One tick: a requested quit, the splash, the paused callbacks or one frame.
void PlayerIdleTick();

enum PlayerPauseState
{
    kPlayerRunning = 0,
    kPlayerPausing = 1,
    kPlayerPaused = 2
};
int GetPlayerPauseState();
void SetPlayerPauseState(int state, bool notify);

bool ShouldPlayerRunInBackground();
bool GetRunInBackground();
void SetRunInBackground(bool value);

void SendFocusMessage(bool focused);
void SendPauseAndFocusMessages();

// Tells the game objects; false when a script cancelled a quit that was not forced.
bool NotifyPlayerQuit(bool forced);
// True when the engine was shut down.
bool RequestPlayerQuit(bool forced);
// The last teardown of the player loop's world; runs once.
void PlayerCleanup();

// Player-shell state shared by the loop, the windows and start-up (main thread only).
bool IsPlayerRunning();
void SetPlayerRunning(bool running);
bool IsPlayerQuitDone();
void SetPlayerQuitDone();
bool IsPlayerCleanupDone();
bool IsSplashPending();
void SetSplashPending(bool pending);
bool IsPlayerWindowFocused();
void SetPlayerWindowFocused(bool focused);
// The 10 ms thread timer that keeps frames coming during a modal move or resize.
unsigned long GetMoveSizeTimer();
void SetMoveSizeTimer(unsigned long timer);

// Back to the state of a new process (tests).
void ResetPlayerShellState();

// Starts the first scene; start-up and the end of the splash call it (defined with start-up).
void PlayerStartFirstScene();
