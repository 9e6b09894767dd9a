/*
 * Puts a table of fake material functions in place of the real ones and records camera messages
 * for the tests to compare. Constructing a FakeMaterialSystem stores it in gCurrent and installs
 * the table; the functions that need the system's maps or pass answers reach them through that
 * pointer, so they work only while it lives. Acquiring a material or the default adds to a block's
 * count, releasing subtracts, and LiveReferences sums what is still held. The camera part is
 * separate: its message handlers either append to a static trace or run a function looked up by
 * the receiver's instance id.
 */
#include "RenderNodeTestSupport.h"

#include "Shaders/Tinctor/ShaderPass.h"

#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageHandler.h"
#include "Objects/GameObjects/MessageIdentifiers.h"

namespace
{
// The functions in the table take no system argument, so at most one system may be alive at a
// time.
FakeMaterialSystem* gCurrent = nullptr;

MaterialAcquireResult FakeAcquire(int id, bool fromJob, SharedMaterialData** out, int* customQueue)
{
    FakeMaterialSystem& system = *gCurrent;
    *out = nullptr;
    *customQueue = -1;
    // Id 0 is refused even if a block was added under it, and a missing material is not counted as
    // a job acquisition.
    auto found = system.materials.find(id);
    if (id == 0 || found == system.materials.end())
        return kMaterialMissing;
    // Only jobs are turned away by notReadyOnJobs; the same id asked for on the main thread is
    // acquired.
    if (fromJob)
    {
        ++system.jobAcquisitions;
        if (system.notReadyOnJobs.count(id) != 0)
            return kMaterialNotReady;
    }
    // This reference belongs to the caller, who gives it back through FakeRelease.
    found->second->refs.fetch_add(1);
    *out = AsShared(*found->second);
    *customQueue = system.customQueues.at(id);
    return kMaterialAcquired;
}
SharedMaterialData* FakeDefault()
{
    gCurrent->DefaultMaterial().refs.fetch_add(1);
    return AsShared(gCurrent->DefaultMaterial());
}
// Only counts: the blocks are freed by the system's destructor, never by a count reaching zero.
void FakeRelease(SharedMaterialData* data) { AsBlock(data).refs.fetch_sub(1); }
Shader* FakeShader(const SharedMaterialData& data) { return AsBlock(&data).shader; }
int FakeInstanceID(const SharedMaterialData& data) { return AsBlock(&data).instanceID; }
bool FakeTag(const SharedMaterialData& data, int tag, int* value)
{
    auto& tags = AsBlock(&data).tagOverrides;
    auto found = tags.find(tag);
    if (found == tags.end())
        return false;
    *value = found->second;
    return true;
}
const ShaderPropertySheet* FakeProperties(const SharedMaterialData& data) { return AsBlock(&data).properties; }
const ChannelAssigns* FakeApplyPass(const SharedMaterialData& data, ShaderPassContext& context, Shader*, Tinctor::Pass* pass, int passIndex,
                                    GrabPassCache* grabCache, bool* batching, InstancingLayout* layout)
{
    FakeMaterialSystem& system = *gCurrent;
    // Logged before the grab branch, so grab passes appear too. Pass 0 of material 3 reads "pass
    // 3/0".
    system.passLog.push_back("pass " + std::to_string(AsBlock(&data).instanceID) + "/" + std::to_string(passIndex));
    // A grab pass grabs as a material applies it, and draws nothing.
    if (pass != nullptr && pass->kind == Tinctor::kPassGrab)
    {
        *batching = false;
        *layout = InstancingLayout{};
        return pass->ApplyPass(0, nullptr, context, nullptr, grabCache);
    }
    *batching = system.passAllowsBatching;
    *layout = system.passLayout;
    return system.passChannels;
}
}  // namespace

FakeMaterialSystem::FakeMaterialSystem()
{
    gCurrent = this;
    // The default is not in the materials map, so acquiring -7 by id finds nothing unless a test
    // adds it.
    m_Default.instanceID = -7;
    SetRenderMaterialFunctions(RenderMaterialFunctions{FakeAcquire, FakeDefault, FakeRelease, FakeShader, FakeInstanceID, FakeTag,
                                                       FakeProperties, FakeApplyPass, nullptr});
}

FakeMaterialSystem::~FakeMaterialSystem()
{
    // The table goes first, so that no fake function can be reached through it once the blocks are
    // deleted.
    ResetRenderMaterialFunctions();
    for (FakeMaterialBlock* block : m_Owned)
        delete block;
    gCurrent = nullptr;
}

FakeMaterialSystem* FakeMaterialSystem::Current() { return gCurrent; }

// Adding an id twice makes the maps point to the new block, while the old one stays owned and
// counted.
FakeMaterialBlock& FakeMaterialSystem::Add(int instanceID, int customQueue, Shader* shader)
{
    FakeMaterialBlock* block = new FakeMaterialBlock();
    block->instanceID = instanceID;
    block->shader = shader;
    m_Owned.push_back(block);
    materials[instanceID] = block;
    customQueues[instanceID] = customQueue;
    return *block;
}

int FakeMaterialSystem::LiveReferences() const
{
    // Each block starts at 1, which is subtracted here: two references on one material and one on
    // the default give 3.
    int live = m_Default.refs.load() - 1;
    for (const FakeMaterialBlock* block : m_Owned)
        live += block->refs.load() - 1;
    return live;
}

// ---------------------------------------------------------------------------------------------

IMPLEMENT_OBJECT_CLASS(CameraMessageRecorder, "CameraMessageRecorder", false, false)

std::vector<std::string>& CameraTrace()
{
    static std::vector<std::string> trace;
    return trace;
}

std::function<std::string()>& CameraTraceSuffix()
{
    static std::function<std::string()> suffix;
    return suffix;
}

// The suffix runs as the entry is recorded, and is tested first because calling an empty
// std::function throws.
void AddCameraTrace(const std::string& entry) { CameraTrace().push_back(entry + (CameraTraceSuffix() ? CameraTraceSuffix()() : std::string())); }

namespace
{
void RecordCameraMessage(void*, int messageIndex, MessageData&) { AddCameraTrace(GameObject::GetMessageHandler().GetMessageName(messageIndex)); }

void ReceiveWillRenderObject(void* receiver, int, MessageData&)
{
    auto& receivers = WillRenderObjectReceivers();
    auto it = receivers.find(static_cast<Object*>(receiver)->GetInstanceID());
    if (it != receivers.end())
    {
        std::function<void()> run = it->second;  // the function may remove its own entry
        run();
    }
}
}  // namespace

std::map<int, std::function<void()>>& WillRenderObjectReceivers()
{
    static std::map<int, std::function<void()>> receivers;
    return receivers;
}

// Empty because the handlers are registered by a callback of their own, passed in
// RegisterCameraMessageRecorder.
void CameraMessageRecorder::InitializeClass() {}

void RegisterCameraMessageRecorderHandlers()
{
    GameObject::RegisterMessageHandler(kClassIDCameraMessageRecorder, kPreCull, RecordCameraMessage, 0);
    GameObject::RegisterMessageHandler(kClassIDCameraMessageRecorder, kPreRender, RecordCameraMessage, 0);
    GameObject::RegisterMessageHandler(kClassIDCameraMessageRecorder, kPostRender, RecordCameraMessage, 0);
    // Unlike the three above, this message leaves no trace entry by itself; a receiver without a
    // stored function ignores it.
    GameObject::RegisterMessageHandler(kClassIDCameraMessageRecorder, kOnWillRenderObject, ReceiveWillRenderObject, 0);
}

void RegisterCameraMessageRecorder()
{
    RegisterInitializeClassCallback(kClassIDCameraMessageRecorder, &CameraMessageRecorder::RegisterClassA, &RegisterCameraMessageRecorderHandlers,
                                    nullptr, nullptr);
}
