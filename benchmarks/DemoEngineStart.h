#pragma once
// The engine started in-process as the player starts it, on a copy of the built demo game (written
// again by the demo tool as one of its test games when asked), with the GL core device on the
// calling thread (-force-gfx-direct); one off-screen camera frame as the player's display step
// renders it; the share of a frame buffer's pixels a frame covered. The GL frame benchmarks and the
// in-process GL tests share it; QORVA_BINARY_DIR names the build folder.
#include "Foundation/CommandLine/CommandLine.h"
#include "GameManagers/DataFolder.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/opengles/ApiGLES.h"
#include "GfxDevice/opengles/GfxDeviceGLES.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/CullResults.h"
#include "Rendering/Culling/RendererUpdates.h"
#include "Rendering/RenderManager.h"
#include "WindowsPlayer/EngineInitialization.h"
#include "WindowsPlayer/EngineServices.h"
#include "WindowsPlayer/PlayerWinMain.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace demoenginegl
{
// The copy of the demo the engine runs on, removed when the process ends.
inline std::filesystem::path gDemoCopy;

// Copies the built demo into "<temp>/qorva_<copyName>_<pid>", writes it again with the demo tool's
// switches when some are given (`game` names it in the failures), starts the engine on it with the
// GL core device on this thread (`program` is the command line's first word) and loads its first
// scene. The device, or nullptr with `error` saying what failed.
inline GfxDeviceGLES* StartOnDemoCopy(const char* program, const char* copyName, const char* toolSwitches, const char* game, std::string& error)
{
    namespace fs = std::filesystem;
    gDemoCopy = fs::temp_directory_path() / ("qorva_" + std::string(copyName) + "_" + std::to_string(getpid()));
    fs::remove_all(gDemoCopy);
    std::error_code copyError;
    fs::copy(fs::path(std::string(QORVA_BINARY_DIR) + "/Demo"), gDemoCopy, fs::copy_options::recursive, copyError);
    if (copyError)
    {
        error = "no demo game (build DemoGameFolder)";
        return nullptr;
    }
    const fs::path data = gDemoCopy / "Demo_Data";
    if (toolSwitches != nullptr)
    {
        const std::string tool = std::string("'") + QORVA_BINARY_DIR + "/bin/DemoGame' '" + data.string() + "' " + toolSwitches + " > '" +
                                 (gDemoCopy / "tool.log").string() + "' 2>&1";
        if (std::system(tool.c_str()) != 0)
        {
            error = std::string("the demo tool did not write the ") + game + " (build DemoGame)";
            return nullptr;
        }
    }
    static const char* arguments[3] = {nullptr, "-force-gfx-direct", "-force-glcore"};
    arguments[0] = program;
    SetupArgv(3, arguments);
    StartCoreServices();
    SetDataFolderPath(data.string().c_str());
    const std::string managed = (data / "Managed").string();
    const std::string mono = (data / "Mono").string();
    const char* searchPaths[] = {managed.c_str(), mono.c_str()};
    if (!GetEngineServices().loadScriptingRuntime(searchPaths, 2, (mono + "/etc").c_str(), (mono + "/mono.dll").c_str()) ||
        !PlayerInitEngineNoGraphics(data.string().c_str()) || !PlayerInitEngineGraphics())
    {
        error = std::string("the engine did not start on the ") + game;
        return nullptr;
    }
    GfxDeviceGLES* device = dynamic_cast<GfxDeviceGLES*>(GetRealGfxDevice());
    if (device == nullptr || GetGfxDevice() != device)
    {
        error = "no GL core device on the calling thread";
        return nullptr;
    }
    LoadFirstScene(false);
    return device;
}

// One frame as the player's display step renders an off-screen camera: the renderers' queued
// changes, culling, rendering, the camera's clean-up; then the device finishes. When `atTarget` is
// given it is called with the frame buffer the camera drew into, before the clean-up.
template <class AtTarget>
void CameraFrame(GfxDeviceGLES& device, Camera& camera, const AtTarget* atTarget)
{
    device.BeginFrame();
    UpdateAllRenderers(true);
    RenderManager& manager = GetRenderManager();
    manager.SetCurrentCamera(&camera);
    {
        CullResults results;
        camera.Cull(results, false);
        camera.Render(results, GetGlobalPassContextPtr(), Camera::kRenderFlagSetRenderTarget);
        if (atTarget != nullptr)
        {
            GLint bound = 0;
            device.GetApi().glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
            (*atTarget)(GLuint(bound));
        }
        camera.ClearIntermediateRenderers(0);
    }
    manager.SetCurrentCamera(nullptr);
    device.EndFrame();
    device.FinishRendering();
}

// The share of the first width x height pixels of the frame buffer that `covered` (given a
// pixel's RGBA bytes) counts as drawn.
template <class Covered>
double CoveredShare(ApiGLES& gl, GLuint readFrameBuffer, int width, int height, Covered&& covered)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, readFrameBuffer);
    gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    size_t count = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        count += covered(pixels.data() + i) ? 1 : 0;
    return double(count) / (double(width) * double(height));
}

// The demo scene's own objects leave the frame: its active root objects are deactivated.
inline void DeactivateDemoObjects()
{
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDGameObject, gameObjects, false);
    for (Object* object : gameObjects)
    {
        GameObject& go = *static_cast<GameObject*>(object);
        Transform* transform = go.QueryComponentTransform();
        if (go.IsActive() && (transform == nullptr || transform->GetParent() == nullptr))
            go.Deactivate(kNormalDeactivate);
    }
}

// The loaded object of the class with this name (a demo asset), or nullptr.
inline Object* FindNamedObject(int classID, const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(classID, objects, true);
    for (Object* object : objects)
        if (std::strcmp(object->GetName(), name) == 0)
            return object;
    return nullptr;
}

// The cells of a square grid (perRow cells a row, `spacing` apart, centred on the origin) inside
// the disc of `radius` at the centre and outside it, in turns: renderers made in this order are
// drawn in it, so that neighbours in the draw order alternate between inside and outside a light
// at the centre with that range.
inline std::vector<int> AlternatingDiscOrder(int perRow, float spacing, float radius)
{
    std::vector<int> inside, outside;
    const float half = float(perRow - 1) * spacing * 0.5f;
    for (int i = 0; i < perRow * perRow; ++i)
    {
        const float x = float(i % perRow) * spacing - half, y = float(i / perRow) * spacing - half;
        (x * x + y * y < radius * radius ? inside : outside).push_back(i);
    }
    std::vector<int> order;
    for (size_t k = 0; k < std::max(inside.size(), outside.size()); ++k)
    {
        if (k < inside.size())
            order.push_back(inside[k]);
        if (k < outside.size())
            order.push_back(outside[k]);
    }
    return order;
}
}  // namespace demoenginegl
