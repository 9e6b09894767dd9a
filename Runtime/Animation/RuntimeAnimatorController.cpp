#include "Animation/RuntimeAnimatorController.h"

#include "Animation/AnimationClip.h"
#include "Objects/GameObjects/MessageIdentifiers.h"

IMPLEMENT_OBJECT_CLASS(RuntimeAnimatorController, "RuntimeAnimatorController", true, false)

RuntimeAnimatorController::RuntimeAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_AnimatorUsers(this), m_ClipUsers(this)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController()
{
    m_AnimatorUsers.Clear();
    m_ClipUsers.Clear();
}

void RuntimeAnimatorController::MainThreadCleanup()
{
    m_AnimatorUsers.SendMessageA(kDidModifyAnimatorController);
    m_AnimatorUsers.Clear();
    m_ClipUsers.Clear();
    Super::MainThreadCleanup();
}

void RuntimeAnimatorController::LinkClipUsers()
{
    m_ClipUsers.Clear();
    AnimationClipReferences clips(kMemTempAlloc);
    CollectAnimationClips(clips);
    m_ClipUsers.Reserve(clips.size());
    for (const PPtr<AnimationClip>& reference : clips)
        if (AnimationClip* clip = reference.Dereference())
            clip->AddUser(m_ClipUsers);
}

void RegisterRuntimeAnimatorControllerClass()
{
    if (Object::ClassIDToRTTI(kClassIDRuntimeAnimatorController) == nullptr)
        RuntimeAnimatorController::RegisterClassA();
}
