#pragma once
// The render manager as the player's display step drives it: the off-screen cameras once, then
// the cameras of each display; in batch mode only the cameras' intermediate renderers are cleared;
// window-size changes reach the on-screen cameras; the renderer scene closes each frame's
// visibility and keeps previous-frame matrices for motion vectors. The manager lives in the rendering subsystem,
// built after the shell, which registers these operations once at start-up. Without a
// registration every operation logs once that the player renders no camera.

struct PlayerRenderManagerFunctions
{
    void (*renderOffscreenCameras)();
    void (*renderCamerasForDisplay)(int display);
    void (*clearAllIntermediateRenderers)();
    void (*windowSizeHasChanged)();
    // Early in a playing frame: renderers seen in the frame before but not in the last one hear
    // that they became invisible.
    void (*endFrameVisibility)();
    // With the time update: when a camera asks for motion vectors, renderers and cameras keep
    // this frame's matrices as the previous ones.
    void (*updatePreviousFrameData)();
};

// Null puts the stubs back.
void SetPlayerRenderManager(const PlayerRenderManagerFunctions* functions);
const PlayerRenderManagerFunctions& GetPlayerRenderManager();
// Whether the rendering subsystem has registered its operations (no stub left).
bool IsPlayerRenderManagerConnected();
