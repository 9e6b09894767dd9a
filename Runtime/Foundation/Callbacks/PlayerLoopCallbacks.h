#pragma once
// The hook slots through which modules take their place in the frame: the player loop calls each
// slot at its step, and a module sets the slots it fills when it starts (and clears them when it goes).

// 49 slots, null until a module sets them; a null slot is skipped. Slots 43 and 44 take the
// display index; slot 29 is never called.
struct PlayerLoopCallbacks
{
    typedef void (*Hook)();
    typedef void (*DisplayHook)(int displayIndex);
    Hook clusterRenderer;          // 0
    Hook clusterInput;             // 1
    Hook vr;                       // 2
    Hook cloudServices;            // 3
    Hook nScreen;                  // 4
    Hook webRequestPump;           // 5
    Hook ui;                       // 6
    Hook physicsZeroTimeScale;     // 7
    Hook directorPrepare;          // 8
    Hook directorFixed;            // 9
    Hook physicsFirstFixedStep;    // 10
    Hook directorStage0;           // 11
    Hook legacyAnimationFixed;     // 12
    Hook vrFixed;                  // 13
    Hook physicsSimulate;          // 14
    Hook physics2DSimulate;        // 15
    Hook directorStage1;           // 16
    Hook physicsInterpolation;     // 17
    Hook physics2DInterpolation;   // 18
    Hook immediateModeGUIInput;    // 19
    Hook navMesh;                  // 20
    Hook wind;                     // 21
    Hook directorStage2;           // 22
    Hook crowd;                    // 23
    Hook directorStage3;           // 24
    Hook legacyAnimation;          // 25
    Hook directorStage4;           // 26
    Hook qnet;                     // 27
    Hook particleUpdateStart;      // 28
    Hook unused29;                 // 29
    Hook uiCanvases;               // 30
    Hook vrBeforeFixedSteps;       // 31
    Hook directorStage5;           // 32
    Hook legacyParticles;          // 33
    Hook physicsVisualSync;        // 34
    Hook particleUpdateEnd;        // 35
    Hook globalIllumination;       // 36
    Hook directorStage6;           // 37
    Hook unnamed38;                // 38
    Hook uiCanvasRebuild;          // 39
    Hook ui40;                     // 40
    Hook ui41;                     // 41
    Hook ui42;                     // 42
    DisplayHook uiDisplayOverlay;  // 43
    DisplayHook immediateModeGUIDisplay;  // 44
    Hook vrAfterLateUpdate;        // 45
    Hook vrBeforePresent;          // 46
    Hook vrAfterFrame;             // 47
    Hook textRendering;            // 48
};
static_assert(sizeof(PlayerLoopCallbacks) == 49 * sizeof(void*), "49 slots");

extern "C" PlayerLoopCallbacks gPlayerLoopCallbacks;

// The canvas hooks around a render outside the frame's display step (the super-sampled
// screenshot): the canvas rebuild and slot 40 before, slots 41 and 42 after; then one display's
// overlay and immediate-mode GUI hooks. Null slots are skipped.
void InvokeCanvasRenderHooks();
void InvokeCanvasPostRenderHooks();
void InvokeDisplayOverlayHook(int display);
void InvokeDisplayGUIHook(int display);
