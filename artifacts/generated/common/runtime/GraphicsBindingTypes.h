#pragma once
// The managed rendering records that cross the binding boundary in place (graphics, GL, screen,
// camera, compute and command-buffer bindings).

#include "Math/Geometry/Plane.h"
#include "Mono/MonoTypes.h"
#include "Rendering/Camera.h"
#include "Input/ScreenManager.h"

#include <cstdint>

// QorvaEngine.Resolution: width, height, refresh rate.
static_assert(sizeof(Resolution) == 12, "the managed resolution is three 32-bit integers");
// QorvaEngine.Plane: normal, then distance.
static_assert(sizeof(Plane) == 16, "the managed plane is four floats");
// QorvaEngine.RenderBuffer: the render texture's instance id, then the surface.
static_assert(sizeof(ScriptingRenderBuffer) == 16, "the managed render buffer is an id and a pointer");
// QorvaEngine.Rendering.RenderTargetIdentifier: type, shader property name id, instance id.
struct RenderTargetIdentifierRecord
{
    int32_t type;
    int32_t nameID;
    int32_t instanceID;
};
static_assert(sizeof(RenderTargetIdentifierRecord) == 12, "the managed render-target identifier is three integers");

// QorvaEngine.Internal_DrawMeshTRArguments and Internal_DrawMeshMatrixArguments: a queued mesh
// draw's placement and settings (the probe anchor is a transform's instance id, 0 for none).
struct DrawMeshTRArgumentsRecord
{
    int32_t layer;
    int32_t submeshIndex;
    Vector3f position;
    Quaternionf rotation;
    int32_t castShadows;
    int32_t receiveShadows;
    int32_t probeAnchor;
    int32_t useLightProbes;
};
static_assert(sizeof(DrawMeshTRArgumentsRecord) == 52, "the managed draw-mesh arguments are 13 words");
struct DrawMeshMatrixArgumentsRecord
{
    int32_t layer;
    int32_t submeshIndex;
    Matrix4x4f matrix;
    int32_t castShadows;
    int32_t receiveShadows;
    int32_t probeAnchor;
    int32_t useLightProbes;
};
static_assert(sizeof(DrawMeshMatrixArgumentsRecord) == 88, "the managed draw-mesh matrix arguments are 22 words");

// QorvaEngine.Internal_DrawTextureArguments: where and how Graphics.DrawTexture draws (the texture
// and the material are managed references).
struct DrawTextureArgumentsRecord
{
    Rectf screenRect;
    MonoObject* texture;
    Rectf sourceRect;
    int32_t leftBorder;
    int32_t rightBorder;
    int32_t topBorder;
    int32_t bottomBorder;
    ColorRGBA32 color;
    MonoObject* material;
};
static_assert(sizeof(DrawTextureArgumentsRecord) == 72, "the managed draw-texture arguments");
