#pragma once
// A plain controller for the tests: a clip list, one layer without a skeleton mask and no
// parameters; it counts the controller-modified messages it receives as a user.
#include "Animation/RuntimeAnimatorController.h"

enum
{
    kClassIDTestAnimatorController = 323
};

class TestAnimatorController : public RuntimeAnimatorController
{
    DECLARE_OBJECT_CLASS_ID(TestAnimatorController, kClassIDTestAnimatorController, RuntimeAnimatorController)
public:
    TestAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode);
    const ControllerConstant* GetControllerConstant(bool) override { return &m_Constant; }
    ClipSetBindings* GetAnimationSetBindings() override { return nullptr; }
    const AnimationClipReferences& GetAnimationClips() override { return m_Clips; }
    QorvaStr StringFromID(uint32_t) override { return "state"; }
    bool IsMultiThreadedStateMachine() override { return true; }
    void CollectAnimationClips(AnimationClipReferences& out) override { out = m_Clips; }

    AnimationClipReferences m_Clips;
    ControllerLayer m_Layer;
    ControllerConstant m_Constant;
    int m_ModifiedMessages = 0;
};

void RegisterControllerTestClass();
