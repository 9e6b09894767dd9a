#pragma once
// The camera motion-vector texture: a two-channel half-float texture of the camera's size filled with
// the per-pixel motion of the camera (one screen quad with the built-in motion-vector shader), then of
// every opaque object that moved or supplies its own MOTIONVECTORS pass, drawn in render jobs. Shaders
// read it as "_CameraMotionVectorsTexture".

#include "Math/Matrix4x4.h"
#include "Math/Rect.h"
#include "Rendering/RenderLoops/RenderLoop.h"

class Camera;
class Material;
struct RenderNode;

enum { kMotionVectorsTextureFormat = 13, kMotionVectorsSlot = 15 };

// The graphics settings' motion-vector shader is set, loaded and not the error shader, and the device
// renders two-channel half-float textures.
bool MotionVectorsSupported();
// The built-in material of that shader, null unless its active sub-shader has more than two passes.
Material* GetMotionVectorsMaterial();
// The camera's non-jittered projection in device clip space times its world-to-camera matrix.
Matrix4x4f CalculateNonJitteredViewProjection(const Camera& camera);
// Whether an opaque object is drawn into the texture: its renderer asks for motion vectors and it has
// last-frame positions, its own MOTIONVECTORS pass, or a world matrix that moved by more than 1e-5.
bool ObjectNeedsMotionVectors(const RenderNode& node, bool ownMotionPass);
// The motion texture's size and depth: the camera target's size sharing its depth buffer, unless the
// camera has no target or an anti-aliased one (then the screen viewport's size and a depth of its own).
struct MotionVectorTarget
{
    bool sharedDepth;
    int width, height;
};
MotionVectorTarget ChooseMotionVectorTarget(bool hasTarget, int targetAntiAliasing, int targetWidth, int targetHeight, const RectInt& viewport);
// The pass (nothing unless the camera's depth texture mode has its depth and motion-vector bits).
void RenderMotionVectors(RenderLoopContext& context);
