/*
 * Keeps one ClusterRenderer in gRenderer and connects it to the engine through callbacks, a frame
 * hook and script bindings. A static record hands the module's functions to the module manager;
 * its setup step registers for graphics initialisation and quit. Graphics initialisation creates
 * the renderer, publishes it as the interface and lets it build a master or slave synchroniser
 * from the command line. From then on the hook, the quit callback and the bindings go through the
 * interface pointer and check it for null. Quitting drops only the synchroniser; the renderer
 * object stays until cleanup or the next graphics initialisation.
 */
#include "Cluster/ClusterRenderer.h"

#include "Cluster/ClusterSync.h"
#include "ClusterRendererModuleBindings.gen.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/PlayerSettings.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Objects/Modules/ModuleManager.h"

#include <cstdlib>

namespace
{
const int kDefaultTimeoutMs = 1000;
const int kDefaultPacketSize = 3500;
const int kDefaultFragmentSize = 3000;

ClusterRenderer* gRenderer = nullptr;

// Positions count from 1, so position 4 reads values[3] and three values give the fallback. Text
// that is no number becomes 0 through atoi, not the fallback.
int Number(const ArgvValues& values, size_t position, int fallback)
{
    return values.size() >= position ? atoi(values[position - 1].c_str()) : fallback;
}

// Packet and fragment sizes are 16-bit on the wire: larger ones are refused, not wrapped.
bool CheckSize(int value, const char* what)
{
    // The callers cast to uint16_t afterwards, where 65536 would turn into 0.
    if (value >= 1 && value <= 65535)
        return true;
    ErrorString(Format("Cluster Renderer : the %s size %d is out of range (1 to 65535).", what, value));
    return false;
}

// Values in order: slave count, own address, one that is not read here, time-out, packet size,
// fragment size. The first two are required. Null means the process runs without a cluster.
ClusterSync* MakeMaster(const ArgvValues& values)
{
    if (values.size() < 2)
        return nullptr;
    const int slaves = Number(values, 1, 0);
    const int timeout = Number(values, 4, kDefaultTimeoutMs);
    const int packetSize = Number(values, 5, kDefaultPacketSize);
    const int fragmentSize = Number(values, 6, kDefaultFragmentSize);
    ClusterAddress own;
    // Everything is checked before the first allocation, so a refusal has nothing to free. The
    // parsed address is discarded: OpenHost takes the text again.
    if (!CheckSize(packetSize, "packet") || !CheckSize(fragmentSize, "fragment") || !ParseClusterAddress(values[1].c_str(), own))
        return nullptr;
    ClusterMasterNode* node = QORVA_NEW(ClusterMasterNode, kMemClusterRenderer)(uint16_t(packetSize), uint16_t(fragmentSize));
    node->OpenHost(values[1].c_str(), slaves, true);
    return QORVA_NEW(MasterClusterSync, kMemClusterRenderer)(node, slaves, timeout);
}

// Values in order: node index, master address, own address, time-out, packet size, fragment size.
// The first three are required.
ClusterSync* MakeSlave(const ArgvValues& values)
{
    if (values.size() < 3)
        return nullptr;
    const int index = Number(values, 1, 0);
    const int timeout = Number(values, 4, kDefaultTimeoutMs);
    const int packetSize = Number(values, 5, kDefaultPacketSize);
    const int fragmentSize = Number(values, 6, kDefaultFragmentSize);
    ClusterAddress master, own;
    if (!CheckSize(packetSize, "packet") || !CheckSize(fragmentSize, "fragment") || !ParseClusterAddress(values[1].c_str(), master) ||
        !ParseClusterAddress(values[2].c_str(), own))
        return nullptr;
    ClusterSlaveNode* node = QORVA_NEW(ClusterSlaveNode, kMemClusterRenderer)(uint16_t(packetSize), uint16_t(fragmentSize), values[1].c_str());
    // The host must be opened before the synchroniser is built: its constructor looks at the host
    // id and marks the slave disconnected when that is -1.
    node->OpenHost(values[2].c_str(), 1, false);
    return QORVA_NEW(SlaveClusterSync, kMemClusterRenderer)(node, index, timeout);
}

void DestroyRenderer()
{
    if (gRenderer == nullptr)
        return;
    // The interface is withdrawn only if it is still this renderer, so another installed
    // implementation stays, and before the delete, so that no caller finds a dangling pointer.
    if (GetIClusterRenderer() == gRenderer)
        SetIClusterRenderer(nullptr);
    QORVA_DELETE(gRenderer, kMemClusterRenderer);
    gRenderer = nullptr;
}

void SetupRendererModule()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.gfxInitializedCallbacks.Register(ClusterRendererGraphicsInitialized);
    callbacks.quitCallbacks.Register(ClusterRendererQuit);
}

struct ClusterRendererModuleRecord
{
    // Runs during static initialisation, which is how the module becomes known without an explicit
    // call.
    ClusterRendererModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerICalls = RegisterClusterNetworkBindings;
        callbacks.setup = SetupRendererModule;
        callbacks.cleanup = CleanupClusterRendererModule;
        SetModuleCallbacks(kModuleClusterRenderer, callbacks);
    }
} gClusterRendererModuleRecord;
}  // namespace

ClusterRenderer::~ClusterRenderer()
{
    Shutdown();
}

void ClusterRenderer::Initialize()
{
    // A repeated call would otherwise leak the previous synchroniser. If both options are given,
    // "server" wins.
    Shutdown();
    if (HasARGV("server"))
        m_Sync = MakeMaster(GetValuesForARGV("server"));
    else if (HasARGV("client"))
        m_Sync = MakeSlave(GetValuesForARGV("client"));
    if (m_Sync == nullptr)
        return;
    printf_console("Cluster Renderer Log : ARG list\n");
    PrintARGV();
    // An unfocused node keeps running.
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        settings->runInBackground = true;
}

void ClusterRenderer::SynchronizeFrame()
{
    if (m_Sync != nullptr)
        m_Sync->Step();
}

// Without a synchroniser the process counts as its own master, and IsDisconnected is true at the
// same time.
bool ClusterRenderer::IsMasterOfCluster()
{
    return m_Sync == nullptr || m_Sync->IsMaster();
}

bool ClusterRenderer::IsDisconnected()
{
    return m_Sync == nullptr || m_Sync->IsDisconnected();
}

// Can be called repeatedly, and the object can be initialised again afterwards.
void ClusterRenderer::Shutdown()
{
    if (m_Sync != nullptr)
        QORVA_DELETE(m_Sync, kMemClusterRenderer);
    m_Sync = nullptr;
}

// A master also reports -1 until SetNodeIndex gives it another index.
int ClusterRenderer::GetNodeIndex()
{
    return m_Sync != nullptr ? m_Sync->GetNodeIndex() : -1;
}

void ClusterRenderer::SetNodeIndex(int index)
{
    if (m_Sync != nullptr)
        m_Sync->SetNodeIndex(index);
}

void ClusterRendererGraphicsInitialized()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr || !settings->hasClusterRendering)
        return;
    gPlayerLoopCallbacks.clusterRenderer = ClusterRendererFrameHook;
    // The callback may come again; the old renderer and its synchroniser go before the new one is
    // made.
    DestroyRenderer();
    gRenderer = QORVA_NEW(ClusterRenderer, kMemClusterRenderer)();
    SetIClusterRenderer(gRenderer);
    gRenderer->Initialize();
}

void ClusterRendererQuit()
{
    if (IClusterRenderer* renderer = GetIClusterRenderer())
        renderer->Shutdown();
}

void CleanupClusterRendererModule()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.gfxInitializedCallbacks.Unregister(ClusterRendererGraphicsInitialized);
    callbacks.quitCallbacks.Unregister(ClusterRendererQuit);
    // The slot is cleared only while it holds this module's hook.
    if (gPlayerLoopCallbacks.clusterRenderer == ClusterRendererFrameHook)
        gPlayerLoopCallbacks.clusterRenderer = nullptr;
    DestroyRenderer();
}

void ClusterRendererFrameHook()
{
    if (IClusterRenderer* renderer = GetIClusterRenderer())
        renderer->SynchronizeFrame();
}

// ---- ClusterNetwork ----

uint8_t ClusterNetwork_get_isMasterOfCluster()
{
    IClusterRenderer* renderer = GetIClusterRenderer();
    // With no renderer at all the answer is 0, unlike a renderer without a synchroniser, which
    // answers 1.
    return renderer != nullptr && renderer->IsMasterOfCluster() ? 1 : 0;
}

uint8_t ClusterNetwork_get_isDisconnected()
{
    IClusterRenderer* renderer = GetIClusterRenderer();
    return renderer == nullptr || renderer->IsDisconnected() ? 1 : 0;
}

int32_t ClusterNetwork_get_nodeIndex()
{
    IClusterRenderer* renderer = GetIClusterRenderer();
    return renderer != nullptr ? renderer->GetNodeIndex() : -1;
}

void ClusterNetwork_set_nodeIndex(int32_t value)
{
    if (IClusterRenderer* renderer = GetIClusterRenderer())
        renderer->SetNodeIndex(value);
}

void RegisterClusterNetworkBindings()
{
    RegisterBindingGroup(kClusterRendererBindingNames, kClusterRendererBindingFunctions);
}
