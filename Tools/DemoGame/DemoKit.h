#pragma once
// What the test games' writers share: the assets of "globalgamemanagers.assets" their scenes refer
// to (the spinner script that drives the frame clock, the Standard and skybox shaders), which the
// tool fills in once it has made them.
#include <cstdint>

class MonoScript;
class Shader;

namespace demokit
{
struct ManagerAssets
{
    const char* file = nullptr;  // "globalgamemanagers.assets"
    MonoScript* spinnerScript = nullptr;
    int64_t spinnerLocalID = 0;
    Shader* standardShader = nullptr;
    int64_t standardLocalID = 0;
    Shader* skyboxShader = nullptr;
    int64_t skyboxLocalID = 0;
    int sceneCaptureFramerate = 0;  // the demo scene's, which most test games keep
};

// The one set of them the tool writes; empty until the managers' assets are made.
ManagerAssets& Shared();
}  // namespace demokit
