#pragma once
// The camera depth texture's object pass: every opaque material of the view's render nodes drawn
// again with its shadow caster pass (no bias, as a hard directional shadow's depth), sorted by
// material, mesh and depth so that consecutive draws batch.

#include "Math/Matrix4x4.h"
#include "Rendering/RenderLoops/RenderLoop.h"

#include <cstdint>

class RenderNodeQueue;
class Shader;
struct ShaderPassContext;

// The sort key of one depth record: extra stream, material, sub-shader, mesh, depth, material slot.
uint64_t DepthPassSortKey(uint32_t extraStreamID, int materialInstanceID, int subShader, uint32_t meshID, float depth, int materialIndex);

// Draws the queue's renderer nodes into the bound target with the camera's view; nothing for an
// empty queue. With a replacement shader each material draws the caster pass of the replacement's
// sub-shader that its value of the tag `replacementTag` chooses (the first one without a tag).
void RenderDepthTextureObjects(const RenderNodeQueue& queue, const Matrix4x4f& worldToCamera, int shadowProjection, bool dynamicBatching,
                               ShaderPassContext& context, Shader* replacement = nullptr, int replacementTag = -1);

// The same pass over a list of render objects (the deferred loops' forward objects), each entry's
// sort distance as its depth.
void RenderDepthTextureObjectsFromList(const RenderNodeQueue& queue, const RenderObjectList& objects, const Matrix4x4f& worldToCamera,
                                       int shadowProjection, bool dynamicBatching, ShaderPassContext& context);

// The camera depth-normals texture's object pass: every material of the queue's renderer nodes drawn
// with every pass of the sub-shader of `shader` chosen by the tag `tagID` (as for a replacement
// shader; a material without one is left out), sorted as the depth pass sorts.
void RenderDepthNormalsObjects(const RenderNodeQueue& queue, const Matrix4x4f& worldToCamera, Shader& shader, int tagID,
                               bool dynamicBatching, ShaderPassContext& context);

// The same pass over a list of render objects (the deferred loops' forward objects), each entry's
// sort distance as its depth.
void RenderDepthNormalsObjectsFromList(const RenderNodeQueue& queue, const RenderObjectList& objects, const Matrix4x4f& worldToCamera, Shader& shader,
                                       int tagID, bool dynamicBatching, ShaderPassContext& context);
