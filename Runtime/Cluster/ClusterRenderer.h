#pragma once
// The cluster renderer module: with the build setting "hasClusterRendering", at the end of graphics
// initialisation it installs the frame hook of slot 0 and makes the module interface, whose
// Initialize reads "server" (master) or "client" (slave) from the command line and makes the
// node's synchroniser; quitting shuts it down.

#include "Objects/Modules/ModuleInterfaces.h"

class ClusterSync;

class ClusterRenderer : public IClusterRenderer
{
public:
    ClusterRenderer() : m_Sync(nullptr) {}
    ~ClusterRenderer() override;
    void Initialize() override;
    void SynchronizeFrame() override;
    bool IsMasterOfCluster() override;
    bool IsDisconnected() override;
    void Shutdown() override;
    int GetNodeIndex() override;
    void SetNodeIndex(int index) override;

    ClusterSync* GetSync() const { return m_Sync; }

private:
    ClusterSync* m_Sync;
};

// The module's callbacks and the hook (also for tests).
void ClusterRendererGraphicsInitialized();
void ClusterRendererQuit();
void CleanupClusterRendererModule();
void ClusterRendererFrameHook();
void RegisterClusterNetworkBindings();
