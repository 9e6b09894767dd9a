/*
 * Runs the legacy Animation component: it builds one state per usable clip, links itself into the
 * manager's frame or fixed list while it should be updated, and on each update advances the states
 * and blends them onto their targets. Linking depends on the enabled flag, the active game object,
 * the existence of states and, unless the culling type is 0, on renderer visibility, which arrives
 * through events. States are owned here and referred to by raw pointers in the active slots and
 * queue entries, so those references must go whenever a state is deleted. Class set-up also
 * installs the global clip and event hooks and the network provider.
 */
#include "Animation/Legacy/Animation.h"

#include "Animation/Legacy/AnimationEventFiring.h"
#include "Animation/Legacy/LegacyAnimationManager.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/Renderer.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(Animation, "Animation", false, true)

namespace
{
// The legacy networking provider: an Animation's states as records (enabled, weight, time), and
// the states restored from them. Anything but an Animation has no states.
class LegacyAnimationStateNetworkProvider : public IAnimationStateNetworkProvider
{
public:
    int GetStateCount(Object& object) override
    {
        Animation* animation = dynamic_cast<Animation*>(&object);
        return animation ? animation->GetStateCount() : 0;
    }
    void WriteStates(Object& object, AnimationStateNetworkState* records, int count) override
    {
        Animation* animation = dynamic_cast<Animation*>(&object);
        for (int i = 0; animation && records && i < count; ++i)
        {
            AnimationStateNetworkState& record = records[i];
            // Each record is reset first, so an index for which no state is returned still gives
            // defined contents.
            record = AnimationStateNetworkState{};
            if (AnimationState* state = animation->GetStateAtIndex(i))
            {
                record.enabled = state->IsEnabled() ? 1 : 0;
                record.weight = state->GetWeight();
                // The state's time is narrowed to float to fit the record.
                record.time = float(state->GetTime());
            }
        }
    }
    void ReadStates(Object& object, const AnimationStateNetworkState* records, int count) override
    {
        Animation* animation = dynamic_cast<Animation*>(&object);
        // Records carry no name, only a position, so the restored values fit only if the states
        // are in the same order as when they were written.
        for (int i = 0; animation && records && i < count; ++i)
            if (AnimationState* state = animation->GetStateAtIndex(i))
            {
                state->SetEnabled(records[i].enabled != 0);
                state->SetWeight(records[i].weight);
                state->SetTime(records[i].time);
            }
    }
};

LegacyAnimationStateNetworkProvider* gNetworkProvider = nullptr;

// The clip's own event walk (the Animator's) fires through the one firing routine.
void SendClipEvent(const AnimationEvent& event, Object* target, void* stateInfo, void* clipInfo)
{
    // A target that isn't a component gets no event.
    if (Qorva::Component* component = dynamic_cast<Qorva::Component*>(target))
        FireAnimationEvent(event, *component, nullptr, stateInfo, clipInfo);
}
}  // namespace

Animation::Animation(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_WrapMode(0), m_PlayAutomatically(true), m_AnimatePhysics(false), m_Visible(false), m_CullingType(0),
      m_AffectedTransforms(kMemAnimation), m_TransformChangedMask(0), m_Renderers(kMemAnimation), m_BoundCurves(label), m_BoundTargets(kMemAnimation),
      m_ActiveStates(), m_ActiveStateCount(0), m_DirtyMask(0), m_AnimationListNode(this), m_UpdateDepth(0)
{
}

Animation::~Animation()
{
    // The renderers hold a callback with this object as its argument, so they must be unhooked
    // before the object goes away.
    ReleaseRenderers();
    m_UpdateDepth = 0;
    DeleteAllStates();
    m_BoundCurves.clear();
    m_BoundTargets.clear();
    m_Queued.clear();
    m_Animations.clear();
    m_SyncedLayers.clear();
}

void Animation::InitializeClass()
{
    gAnimationClipChangedCallback = AnimationState::ClipChanged;
    gAnimationEventSender = SendClipEvent;
    CreateLegacyAnimationManager();
    // Guards against creating and registering a second provider when one already exists.
    if (gNetworkProvider == nullptr)
    {
        gNetworkProvider = QORVA_NEW(LegacyAnimationStateNetworkProvider, kMemAnimation)();
        SetIAnimationStateNetworkProvider(gNetworkProvider);
    }
    RegisterAllowNameConversion("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterAllowNameConversion("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void Animation::CleanupClass()
{
    // The hooks are global, so each is reset only while it still points at this class's function;
    // one that somebody else has installed stays.
    if (gAnimationClipChangedCallback == AnimationState::ClipChanged)
        gAnimationClipChangedCallback = nullptr;
    if (gAnimationEventSender == SendClipEvent)
        gAnimationEventSender = nullptr;
    DestroyLegacyAnimationManager();
    if (gNetworkProvider != nullptr)
    {
        // The provider is unregistered before it is deleted, so the global interface never points
        // at freed memory.
        SetIAnimationStateNetworkProvider(nullptr);
        QORVA_DELETE(gNetworkProvider, kMemAnimation);
        gNetworkProvider = nullptr;
    }
}

void Animation::DeleteAllStates()
{
    for (AnimationState* state : m_AnimationStates)
        QORVA_DELETE(state, kMemAnimation);
    m_AnimationStates.clear();
    // The active slots hold raw pointers to the states just deleted, so both the count and the
    // slots are reset.
    m_ActiveStateCount = 0;
    for (AnimationState*& slot : m_ActiveStates)
        slot = nullptr;
}

void Animation::MainThreadCleanup()
{
    // The list node is a member of this object, so it has to leave the manager's list before the
    // object is torn down.
    m_AnimationListNode.RemoveFromList();
    Super::MainThreadCleanup();
}

void Animation::RemoveFromManager() { m_AnimationListNode.RemoveFromList(); }

void Animation::AddToManager()
{
    // Unlinking first lets this method be called at any time to re-evaluate membership: a
    // component that no longer qualifies simply stays out, and one that does is never linked
    // twice.
    m_AnimationListNode.RemoveFromList();
    LegacyAnimationManager* manager = GetLegacyAnimationManagerPtr();
    if (manager == nullptr)
        return;
    GameObject* go = GetGameObjectPtr();
    if (IsWorldPlaying())
    {
        // Culling type 0 links whether or not anything is visible; other types need m_Visible.
        // With type 1 and no visible renderer the component is left unlinked and gets no updates
        // from the manager.
        if (!GetEnabled() || !(m_Visible || m_CullingType == 0) || go == nullptr || !go->IsActive() || m_AnimationStates.empty())
            return;
        (m_AnimatePhysics ? manager->GetFixedList() : manager->GetFrameList()).push_back(m_AnimationListNode);
        return;
    }
    // Outside play mode an active game object is enough, and m_AnimatePhysics is ignored in favour
    // of the frame list.
    if (go != nullptr && go->IsActive())
        manager->GetFrameList().push_back(m_AnimationListNode);
}

void Animation::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ReleaseRenderers();
    // Renderers are watched only when visibility matters and there is something to animate. If the
    // states don't exist yet, BuildAnimationStates does this same set-up later.
    if (m_CullingType == 1 && !m_AnimationStates.empty())
    {
        ReleaseRenderers();
        if (Transform* transform = GetGameObjectPtr() ? GetGameObjectPtr()->QueryComponentTransform() : nullptr)
            CollectRenderers(*transform);
        RecomputeVisibility();
    }
    GameObject* go = GetGameObjectPtr();
    // The mask tests bits 0, 2 and 3 of the mode. A mode of 2 gives 2 & 0xD = 0 and starts
    // nothing, while 1, 4 or 8 lets the default animation play.
    if (m_PlayAutomatically && (int(mode) & 0xD) != 0 && go != nullptr && go->IsActive() && IsWorldPlaying())
        PlayDefaultAnimation(kStopAll);
}

void Animation::Deactivate(DeactivateOperation)
{
    Stop();
    m_BoundCurves.clear();
    m_BoundTargets.clear();
    // With the bindings gone, the flag records that the curves are out of date, so the component
    // isn't taken to be still bound.
    m_DirtyMask |= kDirtyCurves;
}

void Animation::BuildAnimationStates()
{
    // Existing states are kept, which makes repeated calls cheap; an empty clip list leaves
    // everything as it is.
    if (!m_AnimationStates.empty() || m_Animations.empty())
        return;
    DeleteAllStates();
    m_AnimationStates.reserve(m_Animations.size());
    const double now = AnimationState::GetClockTime();
    for (const PPtr<AnimationClip>& entry : m_Animations)
    {
        AnimationClip* clip = ValidateLegacyClip(entry);
        // Missing and non-legacy clips are skipped, so there can be fewer states than entries in
        // m_Animations and their indices need not match.
        if (clip == nullptr)
            continue;
        AnimationState* state = QORVA_NEW(AnimationState, kMemAnimation)();
        m_AnimationStates.push_back(state);
        // The clip's own wrap mode wins unless it is 0: a clip with 0 under a component set to 2
        // gives a state with 2, while a clip with 1 keeps 1. All states start from the same clock
        // reading.
        state->Init(clip->GetName(), clip, now, clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode, false);
    }
    if (m_CullingType == 1)
    {
        ReleaseRenderers();
        if (Transform* transform = GetGameObjectPtr() ? GetGameObjectPtr()->QueryComponentTransform() : nullptr)
            CollectRenderers(*transform);
        RecomputeVisibility();
    }
    m_DirtyMask |= kDirtyCurves;
    // Must follow the creation of the states, because in play mode AddToManager refuses a
    // component without any.
    AddToManager();
}

AnimationClip* Animation::ValidateLegacyClip(AnimationClip* clip)
{
    if (clip == nullptr)
        return nullptr;
    if (clip->IsLegacy())
        return clip;
    // Reported against the clip's instance id, with both names in the text; the caller then gets
    // null and treats the entry as absent.
    DebugStringToFile(Format("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.", clip->GetName(),
                             GetName()).c_str(),
                      0, "", __LINE__, 512, clip->GetInstanceID());
    return nullptr;
}

void Animation::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    // Overrides the wrap mode on existing states too, including those that took theirs from the
    // clip.
    for (AnimationState* state : m_AnimationStates)
        state->SetWrapMode(mode);
}

void Animation::SetAnimatePhysics(bool on)
{
    m_AnimatePhysics = on;
    LegacyAnimationManager* manager = GetLegacyAnimationManagerPtr();
    // Only a component that is already linked changes lists. Otherwise the stored flag is enough,
    // as AddToManager reads it when it next links the component in play mode.
    if (manager == nullptr || !m_AnimationListNode.IsInList())
        return;
    m_AnimationListNode.RemoveFromList();
    (on ? manager->GetFixedList() : manager->GetFrameList()).push_back(m_AnimationListNode);
}

void Animation::SetCullingType(int type)
{
    // Types 2 and 3 are handled as 1, so the rest of the class never sees them from this setter.
    if (type == 2 || type == 3)
        type = 1;
    // The old type's set-up is undone while m_CullingType still holds it: type 1 has callbacks to
    // drop, type 0 has a list entry that didn't depend on visibility.
    if (m_CullingType == 1)
        ReleaseRenderers();
    else if (m_CullingType == 0)
        RemoveFromManager();
    // Stored before any relinking, since AddToManager decides by this field. Going from 0 to 1,
    // the component has just been unlinked and returns through RecomputeVisibility only if a
    // renderer is visible.
    m_CullingType = type;
    if (type == 1 && !m_AnimationStates.empty())
    {
        ReleaseRenderers();
        if (Transform* transform = GetGameObjectPtr() ? GetGameObjectPtr()->QueryComponentTransform() : nullptr)
            CollectRenderers(*transform);
        RecomputeVisibility();
    }
    if (type == 0 && !m_AnimationListNode.IsInList())
        AddToManager();
}

void Animation::CollectRenderers(Transform& transform)
{
    if (GameObject* go = transform.GetGameObjectPtr())
        if (Renderer* renderer = static_cast<Renderer*>(go->QueryComponentImplementation(kClassIDRenderer)))
        {
            // Each stored renderer also gets a callback, and ReleaseRenderers undoes both
            // together. Collecting again without releasing first would list and register the same
            // renderers twice.
            m_Renderers.push_back(renderer);
            renderer->AddEvent(&Animation::OnRendererEvent, this);
        }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectRenderers(transform.GetChild(i));
}

void Animation::ReleaseRenderers()
{
    for (Renderer* renderer : m_Renderers)
        renderer->RemoveEvent(&Animation::OnRendererEvent, this);
    m_Renderers.clear();
}

void Animation::RelinkAndPose()
{
    if (!IsWorldPlaying())
        return;
    // Has to be read before AddToManager, which unlinks and relinks even when nothing changes.
    // Only a real change from unlinked to linked triggers the update below, so a component that
    // has just become visible gets its current pose at once, without waiting for the manager.
    const bool wasLinked = m_AnimationListNode.IsInList();
    AddToManager();
    if (m_AnimationListNode.IsInList() && !wasLinked)
        UpdateAnimation(AnimationState::GetClockTime());
}

void Animation::RecomputeVisibility()
{
    m_Visible = false;
    // One visible renderer is enough, so the search stops at the first.
    for (Renderer* renderer : m_Renderers)
        if (renderer->IsVisibleInScene())
        {
            m_Visible = true;
            break;
        }
    RelinkAndPose();
}

void Animation::OnRendererEvent(void* component, void* sender, int event)
{
    // The untyped argument is the this pointer that CollectRenderers passed to AddEvent.
    Animation& self = *static_cast<Animation*>(component);
    switch (event)
    {
    case kBecameVisibleEvent:
        self.m_Visible = true;
        self.RelinkAndPose();
        break;
    case kBecameInvisibleEvent:
        // Another renderer may still be visible, so the flag can't just be cleared; the whole list
        // is asked again.
        self.RecomputeVisibility();
        break;
    case kWillDestroyEvent:
    {
        dynamic_array<Renderer*>& renderers = self.m_Renderers;
        for (size_t i = 0; i < renderers.size(); ++i)
            if (static_cast<Object*>(renderers[i]) == static_cast<Object*>(sender))
            {
                // The last entry fills the gap, as the order of renderers has no meaning here. The
                // renderer being destroyed must leave the list before the recount, which would
                // otherwise query it.
                renderers[i] = renderers.back();
                renderers.pop_back();
                break;
            }
        self.RecomputeVisibility();
        break;
    }
    default:
        break;
    }
}

void Animation::UpdateAnimation(double time)
{
    // 1. Layer synchronisation.
    for (int layer : m_SyncedLayers)
    {
        // Averages the layer's normalised time and speed by weight, then scales them back to each
        // state's length. Two states of length 2 and 4, both with weight 0.5, speed 1 and time 1,
        // give sums of 0.375 for time and speed. The first is set to time and speed 0.75, the
        // second to 1.5, so both stand at the same fraction and advance together.
        float sumW = 0.0f, speedSum = 0.0f, timeSum = 0.0f;
        for (AnimationState* state : m_AnimationStates)
        {
            if (!state->IsEnabled() || state->GetLayer() != layer)
                continue;
            const float w = std::max(state->GetWeight(), 0.0f);
            sumW += w;
            speedSum += state->GetSpeed() / state->GetRangeStop() * w;
            timeSum += float(state->GetTime() / state->GetRangeStop()) * w;
        }
        // A layer with practically no weight has no meaningful average, so its states keep their
        // own time and speed.
        if (!(sumW > 0.0001f))
            continue;
        for (AnimationState* state : m_AnimationStates)
            if (state->IsEnabled() && state->GetLayer() == layer)
            {
                state->SetSyncedSpeed(state->GetRangeStop() * speedSum / sumW);
                state->SetTime(state->GetRangeStop() * timeSum / sumW);
            }
    }

    // 2. Advance the states; delete the ones whose clean-up is pending.
    ++m_UpdateDepth;
    const size_t capacity = m_AnimationStates.size() + 1;
    dynamic_array<AnimationState*> stopped(kMemTempAlloc);
    stopped.reserve(capacity);
    bool needsSampling = false;
    // The index advances only at the end of the body: after an erase the next state has moved into
    // position i, and an increment would skip it.
    for (size_t i = 0; i < m_AnimationStates.size();)
    {
        AnimationState* state = m_AnimationStates[i];
        if (state->IsEnabled())
        {
            const bool stoppedNow = state->UpdateAnimation(time, *this);
            // A handler may have removed states: find this one again.
            if (i >= m_AnimationStates.size() || m_AnimationStates[i] != state)
            {
                // The search compares pointers only, because the state may already be deleted. If
                // it is gone, the loop carries on at the same index without touching it; if it has
                // moved, i follows it.
                auto it = std::find(m_AnimationStates.begin(), m_AnimationStates.end(), state);
                if (it == m_AnimationStates.end())
                    continue;
                i = size_t(it - m_AnimationStates.begin());
            }
            // A state awaiting clean-up is deleted a few lines further on, so it must not be kept
            // for the final sampling.
            if (stoppedNow && !state->HasFlag(AnimationState::kStateCleanupPending))
                stopped.push_back(state);
        }
        if (state->GetClip() != nullptr && state->IsEnabled() && state->GetWeight() > 0.0001f)
            needsSampling = true;
        // Moves the state's dirty bits to the component and clears them at the source, so the same
        // change isn't reported again on the next update.
        m_DirtyMask |= state->GetDirtyMask();
        state->SetDirtyMask(0);
        if (state->HasFlag(AnimationState::kStateCleanupPending))
        {
            // The pointer is taken out of the stopped list and the queue before the state is
            // deleted, so neither can reach it afterwards.
            stopped.erase(std::remove(stopped.begin(), stopped.end(), state), stopped.end());
            DropQueueEntriesOf(state);
            QORVA_DELETE(state, kMemAnimation);
            m_AnimationStates.erase(m_AnimationStates.begin() + ptrdiff_t(i));
            m_DirtyMask |= kDirtyLayer;
            // The active slots may include the deleted state, so their count drops to zero and
            // kDirtyLayer marks the layer set-up as changed.
            m_ActiveStateCount = 0;
        }
        else
            ++i;
    }
    --m_UpdateDepth;

    // 3. Queued plays.
    if (UpdateQueuedAnimations())
        needsSampling = true;

    // 4. Sampling.
    if (!stopped.empty())
    {
        // States that stopped in this pass are prepared for one last sample, so their final pose
        // is still applied, and are restored afterwards. A single BlendAndApply serves them and
        // the states still running; set-up and clean-up must surround it.
        for (AnimationState* state : stopped)
            state->SetupStoppedSampling();
        BlendAndApply();
        for (AnimationState* state : stopped)
            state->CleanupStoppedSampling();
    }
    else if (needsSampling)
        BlendAndApply();
}

void RegisterLegacyAnimationClasses()
{
    // Ties InitializeClass and CleanupClass to the class registration, so the global hooks and the
    // manager are created and torn down along with it.
    RegisterInitializeClassCallback(kClassIDAnimation, RegisterClassWithRedirects<Animation>, Animation::InitializeClass, nullptr,
                                    Animation::CleanupClass);
}
