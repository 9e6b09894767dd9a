#pragma once
// The time manager as the player drives it: frame pacing and the time update at the start of a
// frame, the fixed steps inside it, pauses and the reset before the first scene. The manager lives
// in the input and time subsystem, which is built after the shell and registers its operations
// here once at start-up. Without a registration every operation logs once that the player has no
// time manager and does nothing (no fixed step, time scale 1).

struct PlayerTimeManagerFunctions
{
    void (*waitForTargetFrameRate)(float framesPerSecond);  // -1: no limit
    void (*update)();
    bool (*stepFixedTime)();  // true while another fixed step is due in this frame
    float (*getTimeScale)();
    void (*markFirstFrameAfterPause)();
    void (*resetTime)(bool isPlaying);
};

// Null puts the stubs back.
void SetPlayerTimeManager(const PlayerTimeManagerFunctions* functions);
const PlayerTimeManagerFunctions& GetPlayerTimeManager();
