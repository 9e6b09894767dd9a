#pragma once

// Shader tag names and values as small integer ids of one registry whose texts compare without
// regard to letter case (A to Z folded). The first 13 texts have fixed ids.

#include "Foundation/Strings/QorvaString.h"

enum
{
    kShaderTagLightMode = 0,
    kShaderTagShadowCaster = 1,
    kShaderTagShadowCollector = 2,
    kShaderTagVertex = 3,
    kShaderTagVertexLM = 4,
    kShaderTagVertexLMRGBM = 5,
    kShaderTagTrue = 6,
    kShaderTagQueue = 7,
    kShaderTagRequireOptions = 8,
    kShaderTagForceNoShadowCasting = 9,
    kShaderTagIgnoreProjector = 10,
    kShaderTagShadowSupport = 11,
    kShaderTagPassFlags = 12
};

// The id of a text, registering it when new (creates the registry when missing).
int GetShaderTagID(const char* text);
// The text of an id; "<unknown tag>" when no entry has it.
QorvaStr GetShaderTagName(int id);
void InitializeShaderTags();
void CleanupShaderTags();

namespace Tinctor
{
// A render queue text: "BACKGROUND" 1000, "GEOMETRY" 2000, "ALPHATEST" 2450, "TRANSPARENT" 3000,
// "OVERLAY" 4000 in any letter case, optionally followed by a signed offset ("Geometry+1").
// False and queue unchanged for any other text.
bool ParseQueueName(const char* text, int* queue);
}  // namespace Tinctor

// The name of the shader being loaded; load-time messages name it.
QorvaStr& GetCurrentShaderName();

// The Tinctor module's start and stop: keyword registry, tag registry and parser state stack.
void InitializeTinctorModule();
void CleanupTinctorModule();
