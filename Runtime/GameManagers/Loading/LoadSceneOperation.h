#pragma once
// LoadSceneOperation: loads a scene file with its shared-assets file on the preload thread; on the
// main thread it unloads the previous scenes when the load replaces them, awakes the new objects
// in class order, tells the game objects that the level was loaded and hands the scene back to the
// scene manager as loaded.

#include "GameManagers/Loading/LoadObjectsOperation.h"
#include "Serialization/AwakeFromLoadQueue.h"

#include <atomic>

#include "Objects/Scenes/RuntimeSceneManager.h"


class LoadSceneOperation : public LoadObjectsOperation
{
public:
    LoadSceneOperation(QorvaScene* scene, const QorvaStr& scenePath, int mode, bool allowActivation,
                       bool mustCompleteNextFrame);
    ~LoadSceneOperation() override;

    bool GetAllowSceneActivation() const override { return m_AllowActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { m_AllowActivation.store(allow); }
    void Perform() override;
    bool IntegrateTimeSliced(int budgetMs) override;
    void IntegrateMainThread() override;
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }

    int GetMode() const { return m_Mode; }
    const QorvaStr& GetScenePath() const { return m_ScenePath; }

private:
    void IntegrateScene();
    void AwakeScene();

    QorvaScene* m_Scene;
    QorvaStr m_ScenePath;
    AwakeFromLoadQueue m_AwakeQueue;
    int m_Mode;
    std::atomic<bool> m_AllowActivation;
    bool m_IntegrationReadySeen;
    bool m_MustCompleteNextFrame;
};

// Creates the operation for a scene record (the scene manager marked it loading) and queues it;
// returned with the creator's reference. The scene manager queues the unused-asset unload behind
// single loads itself.
LoadSceneOperation* CreateAndQueueLoadSceneOperation(QorvaScene* scene, const QorvaStr& scenePath, int mode,
                                                      bool allowActivation, bool mustCompleteNextFrame);

// Classes whose scene objects are integrated time-sliced rather than awoken with the scene.
bool IsTimeSlicedSceneClass(int classID);
