#pragma once
// Vertex lights set up by a script for its own immediate drawing: the fixed-function ambient colour
// and the first eight given lights' per-vertex values, as the vertex-lit passes read them.

#include <vector>

class Light;
struct ShaderPassContext;

// Null entries are skipped; lights past the eighth present one are ignored.
void SetupVertexLightsFromLights(const std::vector<Light*>& lights, ShaderPassContext& context);
