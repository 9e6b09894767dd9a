#include "ControllerTestSupport.h"

#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Serialization/TransferRedirects.h"

IMPLEMENT_OBJECT_CLASS(TestAnimatorController, "TestAnimatorController", false, false)

TestAnimatorController::TestAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_Clips(kMemAnimation)
{
    m_Constant.m_LayerCount = 1;
    m_Constant.m_LayerArray = &m_Layer;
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
