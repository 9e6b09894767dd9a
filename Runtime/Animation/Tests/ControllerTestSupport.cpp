#include "ControllerTestSupport.h"

#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Serialization/TransferRedirects.h"

IMPLEMENT_OBJECT_CLASS(TestAnimatorController, "TestAnimatorController", false, false)

TestAnimatorController::TestAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_Clips(kMemAnimation)
{
    m_Constant = CreateTestControllerConstant(m_Memory, {{}});
}

void RegisterControllerTestClass()
{
    RegisterInitializeClassCallback(
        kClassIDTestAnimatorController,
        [] {
            RegisterRuntimeAnimatorControllerClass();
            TestAnimatorController::RegisterClassA();
            RegisterTransferRedirects<TestAnimatorController>();
        },
        [] {
            GameObject::RegisterMessageHandler(
                kClassIDTestAnimatorController, kDidModifyAnimatorController,
                [](void* receiver, int, MessageData&) { ++static_cast<TestAnimatorController*>(receiver)->m_ModifiedMessages; }, 0);
        },
        nullptr, nullptr);
}

ControllerConstant* CreateTestControllerConstant(BlobAllocator& memory, const std::vector<std::vector<SkeletonMaskElement> >& masks)
{
    ControllerConstant* constant = memory.Construct<ControllerConstant>();
    constant->m_LayerArray.Create(masks.size(), memory);
    for (size_t i = 0; i < masks.size(); ++i)
    {
        LayerConstant* layer = memory.Construct<LayerConstant>();
        constant->m_LayerArray[i].Set(layer);
        if (masks[i].empty())
            continue;
        SkeletonMask* mask = memory.Construct<SkeletonMask>();
        mask->m_Data.Assign(masks[i].data(), masks[i].size(), memory);
        layer->m_SkeletonMask.Set(mask);
    }
    return constant;
}
