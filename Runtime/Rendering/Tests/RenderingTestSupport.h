#pragma once
// Cameras on game objects for the rendering tests, render textures of a given size, light probe
// cells, and a capture of the log entries written meanwhile.

#include "Foundation/Tests/LogListenerCapture.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightProbeTypes.h"
#include "Rendering/RenderManager.h"

#include <string>
#include <vector>

// A new active game object with a transform and a reset camera (added to the render manager).
Camera& NewCamera(const char* name = "Camera");
void DestroyCamera(Camera& camera);
// A render texture of that size whose surfaces exist.
RenderTexture& NewRenderTexture(int width, int height);

// A light probe cell on those four corners with the matrix that gives the weights of corners 0..2
// from a position relative to corner 3; its neighbours are 0.
Tetrahedron ProbeCell(const std::vector<Vector3f>& positions, const int corners[4]);

// Log entries while alive.
using RenderingLogCapture = LogListenerCapture;
