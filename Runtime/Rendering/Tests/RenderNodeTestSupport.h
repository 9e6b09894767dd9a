#pragma once
// Stand-ins for the render node, batcher and camera render tests: a material system of plain
// blocks with reference counts, renderers with materials, and a behaviour that records the
// camera messages it receives.

#include "CullingTestSupport.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// A material's shared block as the fake material system hands it out.
struct FakeMaterialBlock
{
    std::atomic<int> refs{1};
    Shader* shader = nullptr;
    int instanceID = 0;
    std::map<int, int> tagOverrides;
    const ShaderPropertySheet* properties = nullptr;
};

inline SharedMaterialData* AsShared(FakeMaterialBlock& block) { return reinterpret_cast<SharedMaterialData*>(&block); }
inline FakeMaterialBlock& AsBlock(const SharedMaterialData* data)
{
    return *reinterpret_cast<FakeMaterialBlock*>(const_cast<SharedMaterialData*>(data));
}

// Installs the fake material system while alive. Materials are known by instance id; those listed
// in notReadyOnJobs refuse acquisition on jobs.
class FakeMaterialSystem
{
public:
    FakeMaterialSystem();
    ~FakeMaterialSystem();
    FakeMaterialBlock& Add(int instanceID, int customQueue = -1, Shader* shader = nullptr);
    FakeMaterialBlock& DefaultMaterial() { return m_Default; }
    int LiveReferences() const;  // references above the blocks' own

    static FakeMaterialSystem* Current();

    std::map<int, FakeMaterialBlock*> materials;
    std::map<int, int> customQueues;
    std::set<int> notReadyOnJobs;
    std::atomic<int> jobAcquisitions{0};
    // applyPass answers: channels or null, batching, the instancing layout.
    const ChannelAssigns* passChannels = nullptr;
    bool passAllowsBatching = true;
    InstancingLayout passLayout = {};
    std::vector<std::string> passLog;

private:
    FakeMaterialBlock m_Default;
    std::vector<FakeMaterialBlock*> m_Owned;
};

// A renderer with a list of material instance ids (0 = no material).
class MaterialRenderer : public TestRenderer
{
public:
    explicit MaterialRenderer(std::vector<int> materials = {}, RendererType type = kRendererMesh,
                              const AABB& bounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)))
        : TestRenderer(0, bounds, type), m_Materials(std::move(materials))
    {
    }
    int GetMaterialCount() const override { return (int)m_Materials.size(); }
    PPtr<Material> GetMaterial(int index) const override { return PPtr<Material>::FromInstanceID(m_Materials[(size_t)index]); }
    int GetSubsetIndex(int index) const override { return index + 10; }
    int GetRendererInstanceID() const override { return m_InstanceID; }
    void SetLightProbeUsageForTest(int usage) { SetLightProbeUsage(usage); }
    void SetCustomProperties(ShaderPropertySheet* sheet) { m_RendererData.m_CustomProperties = sheet; }
    void SetShadowCasting(ShadowCastingMode mode) { SetShadowCastingMode(mode); }
    std::vector<int> m_Materials;
};

// Test-only class id of the message recorder (an id no engine class uses).
enum { kClassIDCameraMessageRecorder = 322 };

// Records "OnPreCull", "OnPreRender" and "OnPostRender" into CameraTrace(); "OnWillRenderObject"
// runs the recorder's entry of WillRenderObjectReceivers().
class CameraMessageRecorder : public Behaviour
{
    DECLARE_OBJECT_CLASS_ID(CameraMessageRecorder, kClassIDCameraMessageRecorder, Behaviour)
public:
    CameraMessageRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
    static void InitializeClass();
    static void CleanupClass() {}
};
std::vector<std::string>& CameraTrace();
// Appended to each trace entry when set (the tests note the device's call count).
std::function<std::string()>& CameraTraceSuffix();
void AddCameraTrace(const std::string& entry);
// "OnWillRenderObject" reaching a recorder runs the function kept under its instance id.
std::map<int, std::function<void()>>& WillRenderObjectReceivers();
// Class registration and message handlers (before the message handlers are initialised).
void RegisterCameraMessageRecorder();
void RegisterCameraMessageRecorderHandlers();
