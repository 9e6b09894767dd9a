#include "UI/Canvas.h"
#include "UI/CanvasBatchRenderer.h"
#include "UI/CanvasGeometryJobs.h"
#include "UI/CanvasGroup.h"
#include "UI/CanvasManager.h"
#include "UI/CanvasRenderer.h"
#include "UI/Tests/UITestSupport.h"

#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Foundation/Containers/MemoryPool.h"
#include "GameManagers/BatchDelete.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/DeviceResetCallbacks.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Input/ScreenManager.h"
#include "Meshes/Mesh.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraOwnedObjects.h"
#include "RecordingGfxDevice.h"
#include "Renderers/MeshRenderingData.h"
#include "Shaders/Materials/Material.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using UI::Canvas;

namespace
{
class DrawingScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 800; }
    int GetHeight() const override { return 600; }
};

class JobDevice : public RecordingGfxDevice
{
public:
    void ScheduleGeometryJobs(GeometryJobFunc f, const GeometryJobInstruction* in, uint32_t n) override
    {
        RecordingGfxDevice::ScheduleGeometryJobs(f, in, n);  // recorded, then run as the real device runs it
        GfxDevice::ScheduleGeometryJobs(f, in, n);
    }
    void EndGeometryJob(uint32_t fence) override { GfxDevice::EndGeometryJob(fence); }
    // Each buffer deleted and the thread that deleted it (the batch-delete thread may run destructors).
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        {
            std::lock_guard<std::mutex> lock(m_DeletesMutex);
            m_Deletes.push_back({buffer, std::this_thread::get_id()});
        }
        RecordingGfxDevice::DeleteBuffer(buffer);
    }
    int Count(GfxDeviceOperation op) const { return int(CallsOf(op).size()); }

    struct Deletion
    {
        GfxBuffer* buffer;
        std::thread::id thread;
    };
    std::vector<Deletion> Deletes()
    {
        std::lock_guard<std::mutex> lock(m_DeletesMutex);
        return m_Deletes;
    }

private:
    std::mutex m_DeletesMutex;
    std::vector<Deletion> m_Deletes;
};

// An overlay canvas with one renderer drawing a 4-vertex quad, on an 800 x 600 screen.
class CanvasDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetScreenManager(&screen);
        SetMainGfxDevice(&device);
        GameObject& root = MakeUIObject(made, "Canvas", "RectTransform", "Canvas");
        canvas = static_cast<Canvas*>(root.QueryComponentImplementation(kClassIDCanvas));
        canvas->SetRenderMode(UI::kRenderModeOverlay);
        GameObject& image = MakeUIObject(made, "Image", "RectTransform", "CanvasRenderer");
        image.QueryComponentTransform()->SetParent(root.QueryComponentTransform());
        image.QueryComponentTransform()->SetLocalPosition(Vector3f(0, 0, 0));
        renderer = static_cast<CanvasRenderer*>(image.QueryComponentImplementation(kClassIDCanvasRenderer));
        mesh = NewObject<Mesh>();
        const Vector3f quad[4] = {Vector3f(0, 0, 0), Vector3f(0, 50, 0), Vector3f(100, 50, 0), Vector3f(100, 0, 0)};
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        mesh->SetVertices(quad, 4);
        mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
        material = NewObject<Material>();
        renderer->SetMesh(mesh);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material, 0);
    }
    void TearDown() override
    {
        DestroyUIObjects(made);
        DestroySingleObject(mesh);
        DestroySingleObject(material);
        SetMainGfxDevice(nullptr);
        SetScreenManager(nullptr);
    }
    float GlobalFloat(const char* name)
    {
        const ShaderPropertySheet& sheet = GetDefaultPassContext().properties;
        const int index = sheet.FindProperty(Tinctor::FastPropertyName(name), kShaderPropFloat);
        return index >= 0 ? sheet.GetFloat(index) : -1.0f;
    }

    DrawingScreen screen;
    JobDevice device;
    std::vector<GameObject*> made;
    Canvas* canvas = nullptr;
    CanvasRenderer* renderer = nullptr;
    Mesh* mesh = nullptr;
    Material* material = nullptr;
};

TEST(CanvasHooks, TheManagerFillsTheUISlots)
{
    ASSERT_NE(nullptr, CanvasManager::Get());
    EXPECT_EQ(&CanvasManager::LayOutCanvases, gPlayerLoopCallbacks.ui);
    EXPECT_EQ(&CanvasManager::LayOutCanvases, gPlayerLoopCallbacks.uiCanvases);
    EXPECT_EQ(&CanvasManager::FollowCameras, gPlayerLoopCallbacks.uiCanvasRebuild);
    EXPECT_EQ(&CanvasManager::UpdateCanvases, gPlayerLoopCallbacks.ui40);
    EXPECT_EQ(&CanvasManager::EmitWorldCanvases, gPlayerLoopCallbacks.ui41);
    EXPECT_EQ(&CanvasManager::EmitCameraCanvases, gPlayerLoopCallbacks.ui42);
    EXPECT_EQ(&CanvasManager::RenderOverlays, gPlayerLoopCallbacks.uiDisplayOverlay);
}

TEST_F(CanvasDrawingTest, TheUpdateBatchesAndTheOverlayHookDrawsOverTheDisplay)
{
    CanvasManager::UpdateCanvases();
    SyncCanvasGeometryJobs(canvas->GetBatchData());
    CanvasBatchData& data = canvas->GetBatchData();
    ASSERT_EQ(1u, data.batches.size());
    EXPECT_EQ(material->GetInstanceID(), data.batches[0].material);
    EXPECT_EQ(6, data.subBatches[0].range.indexCount);
    ASSERT_NE(nullptr, data.vertexBuffer);
    // The quad's far corner, in canvas space (the canvas lies over the 800 x 600 screen, its
    // renderer at the canvas's centre).
    const std::vector<uint8_t>& vertices = device.m_BufferMemory[data.vertexBuffer->GetBuffer()];
    ASSERT_GE(vertices.size(), size_t(4 * kUIVertexStride));
    float corner[3];
    std::memcpy(corner, vertices.data() + 2 * kUIVertexStride, 12);
    EXPECT_FLOAT_EQ(100.0f, corner[0]);
    EXPECT_FLOAT_EQ(50.0f, corner[1]);
    // Nothing changed: the next update schedules nothing.
    device.ClearCalls();
    CanvasManager::UpdateCanvases();
    EXPECT_EQ(0, device.Count(kGfxOp_ScheduleGeometryJobs));

    device.ClearCalls();
    CanvasManager::RenderOverlays(0);
    const std::vector<std::string> viewports = device.CallsOf(kGfxOp_SetViewport);
    ASSERT_EQ(1u, viewports.size());
    EXPECT_NE(std::string::npos, viewports[0].find("800")) << viewports[0];
    EXPECT_EQ(8.0f, GlobalFloat("qorva_GUIZTestMode"));
    // One batch: the overlay projection and the identity view and world.
    EXPECT_EQ(1, device.Count(kGfxOp_SetProjectionMatrix));
    EXPECT_EQ(1, device.Count(kGfxOp_SetViewMatrix));
    // A display the canvas does not target draws nothing.
    device.ClearCalls();
    CanvasManager::RenderOverlays(1);
    EXPECT_EQ(0, device.Count(kGfxOp_SetProjectionMatrix));
}

TEST_F(CanvasDrawingTest, OverlayProjectionMapsTheDisplayToClipSpace)
{
    const Matrix4x4f projection = canvas->GetOverlayProjection();
    // The root stands at the screen's centre after its layout.
    canvas->LayOutScreenSpaceRect(true);
    const Matrix4x4f laidOut = canvas->GetOverlayProjection();
    const Vector3f centre = laidOut.MultiplyPoint3(Vector3f(0, 0, 0));
    const Vector3f at = canvas->GetGameObject().QueryComponentTransform()->GetPosition();
    EXPECT_EQ(Vector3f(400, 300, 0), at);
    EXPECT_NEAR(0.0f, centre.x, 1e-5f);
    EXPECT_NEAR(0.0f, centre.y, 1e-5f);
    const Vector3f corner = laidOut.MultiplyPoint3(Vector3f(400, 300, 0));
    EXPECT_NEAR(1.0f, corner.x, 1e-5f);
    EXPECT_NEAR(1.0f, corner.y, 1e-5f);
    (void)projection;
    const Rectf pixels = canvas->GetPixelRect();
    EXPECT_EQ(Rectf(0, 0, 800, 600), pixels);
}

TEST_F(CanvasDrawingTest, ATransparentCanvasBuildsNothingAndReleasedDataIsRebuilt)
{
    CanvasManager::UpdateCanvases();
    SyncCanvasGeometryJobs(canvas->GetBatchData());
    ASSERT_EQ(1u, canvas->GetBatchData().batches.size());

    canvas->ReleaseBatchData();
    EXPECT_TRUE(canvas->GetBatchData().batches.empty());
    EXPECT_EQ(nullptr, canvas->GetBatchData().vertexBuffer);
    CanvasManager::UpdateCanvases();
    SyncCanvasGeometryJobs(canvas->GetBatchData());
    EXPECT_EQ(1u, canvas->GetBatchData().batches.size());

    CanvasGroup* group = static_cast<CanvasGroup*>(
        canvas->GetGameObject().AddComponentUnchecked(Object::StringToClassID("CanvasGroup"), nullptr, nullptr, nullptr));
    ASSERT_NE(nullptr, group);
    group->SetAlpha(0.0f);
    canvas->MarkDirty();
    CanvasManager::UpdateCanvases();
    SyncCanvasGeometryJobs(canvas->GetBatchData());
    EXPECT_TRUE(canvas->GetBatchData().batches.empty());
    device.ClearCalls();
    CanvasManager::RenderOverlays(0);
    EXPECT_EQ(0, device.Count(kGfxOp_SetProjectionMatrix));
}

// A world-space canvas hands its batch to a camera as a batch renderer holding the canvas's buffers
// and the sub-batch sheets; the camera's list clear lets them go.
TEST_F(CanvasDrawingTest, AWorldCanvasQueuesItsBatchesForACamera)
{
    canvas->SetRenderMode(UI::kRenderModeWorld);
    GameObject& view = MakeUIObject(made, "Camera", "Transform", "Camera");
    Camera* camera = static_cast<Camera*>(view.QueryComponentImplementation(kClassIDCamera));
    CanvasManager::UpdateCanvases();
    SyncCanvasGeometryJobs(canvas->GetBatchData());
    CanvasBatchData& data = canvas->GetBatchData();
    ASSERT_EQ(1u, data.batches.size());
    const int vertexRefs = data.vertexBuffer->GetRefCount();
    const int sheetRefs = data.subBatches[0].sheet->GetRefCount();

    uint16_t counter = 0;
    canvas->QueueForCamera(camera, counter, true);
    EXPECT_EQ(1, counter);
    IntermediateRenderers& list = camera->GetIntermediateRenderers();
    ASSERT_EQ(1u, list.GetRendererCount());
    CanvasBatchIntermediateRenderer* queued = dynamic_cast<CanvasBatchIntermediateRenderer*>(list.sceneNodes[0].renderer);
    ASSERT_NE(nullptr, queued);
    EXPECT_EQ(1u, queued->GetSubBatchCount());
    EXPECT_EQ(1, queued->GetSortIndex());
    EXPECT_EQ(material->GetInstanceID(), queued->GetMaterial(0).GetInstanceID());
    // Default sorting layer (value 0) and order 0, each offset by 32768.
    EXPECT_EQ((32768u << 16) | 32768u, queued->GetGlobalLayeringData());
    EXPECT_EQ(vertexRefs + 1, data.vertexBuffer->GetRefCount());
    EXPECT_EQ(sheetRefs + 1, data.subBatches[0].sheet->GetRefCount());
    // It comes from the batch renderers' own pool and is listed by its canvas.
    ASSERT_NE(nullptr, CanvasBatchIntermediateRenderer::GetPool());
    EXPECT_EQ(sizeof(CanvasBatchIntermediateRenderer), CanvasBatchIntermediateRenderer::GetPool()->GetBlockSize());
    EXPECT_EQ(1u, CanvasBatchIntermediateRenderer::GetLiveCount());
    EXPECT_EQ(1u, canvas->GetBatchRendererList().size());
    EXPECT_TRUE(queued->IsInCanvasList());
    // While the camera holds last frame's buffer, the next rebuild writes a fresh one.
    GeometryBuffer* held = data.vertexBuffer;
    canvas->MarkDirty();
    CanvasManager::UpdateCanvases();
    SyncCanvasGeometryJobs(data);
    EXPECT_NE(held, data.vertexBuffer);
    list.Clear(0);
    EXPECT_EQ(sheetRefs, data.subBatches[0].sheet->GetRefCount());
    EXPECT_EQ(0u, CanvasBatchIntermediateRenderer::GetLiveCount());
    EXPECT_TRUE(canvas->GetBatchRendererList().empty());

    // Without force, a camera the render manager does not list gets nothing.
    camera->SetEnabled(false);
    counter = 0;
    canvas->QueueForCamera(camera, counter, false);
    EXPECT_EQ(0u, list.GetRendererCount());
    // A camera rendered on its own gets the world-space canvas, forced.
    CanvasManager::EmitCanvasesForCamera(camera);
    EXPECT_EQ(1u, list.GetRendererCount());
    EXPECT_EQ(4.0f, GlobalFloat("qorva_GUIZTestMode"));
    list.Clear(0);
}

// A canvas destroyed while a camera still holds its queued batch: the batch leaves the canvas's
// list, lets its buffers and sheets go and adds no render node; the camera's clear deletes it.
TEST_F(CanvasDrawingTest, ACanvasDestroyedBeforeItsQueuedBatchDrawsLetsTheBatchGo)
{
    canvas->SetRenderMode(UI::kRenderModeWorld);
    GameObject& view = MakeUIObject(made, "Camera", "Transform", "Camera");
    Camera* camera = static_cast<Camera*>(view.QueryComponentImplementation(kClassIDCamera));
    CanvasManager::UpdateCanvases();
    SyncCanvasGeometryJobs(canvas->GetBatchData());
    uint16_t counter = 0;
    canvas->QueueForCamera(camera, counter, true);
    canvas->QueueForCamera(camera, counter, true);
    IntermediateRenderers& list = camera->GetIntermediateRenderers();
    ASSERT_EQ(2u, list.GetRendererCount());
    EXPECT_EQ(2u, canvas->GetBatchRendererList().size());
    EXPECT_EQ(2u, CanvasBatchIntermediateRenderer::GetLiveCount());
    ShaderPropertySheet* sheet = canvas->GetBatchData().subBatches[0].sheet;
    sheet->AddRef();  // kept alive to count what the batches give back
    const int sheetRefs = sheet->GetRefCount();

    DestroyObjectHighLevel(canvas);
    canvas = nullptr;
    for (size_t i = 0; i < 2; ++i)
    {
        CanvasBatchIntermediateRenderer* queued = dynamic_cast<CanvasBatchIntermediateRenderer*>(list.sceneNodes[i].renderer);
        ASSERT_NE(nullptr, queued);
        EXPECT_FALSE(queued->IsInCanvasList());
        EXPECT_EQ(0u, queued->GetSubBatchCount());
    }
    // Both queued batches and the canvas's own pool entry are gone: only this test's reference is left.
    EXPECT_LT(sheet->GetRefCount(), sheetRefs);
    EXPECT_EQ(1, sheet->GetRefCount());
    list.Clear(0);
    EXPECT_EQ(0u, CanvasBatchIntermediateRenderer::GetLiveCount());
    sheet->Release();
}

// A canvas destroyed with its game object while the batch-delete thread runs: the engine's own
// order at quit and for scripts' Destroy. The main-thread part of the deletion gives the vertex
// and index buffers back to the device, each once; the destructor, which runs on the batch-delete
// thread, calls the device for nothing (the device's command stream has one writer, the main thread).
TEST_F(CanvasDrawingTest, ACanvasDeletedOnTheBatchDeleteThreadGivesItsBuffersBackOnTheMainThread)
{
    CanvasManager::UpdateCanvases();
    SyncCanvasGeometryJobs(canvas->GetBatchData());
    ASSERT_NE(nullptr, canvas->GetBatchData().vertexBuffer);
    ASSERT_NE(nullptr, canvas->GetBatchData().indexBuffer);
    GfxBuffer* const vertices = canvas->GetBatchData().vertexBuffer->GetBuffer();
    GfxBuffer* const indices = canvas->GetBatchData().indexBuffer->GetBuffer();
    ASSERT_NE(vertices, indices);
    ASSERT_TRUE(device.Deletes().empty());

    const bool threadWasRunning = IsBatchDeleteThreadRunning();
    StartBatchDeleteThread();
    DestroyUIObjects(made);
    canvas = nullptr;
    renderer = nullptr;
    WaitForBatchDeletes();
    if (!threadWasRunning)
        StopBatchDeleteThread();

    const std::vector<JobDevice::Deletion> deletes = device.Deletes();
    ASSERT_EQ(2u, deletes.size());
    EXPECT_TRUE((deletes[0].buffer == vertices && deletes[1].buffer == indices) ||
                (deletes[0].buffer == indices && deletes[1].buffer == vertices));
    for (const JobDevice::Deletion& deletion : deletes)
        EXPECT_EQ(std::this_thread::get_id(), deletion.thread) << "a buffer was deleted off the main thread";
}

// A device reset: every canvas lets its batches and buffers go and the next update rebuilds them.
TEST_F(CanvasDrawingTest, ADeviceResetReleasesEveryCanvasBatchData)
{
    CanvasManager::UpdateCanvases();
    SyncCanvasGeometryJobs(canvas->GetBatchData());
    ASSERT_EQ(1u, canvas->GetBatchData().batches.size());
    ASSERT_NE(nullptr, canvas->GetBatchData().vertexBuffer);
    gDeviceResetCallbacks.Invoke(&device);
    EXPECT_TRUE(canvas->GetBatchData().batches.empty());
    EXPECT_EQ(nullptr, canvas->GetBatchData().vertexBuffer);
    EXPECT_EQ(nullptr, canvas->GetBatchData().indexBuffer);
    CanvasManager::UpdateCanvases();
    SyncCanvasGeometryJobs(canvas->GetBatchData());
    EXPECT_EQ(1u, canvas->GetBatchData().batches.size());
    EXPECT_NE(nullptr, canvas->GetBatchData().vertexBuffer);
}

TEST(CanvasDefaultMaterials, OneSharedMaterialEachAndTheErrorShaderForAMissingShader)
{
    // A build with "UI/Default" among its shaders and no "UI/DefaultETC1".
    Shader* errorShader = NewObject<Shader>();
    Shader* uiShader = NewObject<Shader>();
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    mapper->AddBuiltinShader("UI/Default", uiShader->GetInstanceID());
    Object* previousMapper = GetManagerFromContext(kScriptMapper);
    SetManagerInContext(kScriptMapper, mapper);
    UseAsInternalErrorShader(errorShader);

    Material* first = Canvas::GetDefaultCanvasMaterial();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, Canvas::GetDefaultCanvasMaterial());
    EXPECT_STREQ("Default UI Material", first->GetName());
    EXPECT_EQ(uiShader, first->GetShader());
    EXPECT_EQ(61, first->GetHideFlags());
    Material* etc = Canvas::GetETC1SupportedCanvasMaterial();
    ASSERT_NE(nullptr, etc);
    EXPECT_NE(first, etc);
    EXPECT_EQ(etc, Canvas::GetETC1SupportedCanvasMaterial());
    EXPECT_STREQ("ETC1 Supported UI Material", etc->GetName());
    EXPECT_EQ(errorShader, etc->GetShader());

    SetManagerInContext(kScriptMapper, previousMapper);
    UseAsInternalErrorShader(nullptr);
}
}  // namespace
