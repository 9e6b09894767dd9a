/*
 * Binds an avatar, the clips of a controller or played graph, and the object's transforms into
 * evaluation buffers, and hands them to a tree of playables through m_EvaluationConstant.
 * InitializeBindings is the full path, and each of its steps reads what the one before it left in
 * m_Bindings. Changed assets and settings lead back to Clear, after which the binding is made
 * again. The root playable is either the Animator's own controller playable or a node found below
 * the output given to Play. Renderer events keep m_Visible current, which together with the
 * culling mode decides the root's play state.
 */
#include "Animation/Animator.h"

#include "Animation/AnimationClip.h"
#include "Animation/AnimatorAvatarRoot.h"
#include "Animation/AnimatorOverrideController.h"
#include "Animation/AnimatorValueBinding.h"
#include "Animation/Avatar.h"
#include "Animation/Director/DirectorManager.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/Renderer.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(Animator, "Animator", false, false)

int32_t SanitizeAnimatorMode(int32_t value, const char* field)
{
    if (value >= 0 && value <= 2)
        return value;
    WarningString(Format("Animator: stored %s %d is not a known mode; read as 0.", field, int(value)));
    return 0;
}

Animator::Animator(MemLabelIdentifier label, ObjectCreationMode mode)
    : DirectorPlayer(label, mode),
      m_Allocator(kMemAnimation),
      m_Renderers(kMemDynamicArray),
      m_AnimatedRenderers(kMemDynamicArray),
      m_AvatarUser(this),
      m_AssetUsers(this),
      m_PendingEvents(kMemTempJobAlloc),
      m_ControllerPlayables(kMemAnimation),
      m_Clips(kMemDynamicArray)
{
    // The recorder is built on m_Allocator, so it is made once the members exist and deleted in
    // the destructor body, while the allocator is still alive.
    m_Recorder = QORVA_NEW(AnimatorRecorder, kMemAnimation)(m_Allocator);
}

Animator::~Animator()
{
    DestroyControllerPlayable();
    ReleaseGenericBindings();
    ReleaseBindingSet();
    ReleaseSampleBindings();
    DropRenderers();
    QORVA_DELETE(m_Recorder, kMemAnimation);
}

// --- class hooks ---

void Animator::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDAnimator, kTransformChanged, &Animator::OnTransformChangedMessage, kMessageParameterInt);
    for (const MessageIdentifier* message : {&kDidModifyAnimatorController, &kDidModifyMotion, &kDidDeleteMotion, &kDidModifyAvatar})
        GameObject::RegisterMessageHandler(kClassIDAnimator, *message, &Animator::OnAssetModified, kMessageParameterNone);
    GameObject::RegisterMessageHandler(kClassIDAnimator, kDidAddComponent, &Animator::OnDidAddComponent, kClassIDComponent);
    // The check keeps a repeated class initialization from registering the callback twice;
    // CleanupClass takes it away again.
    CallbackArray& reloaded = GlobalCallbacks::Get().assembliesReloadedCallbacks;
    if (!reloaded.IsRegistered(&Animator::DropBindingsAfterAssemblyReload))
        reloaded.Register(&Animator::DropBindingsAfterAssemblyReload);
}

void Animator::CleanupClass() { GlobalCallbacks::Get().assembliesReloadedCallbacks.Unregister(&Animator::DropBindingsAfterAssemblyReload); }

void Animator::DropBindingsAfterAssemblyReload()
{
    // Only the clip list and the generic bindings go. Unlike Clear, this leaves the avatar binding
    // set and the controller playable's controller in place.
    dynamic_array<Object*> animators(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDAnimator, animators, false);
    for (Object* object : animators)
    {
        Animator& animator = *static_cast<Animator*>(object);
        animator.m_Clips.clear();
        animator.ReleaseGenericBindings();
    }
}

// Serves all four asset messages. It only lets go of the binding; EnsureInitialized makes it again
// later if the object is active.
void Animator::OnAssetModified(void* receiver, int, MessageData&) { static_cast<Animator*>(receiver)->Clear(); }

void Animator::OnTransformChangedMessage(void* receiver, int, MessageData& data)
{
    static_cast<Animator*>(receiver)->OnTransformChanged(data.intValue);
}

void Animator::OnDidAddComponent(void* receiver, int, MessageData& data)
{
    // A message without a component pointer is handled as if a renderer had been added, so the
    // renderer list is rebuilt in that case too.
    Object* added = static_cast<Object*>(data.pointer);
    if (added == nullptr || added->IsDerivedFrom(kClassIDRenderer))
        static_cast<Animator*>(receiver)->UpdateRendererCulling();
}

void RegisterAnimatorClass()
{
    RegisterInitializeClassCallback(
        kClassIDAnimator,
        [] {
            Animator::RegisterClassA();
            RegisterTransferRedirects<Animator>();
        },
        Animator::InitializeClass, nullptr, Animator::CleanupClass);
}

// --- Object, Behaviour and DirectorPlayer operations ---

void Animator::MainThreadCleanup()
{
    m_AvatarUser.Clear();
    m_AssetUsers.Clear();
    // Clear still works on the controller playable (it releases it and takes its controller away),
    // so it has to run before DestroyControllerPlayable deletes the node.
    Clear();
    DestroyControllerPlayable();
    DropRenderers();
    DirectorPlayer::MainThreadCleanup();
}

void Animator::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    Rebind();
}

void Animator::Reset()
{
    Super::Reset();
    m_HasTransformHierarchy = true;
    m_ApplyRootMotion = false;
    m_CullingMode = kCullingAlwaysAnimate;
    m_UpdateMode = kUpdateNormal;
}

void Animator::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // Clear touches neither m_AnimatedRenderers nor m_Renderers, so the custom properties and the
    // event callbacks are taken back separately here.
    ClearAnimatedRendererProperties();
    Clear();
    DropRenderers();
}

void Animator::AddToManager()
{
    GameObject* go = GetGameObjectPtr();
    // This reaches SetRootPlayable through Animator::Play. When the controller playable is already
    // the root, that returns at once and the existing binding is kept.
    if (go != nullptr && go->IsActive() && GetEnabled() && m_ControllerPlayable != nullptr)
        Play(m_ControllerPlayable, nullptr);
    if (m_RootPlayable != nullptr)
    {
        m_RootPlayable->PrepareEvaluation(&m_EvaluationConstant);
        AnimationPlayable::PrepareEvaluationTree(m_RootPlayable, &m_EvaluationConstant);
    }
}

void Animator::RemoveFromManager() { Stop(); }

int32_t Animator::GetTimeUpdateMode() const
{
    // Animating with physics also runs on scaled time; it differs from the normal mode only in the
    // stage that SelectStage picks.
    return m_UpdateMode == kUpdateUnscaledTime ? PlayerState::kTimeModeUnscaled : PlayerState::kTimeModeScaled;
}

void Animator::SelectStage()
{
    if (m_State != nullptr)
        m_State->SetStage(m_UpdateMode == kUpdateAnimatePhysics ? 0 : 3);
}

void Animator::Play(Playable* output, MonoObject* customData)
{
    DirectorPlayer::Play(output, customData);
    // The output may be a non-animation node, in which case the root is the first animation
    // playable down its chain of input 0s. If that differs from the current root, SetRootPlayable
    // clears the whole binding.
    SetRootPlayable(AnimationPlayable::Resolve(output));
}

void Animator::OnGraphOutputChanged(FrameData&, Playable*, int32_t)
{
    // Clear takes the controller away from the own controller playable, so a null controller here
    // means the binding was dropped. Nothing is bound from this callback in that state.
    if ((m_ControllerPlayable != nullptr && m_ControllerPlayable->GetController() == nullptr) || m_RootPlayable == nullptr)
        return;
    if (!IsInitialized())
    {
        WriteDefaultValues();
        InitializeBindings();
    }
    else if (m_RootPlayable->NeedsRebind())
    {
        // The defaults have to be written while the old binding is alive, since both the values
        // and their targets are read from it. After ReleaseGenericBindings the animated properties
        // would stay at their last animated values.
        WriteDefaultValues();
        m_Clips.clear();
        ReleaseGenericBindings();
        if (m_ControllerPlayable != nullptr)
            m_ControllerPlayable->InvalidateBindings();
        BindGenericBindings();
        // Also refills the evaluation constant that ReleaseGenericBindings reset, renews the layer
        // masks and prepares the tree.
        CreateControllerPlayable();
    }
    // The root is tested again because the calls above can change it: CreateControllerPlayable
    // makes the controller playable the root whenever a controller is set.
    if (m_RootPlayable != nullptr)
        m_RootPlayable->PrepareEvaluation(&m_EvaluationConstant);
}

void Animator::OnTransformChanged(int mask)
{
    // A change that arrives before the binding exists can be dropped, because BuildBindingSet
    // reads the whole transform when it creates the root state.
    if (!m_Bindings.initialized || m_Bindings.rootState == nullptr)
        return;
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return;
    // m_AvatarX mirrors the world transform of the Animator's own object, not of the avatar root.
    // Only the parts named in the mask are read again, so a pure move leaves rotation and scale
    // untouched.
    xform& x = m_Bindings.rootState->m_AvatarX;
    if (mask & kTransformChangePosition)
    {
        const Vector3f p = transform->GetPosition();
        x.t = float3{p.x, p.y, p.z};
    }
    if (mask & kTransformChangeRotation)
    {
        const Quaternionf q = transform->GetRotation();
        x.q = float4{q.x, q.y, q.z, q.w};
    }
    if (mask & kTransformChangeScale)
    {
        const Vector3f s = transform->GetLossyScale();
        x.s = float3{s.x, s.y, s.z};
    }
}

const dynamic_array<int32_t>* Animator::GetBehaviourIds() const
{
    // The pointer leads into the controller playable's own list, so it must not be kept beyond the
    // life of that playable. Without a controller the result is null, not an empty list.
    return (m_Controller.GetInstanceID() != 0) && m_ControllerPlayable != nullptr ? &m_ControllerPlayable->GetBehaviourIds() : nullptr;
}

// --- serialized fields ---

Avatar* Animator::GetAvatar() const { return m_Avatar.Dereference(); }
RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const { return m_Controller.Dereference(); }

void Animator::SetAvatar(Avatar* avatar)
{
    // Compared by instance ID, with null counting as 0, so setting the same avatar again does not
    // restart anything.
    if (m_Avatar.GetInstanceID() == (avatar != nullptr ? avatar->GetInstanceID() : 0))
        return;
    m_Avatar = PPtr<Avatar>(avatar);
    Rebind();
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    const int id = controller != nullptr ? controller->GetInstanceID() : 0;
    if (m_Controller.GetInstanceID() == id)
        return;
    AnimatorOverrideController* override = dynamic_cast<AnimatorOverrideController*>(controller);
    // An override controller with nothing beneath it is refused before any member changes, so the
    // current controller keeps running.
    if (override != nullptr && override->GetController() == nullptr)
    {
        ErrorStringObject(Format("Could not set Runtime Animator Controller. The controller %s is an AnimatorOverrideController with no "
                                 "AnimatorController to override.",
                                 controller->GetName()),
                          controller);
        return;
    }
    RuntimeAnimatorController* current = m_Controller.Dereference();
    // The state machines keep their state only when the new controller is an override and both
    // resolve to the same innermost controller. Going from controller C to an override of C, or
    // between two overrides of C, takes this path; going from an override back to C itself does
    // not and ends in a full Rebind.
    if (override != nullptr && current != nullptr && ResolveInnermostController(controller) == ResolveInnermostController(current) &&
        m_Bindings.avatarConstant != nullptr && m_ControllerPlayable != nullptr)
    {
        // Has to be set before BindGenericBindings, which takes the clips, the controller constant
        // and the clip bindings from m_Controller.
        m_Controller = PPtr<RuntimeAnimatorController>(controller);
        m_ControllerPlayable->SetControllerKeepState(controller);
        // The swap does not pass through Clear, so the collected list is dropped by hand;
        // CreateControllerPlayable collects it again.
        m_ControllerPlayables.clear();
        m_ControllerPlayablesCollected = false;
        BindGenericBindings();
        CreateControllerPlayable();
        return;
    }
    m_Controller = PPtr<RuntimeAnimatorController>(controller);
    Rebind();
}

void Animator::SetCullingMode(int mode)
{
    if (mode == m_CullingMode)
        return;
    m_CullingMode = mode;
    GameObject* go = GetGameObjectPtr();
    // Must precede ApplyRootPlayState, which reads the m_Visible that this call works out for the
    // new mode.
    if (go != nullptr && go->IsActive())
        UpdateRendererCulling();
    ApplyRootPlayState();
}

void Animator::SetUpdateMode(int mode)
{
    if (mode == m_UpdateMode)
        return;
    m_UpdateMode = mode;
    GameObject* go = GetGameObjectPtr();
    if (IsWorldPlaying() && go != nullptr && go->IsActive() && GetEnabled() && m_RootPlayable != nullptr)
    {
        // The root is stopped and played again under the new mode. Calling DirectorPlayer::Play
        // directly leaves out SetRootPlayable, so root and bindings stay as they are.
        AnimationPlayable* root = m_RootPlayable;
        Stop();
        DirectorPlayer::Play(root, nullptr);
    }
}

void Animator::SetHasTransformHierarchy(bool value)
{
    if (value == m_HasTransformHierarchy)
        return;
    m_HasTransformHierarchy = value;
    Clear();
    // Bound again at once over the changed hierarchy: a binding made lazily inside the frame would
    // give the controller's state machines their first step a frame late.
    GameObject* go = GetGameObjectPtr();
    // An inactive object is only cleared here; its binding waits until it is active.
    if (go != nullptr && go->IsActive())
    {
        InitializeBindings();
        UpdateRendererCulling();
    }
}

// --- binding life ---

bool Animator::EnsureInitialized()
{
    GameObject* go = GetGameObjectPtr();
    // An inactive object is never bound from here, so callers have to check the result.
    if (!IsInitialized() && go != nullptr && go->IsActive())
        InitializeBindings();
    // The speed is handed to the controller playable on every call, bound just now or long ago, so
    // a changed m_Speed arrives without a rebind.
    if ((m_Controller.GetInstanceID() != 0) && m_ControllerPlayable != nullptr)
        m_ControllerPlayable->SetSpeed(m_Speed);
    return IsInitialized();
}

void Animator::Rebind()
{
    Clear();
    // Forgotten only after Clear, which still has to invalidate the old root's bindings and
    // release its behaviours. With a controller set, CreateControllerPlayable puts the controller
    // playable back as root; a root that came from a played graph is not restored here.
    m_RootPlayable = nullptr;
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive())
    {
        InitializeBindings();
        UpdateRendererCulling();
    }
}

void Animator::InitializeBindings()
{
    Clear();
    // The order matters. BindGenericBindings needs the avatar constant, the result and the exposed
    // transforms made here; CreateControllerPlayable reads the layer masks from the generic
    // bindings; CollectAnimatedRenderers reads their float targets.
    BindAvatar();
    BindGenericBindings();
    CreateControllerPlayable();
    CollectAnimatedRenderers();
}

void Animator::Clear()
{
    // Listeners are told first, while the bindings they may refer to still exist.
    InvokeEvent(kAnimatorModifiedEvent);
    // Running evaluation jobs have to finish before the buffers below are freed.
    SyncFence(m_Bindings.jobFence);
    ReleaseBindingSet();
    m_Clips.clear();
    ReleaseGenericBindings();
    if (m_ControllerPlayable != nullptr)
    {
        // The playable object itself survives. Having lost its controller, it fails the comparison
        // in CreateControllerPlayable and is given the controller again there.
        m_ControllerPlayable->Release();
        m_ControllerPlayable->SetController(nullptr);
    }
    if (m_RootPlayable != nullptr)
        m_RootPlayable->InvalidateBindings();
    m_ControllerPlayables.clear();
    m_ControllerPlayablesCollected = false;
    if (m_RootPlayable != nullptr)
        m_RootPlayable->ReleaseStateMachineBehaviours();
    m_PendingEvents.clear();
    GameObject* go = GetGameObjectPtr();
    // An active, enabled Animator keeps playing through a rebind; only one that could not be
    // playing anyway is stopped.
    if (!(go != nullptr && go->IsActive() && GetEnabled()))
        Stop();
    // BindAvatar and BindGenericBindings add these users again for whatever assets they then bind.
    m_AssetUsers.Clear();
    m_AvatarUser.Clear();
}

void Animator::BindAvatar()
{
    Avatar* avatar = m_Avatar.Dereference();
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetConstant() : nullptr;
    if (constant != nullptr)
        avatar->GetUserList().AddUser(m_AvatarUser);
    BuildBindingSet(m_Bindings, constant, false, m_DefaultAvatarMemory);
}

void Animator::BuildBindingSet(AvatarBindingSet& set, const AvatarConstant* constant, bool forceSkeleton, BlobBlockMemory*& defaultMemory)
{
    // Without an avatar constant an empty one is built, so that the code below has a skeleton
    // description to work from. It lives in defaultMemory, which is emptied and reused if it
    // already exists, and ownsAvatarConstant tells ReleaseBindingSet to delete it.
    if (constant == nullptr)
    {
        if (defaultMemory == nullptr)
            defaultMemory = QORVA_NEW(BlobBlockMemory, kMemAnimation)();
        else
            defaultMemory->FreeAll();
        constant = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), *defaultMemory);
        set.ownsAvatarConstant = true;
    }
    set.avatarConstant = constant;
    if (constant == nullptr)
        return;
    set.rootState = CreateAnimatorRootState(m_Allocator);
    set.input = CreateAnimatorInput(m_Allocator);
    set.workspace = CreateAnimatorPoseWorkspace(*constant, m_Allocator);
    set.result = CreateAnimatorEvaluationResult(*constant, forceSkeleton || m_HasTransformHierarchy, m_Allocator);
    Transform* root = GetAvatarRoot();
    const Skeleton* skeleton = constant->m_AvatarSkeleton.Get();
    if (root != nullptr && skeleton != nullptr && skeleton->NodeCount() != 0 && m_HasTransformHierarchy)
    {
        // The skeleton stores each parent inside its node, while the view takes a plain array. The
        // view points into this temporary array, so it is valid only to the end of the block.
        dynamic_array<int32_t> parents(kMemTempAlloc);
        parents.resize_uninitialized(skeleton->NodeCount());
        for (uint32_t i = 0; i < skeleton->NodeCount(); ++i)
            parents[i] = skeleton->m_Node[i].m_ParentId;
        const SkeletonView view{parents.data(), skeleton->m_ID.data(), skeleton->NodeCount()};
        const BlobArray<int32_t>& human = constant->m_HumanSkeletonIndexArray;
        set.transformBindings = CreateSkeletonTransformBinding(*root, view, human.data(), human.size());
    }
    else if (root != nullptr && skeleton != nullptr && skeleton->NodeCount() != 0 && !forceSkeleton)
        set.exposedTransforms = CreateExposedTransformBinding(*root, constant);
    // The root state starts from the Animator's own transform; from then on OnTransformChanged
    // keeps it up to date.
    if (Transform* own = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponentTransform() : nullptr)
    {
        const Vector3f p = own->GetPosition();
        const Quaternionf q = own->GetRotation();
        const Vector3f s = own->GetLossyScale();
        set.rootState->m_AvatarX.t = float3{p.x, p.y, p.z};
        set.rootState->m_AvatarX.q = float4{q.x, q.y, q.z, q.w};
        set.rootState->m_AvatarX.s = float3{s.x, s.y, s.z};
    }
    // Set last, because OnTransformChanged takes it as the sign that the set can be written to.
    set.initialized = true;
}

void Animator::ReleaseBindingSet() { ReleaseBindingSet(m_Bindings, m_DefaultAvatarMemory); }

void Animator::ReleaseBindingSet(AvatarBindingSet& set, BlobBlockMemory*& defaultMemory)
{
    // A job may still be using these buffers, so it is waited for before the first one is freed.
    SyncFence(set.jobFence);
    FreeAnimatorInput(set.input, m_Allocator);
    FreeAnimatorPoseWorkspace(set.workspace, m_Allocator);
    FreeAnimatorRootState(set.rootState, m_Allocator);
    FreeAnimatorEvaluationResult(set.result, m_Allocator);
    DestroySkeletonTransformBinding(set.transformBindings);
    DestroyExposedTransformBinding(set.exposedTransforms);
    set.exposedTransforms = nullptr;
    set.input = nullptr;
    set.workspace = nullptr;
    set.rootState = nullptr;
    set.result = nullptr;
    set.transformBindings = nullptr;
    set.avatarConstant = nullptr;
    // An avatar asset's constant belongs to the asset and is merely forgotten. The built one goes
    // with its memory, and as defaultMemory is a reference, nulling it makes the next
    // BuildBindingSet allocate anew.
    if (set.ownsAvatarConstant && defaultMemory != nullptr)
    {
        QORVA_DELETE(defaultMemory, kMemAnimation);
        defaultMemory = nullptr;
    }
    set.ownsAvatarConstant = false;
    set.initialized = false;
}

void Animator::CollectClips()
{
    // The first occurrence decides the order: clips found as A, B, A are kept as A, B. Without a
    // controller this is also the order in which the clip bindings are built.
    m_Clips.clear();
    AnimationClipList found(kMemTempAlloc);
    // The Animator's own controller playable loses its controller while the bindings are made
    // again (after an assembly reload, say): its clips are the controller's.
    if (m_RootPlayable != nullptr && static_cast<Playable*>(m_RootPlayable) != static_cast<Playable*>(m_ControllerPlayable))
        m_RootPlayable->CollectAnimationClips(found);
    else if (RuntimeAnimatorController* controller = m_Controller.Dereference())
    {
        const AnimationClipReferences& clips = controller->GetAnimationClips();
        found.assign(clips.begin(), clips.end());
    }
    // Each clip once: a controller lists its clips and its clip playables hold them again.
    for (const PPtr<AnimationClip>& clip : found)
        if (std::find(m_Clips.begin(), m_Clips.end(), clip) == m_Clips.end())
            m_Clips.push_back(clip);
}

void Animator::ReleaseGenericBindings()
{
    SyncFence(m_Bindings.jobFence);
    DestroyAnimatorValueBinding(m_Bindings.genericBindings);
    m_Bindings.genericBindings = nullptr;
    // Bindings obtained from a controller stay with that controller; only those built for a played
    // graph are destroyed here.
    if (m_Bindings.ownsClipBindings)
        DestroyClipSetBindings(m_Bindings.clipBindings);
    m_Bindings.clipBindings = nullptr;
    m_Bindings.ownsClipBindings = false;
    // The result object stays and loses just the parts that FillAnimatorEvaluationResult sizes by
    // the value layout. When Clear calls this, ReleaseBindingSet has already nulled the result and
    // the block is skipped.
    if (m_Bindings.result != nullptr)
    {
        FreeMotionOutput(m_Bindings.result->motion, m_Allocator);
        m_Bindings.result->motion = nullptr;
        DestroyValueArray(m_Bindings.result->values, m_Allocator);
        m_Bindings.result->values = nullptr;
        DestroyValueArrayMask(m_Bindings.result->valueMask, m_Allocator);
        m_Bindings.result->valueMask = nullptr;
    }
    // The constant holds plain pointers into the bindings just released, so it is reset to keep
    // them from being followed.
    m_EvaluationConstant = AnimationEvaluationConstant();
}

void Animator::BindGenericBindings()
{
    CollectClips();
    RuntimeAnimatorController* controller = m_Controller.Dereference();
    ClipSetBindings* clipBindings = nullptr;
    const ControllerConstant* controllerConstant = nullptr;
    bool owned = false;
    if (controller != nullptr)
    {
        controllerConstant = controller->GetControllerConstant(true);
        // The controller keeps ownership of this set, so `owned` stays false on this path.
        clipBindings = controller->GetAnimationSetBindings();
        m_AssetUsers.AddUser(controller->GetAnimatorUsers());
    }
    else if (m_RootPlayable != nullptr)
    {
        dynamic_array<AnimationClip*> clips(kMemTempAlloc);
        // References that no longer resolve to a clip are left out, so the bindings may cover
        // fewer clips than m_Clips lists.
        for (const PPtr<AnimationClip>& clip : m_Clips)
            if (AnimationClip* resolved = clip.Dereference())
                clips.push_back(resolved);
        clipBindings = CreateClipSetBindingsForClips(clips.data(), uint32_t(clips.size()));
        owned = true;
        m_RootPlayable->AddAssetUser(m_AssetUsers);
        for (AnimationClip* clip : clips)
            m_AssetUsers.AddUser(clip->GetUserList());
    }
    else
        return;
    // With neither a controller nor a root the function has already returned, and the previous
    // binding stays. From here on the old one is gone even if a later check ends the function
    // early.
    ReleaseGenericBindings();
    m_Bindings.clipBindings = clipBindings;
    m_Bindings.ownsClipBindings = owned;
    Transform* root = GetAvatarRoot();
    // The clip bindings are stored by now, so they will be released properly. The evaluation
    // constant keeps the empty state that ReleaseGenericBindings gave it.
    if (clipBindings == nullptr || clipBindings->animationSet == nullptr || root == nullptr || m_Bindings.avatarConstant == nullptr)
        return;
    const AvatarConstant* avatar = m_Bindings.avatarConstant;
    // Without a transform hierarchy the curves are bound through the exposed transforms that
    // BuildBindingSet created.
    if (m_HasTransformHierarchy)
        m_Bindings.genericBindings =
            CreateAnimatorValueBinding(*clipBindings, *root, avatar, controllerConstant, m_AllowConstantClipSamplingOptimization);
    else
        m_Bindings.genericBindings = CreateOptimizedAnimatorValueBinding(*clipBindings, *root, avatar, controllerConstant, m_Bindings.exposedTransforms,
                                                                         m_AllowConstantClipSamplingOptimization);
    if (m_Bindings.genericBindings == nullptr || m_Bindings.result == nullptr)
        return;
    // Any one reason is enough for a motion output: a generic avatar with m_ApplyRootMotion off
    // still gets one if it names a root motion bone or its clips carry root motion.
    const bool motion = m_ApplyRootMotion || IsHumanAvatar(avatar) || avatar->m_RootMotionBoneIndex >= 0 || clipBindings->animationSet->rootMotion;
    const AnimatorValueSet& values = m_Bindings.genericBindings->valueSet;
    FillAnimatorEvaluationResult(*m_Bindings.result, motion, *values.layout, m_Allocator);
    // The result starts from the defaults, so its slots hold a defined value before the first
    // evaluation.
    if (m_Bindings.result->values != nullptr)
        ValueArrayCopy(*values.values, *m_Bindings.result->values);
    FillEvaluationConstant();
}

void Animator::FillEvaluationConstant()
{
    AnimationEvaluationConstant& c = m_EvaluationConstant;
    // Reset first, so that without a generic binding the nodes see null pointers and not those of
    // an earlier binding.
    c = AnimationEvaluationConstant();
    const AnimatorValueBinding* generic = m_Bindings.genericBindings;
    if (generic == nullptr)
        return;
    c.dataset = generic->valueSet.layout;
    c.defaultValues = generic->valueSet.values;
    c.avatar = m_Bindings.avatarConstant;
    const AnimationSet* set = m_Bindings.clipBindings != nullptr ? m_Bindings.clipBindings->animationSet : nullptr;
    c.clipBindings = set;
    c.gravityWeightIndex = set != nullptr ? set->gravityWeightIndex : -1;
    c.constantClipOptimization = generic->allConstantsSkipped;
    c.humanoid = IsHumanAvatar(m_Bindings.avatarConstant);
    // Set only for avatars that are not human. A human avatar also has a motion output, but is
    // announced through `humanoid`, so the two flags are never both true.
    c.rootMotion = !c.humanoid && m_Bindings.result != nullptr && m_Bindings.result->motion != nullptr;
    c.noSecondPose = m_Bindings.input != nullptr && m_Bindings.input->layersAffectMassCenter;
}

void Animator::CreateControllerPlayable()
{
    RuntimeAnimatorController* controller = m_Controller.Dereference();
    if (controller != nullptr)
    {
        // The playable is created once and reused by later bindings until
        // DestroyControllerPlayable or SetRootPlayable gives it up.
        if (m_ControllerPlayable == nullptr)
            m_ControllerPlayable = QORVA_NEW(AnimatorControllerPlayable, kMemDirector)();
        // A playable that is bound to this very controller is left alone. This is what lets the
        // state kept by SetControllerKeepState survive the override swap.
        if (m_ControllerPlayable->GetController() != controller || !m_ControllerPlayable->IsBound())
            m_ControllerPlayable->SetController(controller);
        m_RootPlayable = m_ControllerPlayable;
        GameObject* go = GetGameObjectPtr();
        // Played only if it is not already output 0, so a rebind does not start it over. The root
        // was set just above, so DirectorPlayer::Play can be called without going through
        // SetRootPlayable.
        if (go != nullptr && go->IsActive() && GetEnabled() && (m_State == nullptr || m_State->outputs.empty() ||
                                                                 m_State->outputs[0] != m_ControllerPlayable))
            DirectorPlayer::Play(m_ControllerPlayable, nullptr);
        if (m_Bindings.genericBindings != nullptr)
        {
            const AnimatorValueSet& values = m_Bindings.genericBindings->valueSet;
            if (Playable* layers = m_ControllerPlayable->GetInputCount() > 0 ? m_ControllerPlayable->GetInput(0) : nullptr)
                if (AnimationLayerMixerPlayable* mixer = dynamic_cast<AnimationLayerMixerPlayable*>(layers))
                    for (int i = 0; i < mixer->GetInputCount(); ++i)
                        if (LayerMixerInputSettings* settings = mixer->GetLayerSettings(i))
                        {
                            // Layers beyond the table count as having root motion: with two
                            // entries, layer 2 gets true. Layers beyond the set's layerCount get
                            // no value mask.
                            settings->layerRootMotion = size_t(i) < values.layerRootMotion.size() ? values.layerRootMotion[i] != 0 : true;
                            const AnimationSet* set = values.animationSet;
                            settings->valueMask = set != nullptr && uint32_t(i) < set->layerCount ? set->layerMasks[i] : nullptr;
                        }
        }
    }
    // Done with or without a controller, since the root of a played graph needs the constant as
    // well.
    FillEvaluationConstant();
    if (m_RootPlayable != nullptr)
    {
        // The constant's address is the same at every rebind, so the tree walk may run only the
        // nodes that prepare every time. The direct call makes sure the root is prepared
        // regardless.
        m_RootPlayable->PrepareEvaluation(&m_EvaluationConstant);
        AnimationPlayable::PrepareEvaluationTree(m_RootPlayable, &m_EvaluationConstant);
    }
    GetControllerPlayables();
    if (m_RootPlayable != nullptr && IsInitialized())
        m_RootPlayable->BindStateMachineBehaviours(this);
    ApplyRootPlayState();
}

void Animator::DestroyControllerPlayable()
{
    if (m_ControllerPlayable == nullptr)
        return;
    // The root must not go on pointing at the node about to be destroyed. Stop then ends playing
    // while the node still exists.
    if (m_RootPlayable == m_ControllerPlayable)
        m_RootPlayable = nullptr;
    Stop();
    AnimatorControllerPlayable* playable = m_ControllerPlayable;
    // The member is nulled before the release, so code reached from there no longer finds the
    // playable through the Animator.
    m_ControllerPlayable = nullptr;
    playable->Release();
    if (DirectorManager* manager = DirectorManager::GetPtr())
        manager->DestroyPlayable(playable);
    else
        QORVA_DELETE(playable, kMemDirector);
}

const dynamic_array<AnimatorControllerPlayable*>& Animator::GetControllerPlayables()
{
    // A flag and not an empty list marks the collection as done, because a graph without
    // controllers yields an empty list. Code that changes the root or its controllers has to reset
    // the flag, as Clear does.
    if (!m_ControllerPlayablesCollected && m_RootPlayable != nullptr)
    {
        m_ControllerPlayables.clear();
        m_RootPlayable->CollectControllerPlayables(m_ControllerPlayables);
        m_ControllerPlayablesCollected = true;
    }
    return m_ControllerPlayables;
}

void Animator::SetRootPlayable(AnimationPlayable* playable)
{
    if (playable == m_RootPlayable)
        return;
    // Clear works on m_RootPlayable, so it has to run while the old root is still set.
    Clear();
    // Replacing the own controller playable as root also drops the controller reference, so
    // GetRuntimeAnimatorController returns null afterwards and a later binding follows the new
    // graph.
    if (m_RootPlayable != nullptr && m_RootPlayable == m_ControllerPlayable)
    {
        m_Controller = PPtr<RuntimeAnimatorController>();
        AnimatorControllerPlayable* own = m_ControllerPlayable;
        m_ControllerPlayable = nullptr;
        own->Release();
        if (DirectorManager* manager = DirectorManager::GetPtr())
            manager->DestroyPlayable(own);
    }
    m_RootPlayable = playable;
}

Transform* Animator::GetAvatarRoot()
{
    Transform* own = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponentTransform() : nullptr;
    Avatar* avatar = m_Avatar.Dereference();
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetConstant() : nullptr;
    const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (own == nullptr || skeleton == nullptr)
        return own;
    // The search can fail, for instance when the hierarchy does not match the skeleton; the
    // Animator's own transform then serves as root.
    Transform* found = FindAvatarRoot(*skeleton, constant->m_SkeletonNameIDArray, *own, m_HasTransformHierarchy);
    return found != nullptr ? found : own;
}

void Animator::CollectAnimatedRenderers()
{
    m_AnimatedRenderers.clear();
    const AnimatorValueBinding* generic = m_Bindings.genericBindings;
    if (generic == nullptr)
        return;
    // Only neighbouring repeats are skipped: targets A, A, B, A give A, B, A. A repeated entry
    // merely clears the same renderer's properties again.
    Object* previous = nullptr;
    for (const CurveTarget& target : generic->floatTargets)
        if (target.targetObject != nullptr && target.targetObject != previous && target.targetObject->IsDerivedFrom(kClassIDRenderer))
        {
            m_AnimatedRenderers.push_back(target.targetObject->GetInstanceID());
            previous = target.targetObject;
        }
}

void Animator::ClearAnimatedRendererProperties()
{
    // Instance IDs are kept in place of pointers, so a renderer destroyed in the meantime is
    // simply not found.
    for (int32_t id : m_AnimatedRenderers)
        if (Renderer* renderer = dynamic_cast<Renderer*>(Object::IDToPointer(id)))
            renderer->ClearCustomProperties();
    m_AnimatedRenderers.clear();
}

void Animator::WriteDefaultValues()
{
    const AnimatorValueBinding* generic = m_Bindings.genericBindings;
    if (generic == nullptr || generic->valueSet.values == nullptr)
        return;
    ApplyFloatValues(*generic, *generic->valueSet.values);
    ApplyObjectReferenceValues(*generic, *generic->valueSet.values);
    // A human avatar's skeleton pose goes first and the generic transform values after it, so
    // where both reach the same transform the generic default remains.
    if (IsHumanAvatar(m_Bindings.avatarConstant) && m_Bindings.transformBindings != nullptr &&
        !m_Bindings.avatarConstant->m_AvatarSkeletonPose.IsNull())
        ApplyPoseToTransforms(*m_Bindings.transformBindings, m_Bindings.avatarConstant->m_AvatarSkeletonPose->m_X.data(), false);
    WriteTransformValues(*generic, *generic->valueSet.values, nullptr);
}

// --- culling ---

void Animator::CollectRenderers(Transform& transform)
{
    if (GameObject* go = transform.GetGameObjectPtr())
        if (Renderer* renderer = static_cast<Renderer*>(go->QueryComponentImplementation(kClassIDRenderer)))
        {
            m_Renderers.push_back(renderer->GetInstanceID());
            // The callback carries this Animator as plain user data, so DropRenderers has to
            // remove it before the Animator goes away.
            renderer->AddEvent(&Animator::RendererEventCallback, this);
        }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectRenderers(transform.GetChild(i));
}

void Animator::DropRenderers()
{
    for (int32_t id : m_Renderers)
        if (Object* renderer = Object::IDToPointer(id))
            renderer->RemoveEvent(&Animator::RendererEventCallback, this);
    m_Renderers.clear();
}

bool Animator::IsAnyRendererVisible() const
{
    for (int32_t id : m_Renderers)
        if (Renderer* renderer = dynamic_cast<Renderer*>(Object::IDToPointer(id)))
            if (renderer->IsInScene() && renderer->IsVisibleInScene())
                return true;
    return false;
}

void Animator::UpdateRendererCulling()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    // Taken down before collecting again; otherwise a renderer that is still present would be
    // listed twice and its callback registered twice.
    DropRenderers();
    if (m_CullingMode != kCullingAlwaysAnimate)
    {
        if (Transform* transform = go->QueryComponentTransform())
            CollectRenderers(*transform);
        // A hierarchy without renderers counts as not visible, so under kCullingCompletely its
        // root is paused.
        m_Visible = IsAnyRendererVisible();
    }
    else
        m_Visible = true;
}

void Animator::RendererEventCallback(void* userData, void* sender, int eventCode)
{
    Animator& self = *static_cast<Animator*>(userData);
    switch (eventCode)
    {
    case kBecameVisibleEvent:
        // One visible renderer settles the answer, while one turning invisible does not: the
        // others have to be asked.
        self.SetRendererVisibility(true);
        break;
    case kBecameInvisibleEvent:
        self.SetRendererVisibility(self.IsAnyRendererVisible());
        break;
    case kWillDestroyEvent:
    {
        const int32_t id = static_cast<Object*>(sender)->GetInstanceID();
        // The order of the list has no meaning, so the last entry fills the gap. The renderer has
        // to leave the list before IsAnyRendererVisible runs, or it could still be counted as
        // visible.
        for (size_t i = 0; i < self.m_Renderers.size(); ++i)
            if (self.m_Renderers[i] == id)
            {
                self.m_Renderers[i] = self.m_Renderers.back();
                self.m_Renderers.pop_back();
                break;
            }
        self.SetRendererVisibility(self.IsAnyRendererVisible());
        break;
    }
    default:
        break;
    }
}

namespace
{
// The clip playables a controller playable drives take their times from its state machines and
// stay paused; a play state handed down the graph must not start them.
void KeepControllerClipsPaused(Playable& node, bool underController)
{
    // Once a controller playable has been passed, the flag holds for everything beneath it,
    // through any mixers. A clip in a played graph outside a controller keeps the state it was
    // given.
    const bool controller = underController || dynamic_cast<AnimatorControllerPlayable*>(&node) != nullptr;
    for (int i = 0; i < node.GetInputCount(); ++i)
        if (Playable* input = node.GetInput(i))
        {
            if (controller && dynamic_cast<AnimationClipPlayable*>(input) != nullptr)
                input->SetPlayState(0);
            else
                KeepControllerClipsPaused(*input, controller);
        }
}
}  // namespace

void Animator::ApplyRootPlayState()
{
    if (m_RootPlayable == nullptr)
        return;
    // The state is 0 only when nothing is visible and the mode is kCullingCompletely; in the other
    // modes an invisible Animator keeps playing.
    const int32_t state = m_Visible || m_CullingMode != kCullingCompletely ? 1 : 0;
    if (m_RootPlayable->GetPlayState() == state)
        return;
    m_RootPlayable->SetPlayState(state);
    // Needed only when starting, as pausing leaves the controller's clips paused anyway.
    if (state == 1)
        KeepControllerClipsPaused(*m_RootPlayable, false);
}
