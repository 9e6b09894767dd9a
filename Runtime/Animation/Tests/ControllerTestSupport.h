#pragma once
// A plain controller for the tests: a clip list, one layer without a skeleton mask and no
// parameters; it counts the controller-modified messages it receives as a user.
#include "Animation/Constants/ControllerConstant.h"
#include "Animation/RuntimeAnimatorController.h"

#include <vector>

enum
{
    kClassIDTestAnimatorController = 323
};

class TestAnimatorController : public RuntimeAnimatorController
{
    DECLARE_OBJECT_CLASS_ID(TestAnimatorController, kClassIDTestAnimatorController, RuntimeAnimatorController)
public:
    TestAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode);
    const ControllerConstant* GetControllerConstant(bool) override { return m_Constant; }
    ClipSetBindings* GetAnimationSetBindings() override { return nullptr; }
    const AnimationClipReferences& GetAnimationClips() override { return m_Clips; }
    QorvaStr StringFromID(uint32_t) override { return "state"; }
    bool IsMultiThreadedStateMachine() override { return true; }
    void CollectAnimationClips(AnimationClipReferences& out) override { out = m_Clips; }

    AnimationClipReferences m_Clips;
    BlobAllocator m_Memory;
    ControllerConstant* m_Constant = nullptr;
    int m_ModifiedMessages = 0;
};

void RegisterControllerTestClass();

// A controller constant whose layers have the given skeleton masks (an empty list: no mask), made
// in `memory`.
ControllerConstant* CreateTestControllerConstant(BlobAllocator& memory, const std::vector<std::vector<SkeletonMaskElement> >& masks);
