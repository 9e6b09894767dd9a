#pragma once
// Cameras on game objects for the rendering tests, render textures of a given size, and a capture
// of the log entries written meanwhile.

#include "Foundation/Tests/LogListenerCapture.h"
#include "Rendering/Camera.h"
#include "Rendering/RenderManager.h"

#include <string>
#include <vector>

// A new active game object with a transform and a reset camera (added to the render manager).
Camera& NewCamera(const char* name = "Camera");
void DestroyCamera(Camera& camera);
// A render texture of that size whose surfaces exist.
RenderTexture& NewRenderTexture(int width, int height);

// Log entries while alive.
using RenderingLogCapture = LogListenerCapture;
