#pragma once
// Bringing the engine up without and then with graphics, and taking it down again.

bool PlayerInitEngineNoGraphics(const char* dataFolder);
bool InitializeEngine();
bool PlayerInitEngineGraphics();
bool InitializeEngineGraphics();
void CleanupEngine();
void DestroyAllEngineObjects();
void UnloadGameScene();
void PostSceneLoadCleanup();

// Whether CleanupEngine ran since the engine was initialised.
bool IsEngineCleanedUp();
// Stops the engine's worker threads (batch delete, background workers, job system, preloading,
// asynchronous reads) when the engine goes down without CleanupEngine; each stop runs once.
void StopEngineThreads();

// The engine's version string: major.minor.patch, release letter and number, build hash.
const char* GetEngineVersionString();

// Back to the state of a new process (tests).
void ResetEngineInitializationState();
