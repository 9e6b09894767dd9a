// Playback control of the legacy Animation component: state look-up, play, cross-fade, blend,
// queued plays with their clones, stop, rewind, sample, layer sync, and adding or removing clips.
#include "Animation/Legacy/Animation.h"

#include "Animation/Legacy/ClipRangeCopy.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Fades of this length or shorter switch at once. Play passes 0 and so is simply a cross-fade
// without the fade.
const float kFadeEpsilon = 0.001f;

void LogNotFound(const QorvaStr& name, const Animation& animation)
{
    DebugStringToFile(Format("The animation state %s could not be played because it couldn't be found!\nPlease attach an animation "
                             "clip with the name '%s' or call this function only for existing animations.",
                             name.c_str(), name.c_str()).c_str(),
                      0, "", __LINE__, kLogModeError, animation.GetInstanceID());
}

void LogNotAttached(const AnimationState& state, const Animation& animation)
{
    DebugStringToFile(Format("The animation state %s could not be played because it is not attached to the animation component!\nYou "
                             "have to provide an animation state that is attached to the same animation component.",
                             state.GetName().c_str()).c_str(),
                      0, "", __LINE__, kLogModeError, animation.GetInstanceID());
}
}  // namespace

bool Animation::OwnsState(const AnimationState* state) const
{
    // Compares pointers only and does not read through `state`.
    return std::find(m_AnimationStates.begin(), m_AnimationStates.end(), state) != m_AnimationStates.end();
}

AnimationState* Animation::GetState(const QorvaStr& name)
{
    // Building first lets a look-up by name work before anything has played. Queued clones sit in
    // the same list, but their names end in " - Queued Clone", so the plain name finds the
    // original.
    BuildAnimationStates();
    for (AnimationState* state : m_AnimationStates)
        if (state->GetName() == name)
            return state;
    return nullptr;
}

int Animation::GetStateCount()
{
    BuildAnimationStates();
    // Queued clones are counted too, and GetStateAtIndex can return them.
    return int(m_AnimationStates.size());
}

AnimationState* Animation::GetStateAtIndex(int index)
{
    BuildAnimationStates();
    return index >= 0 && size_t(index) < m_AnimationStates.size() ? m_AnimationStates[size_t(index)] : nullptr;
}

bool Animation::IsPlaying() const
{
    // Does not build the states, so it answers false while the list is still empty.
    for (const AnimationState* state : m_AnimationStates)
        if (state->IsEnabled())
            return true;
    return false;
}

bool Animation::IsPlaying(const QorvaStr& name)
{
    AnimationState* found = GetState(name);
    if (found != nullptr && found->IsEnabled())
        return true;
    // A clone counts as its source: after queuing "Walk", the clone "Walk - Queued Clone" has the
    // parent name "Walk" and makes this true once it is enabled.
    for (const AnimationState* state : m_AnimationStates)
        if (state->HasFlag(AnimationState::kStateIsClone) && state->GetParentName() == name && state->IsEnabled())
            return true;
    return false;
}

// One walk raises the target to full weight and takes the others down to 0, on the target's layer
// alone or on all layers with kStopAll. The target is recognised by address during that walk, so
// it has to be in m_AnimationStates.
void Animation::CrossFade(AnimationState& target, float fadeLength, int playMode, bool clearQueue)
{
    bool found = false;
    const bool allLayers = (playMode & kStopAll) != 0;
    for (AnimationState* state : m_AnimationStates)
    {
        if (!allLayers && state->GetLayer() != target.GetLayer())
            continue;
        if (state == &target)
        {
            state->SetEnabled(true);
            if (fadeLength > kFadeEpsilon)
                state->FadeTo(1.0f, fadeLength, false);
            else
                state->SetWeightInstant(1.0f, false);
            state->SetFadeOutLength(fadeLength);
            found = true;
        }
        else if (fadeLength > kFadeEpsilon)
            state->FadeTo(0.0f, fadeLength, true);
        else
        {
            // Without a fade the other states stop and lose their weight in this same call.
            state->Stop();
            state->SetWeight(0.0f);
        }
    }
    // Direct plays clear the queue, so an older queued clip can't interrupt the new one.
    // UpdateQueuedAnimations passes false, because starting one entry must not throw away those
    // waiting behind it.
    if (clearQueue)
    {
        // After an erase the next entry has moved to index i, so i advances only when the entry is
        // kept.
        for (size_t i = 0; i < m_Queued.size();)
        {
            AnimationState* clone = m_Queued[i].state;
            if (allLayers || clone->GetLayer() == target.GetLayer())
            {
                clone->Stop();
                // The clone is flagged rather than deleted, and its pointer stays in
                // m_AnimationStates for now.
                clone->SetFlags(AnimationState::kStateAutoCleanup | AnimationState::kStateCleanupPending);
                m_Queued.erase(m_Queued.begin() + ptrdiff_t(i));
            }
            else
                ++i;
        }
    }
    if (!found)
        LogNotAttached(target, *this);
}

void Animation::CrossFade(const QorvaStr& name, float fadeLength, int playMode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
        return LogNotFound(name, *this);
    CrossFade(*state, fadeLength, playMode, true);
}

// Unlike CrossFade, this changes only the given state: the others keep their weights and the queue
// is left alone.
void Animation::Blend(AnimationState& state, float targetWeight, float fadeLength)
{
    if (!OwnsState(&state))
        return LogNotAttached(state, *this);
    state.SetEnabled(true);
    state.FadeTo(targetWeight, fadeLength, false);
    state.SetFadeOutLength(fadeLength);
}

void Animation::Blend(const QorvaStr& name, float targetWeight, float fadeLength)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
        return LogNotFound(name, *this);
    Blend(*state, targetWeight, fadeLength);
}

// Makes a second state for the same clip, so a clip can be queued while its original is still
// playing. The clone belongs to m_AnimationStates; the queue only points to it. Null means the
// state is not attached here.
AnimationState* Animation::MakeQueuedClone(AnimationState& state)
{
    BuildAnimationStates();
    if (!OwnsState(&state))
        return nullptr;
    AnimationState* clone = QORVA_NEW(AnimationState, kMemAnimation)();
    clone->Init(state.GetName() + " - Queued Clone", state.GetClip(), AnimationState::GetClockTime(), state.GetWrapMode(), true);
    // The parent name is what lets IsPlaying and Stop find the clone under the name of its source.
    clone->SetParentName(state.GetName());
    clone->SetLayer(state.GetLayer());
    // The curve array is borrowed, not copied, which is why DeleteState has to detach borrowers
    // before it deletes a state.
    clone->ShareCurves(state);
    // Sample gathers the states' dirty masks into the component's. The clone starts with none, and
    // only the layer bit is raised below.
    clone->SetDirtyMask(0);
    m_AnimationStates.push_back(clone);
    m_DirtyMask |= kDirtyLayer;
    return clone;
}

AnimationState* Animation::QueueCrossFade(AnimationState& state, float fadeLength, int queueMode, int playMode)
{
    AnimationState* clone = MakeQueuedClone(state);
    if (clone == nullptr)
    {
        LogNotAttached(state, *this);
        return nullptr;
    }
    clone->SetFlags(AnimationState::kStateAutoCleanup);
    // A nonzero queueMode starts the clone now, which also clears matching queue entries. Zero
    // leaves it waiting until UpdateQueuedAnimations finds that its turn has come. Either way the
    // caller gets the clone, so later changes to its time or weight don't touch the original.
    if (queueMode != 0)
        CrossFade(*clone, fadeLength, playMode, true);
    else
        m_Queued.push_back(QueuedAnimation{playMode, fadeLength, clone});
    return clone;
}

AnimationState* Animation::QueueCrossFade(const QorvaStr& name, float fadeLength, int queueMode, int playMode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        LogNotFound(name, *this);
        return nullptr;
    }
    return QueueCrossFade(*state, fadeLength, queueMode, playMode);
}

bool Animation::Play(const QorvaStr& name, int playMode)
{
    // A queued play has no fade and play mode 0, so it waits until nothing enabled on its own
    // layer has time left.
    if (playMode == kPlayQueuedMode)
        QueueCrossFade(name, 0.0f, 0, 0);
    else
        CrossFade(name, 0.0f, playMode);
    // The result does not tell whether the name was found; that case is only logged.
    return true;
}

bool Animation::PlayDefaultAnimation(int playMode)
{
    AnimationClip* clip = m_Animation;
    if (clip == nullptr)
        return false;
    BuildAnimationStates();
    AnimationState* found = nullptr;
    // The default clip is matched by object and not by name, so a state with another name still
    // counts.
    for (AnimationState* state : m_AnimationStates)
        if (state->GetClip() == clip)
        {
            found = state;
            break;
        }
    if (found == nullptr)
    {
        LogStringObject("Default clip could not be found in attached animations list.", this);
        return false;
    }
    if (playMode == kPlayQueuedMode)
        QueueCrossFade(*found, 0.0f, 0, 0);
    else
        CrossFade(*found, 0.0f, playMode, true);
    return true;
}

void Animation::Stop()
{
    for (AnimationState* state : m_AnimationStates)
        state->Stop();
    // The waiting clones are also in m_AnimationStates, so the loop above has already stopped
    // them.
    m_Queued.clear();
}

void Animation::Stop(const QorvaStr& name)
{
    for (AnimationState* state : m_AnimationStates)
    {
        const bool clone = state->HasFlag(AnimationState::kStateIsClone);
        // Clones are matched by parent name and originals by their own name, so stopping "Walk"
        // also stops its queued copies.
        if ((clone && state->GetParentName() == name) || (!clone && state->GetName() == name))
            state->Stop();
    }
    // Queue entries are always clones, so the parent name alone decides here.
    m_Queued.erase(std::remove_if(m_Queued.begin(), m_Queued.end(),
                                  [&](const QueuedAnimation& entry) { return entry.state->GetParentName() == name; }),
                   m_Queued.end());
}

void Animation::Rewind()
{
    for (AnimationState* state : m_AnimationStates)
        state->SetTime(0.0f);
}

void Animation::Rewind(const QorvaStr& name)
{
    // GetState would build the states; with none there is nothing to rewind, so that work is
    // avoided. Only the original is rewound, not its clones.
    if (m_AnimationStates.empty())
        return;
    if (AnimationState* state = GetState(name))
        state->SetTime(0.0f);
}

void Animation::Sample()
{
    bool sample = false;
    for (AnimationState* state : m_AnimationStates)
    {
        // The masks are collected from disabled states too, and before blending, so that
        // BlendAndApply sees pending changes. Clearing them makes each change count once.
        m_DirtyMask |= state->GetDirtyMask();
        state->SetDirtyMask(0);
        if (state->GetClip() != nullptr && state->IsEnabled() && state->GetWeight() > 0.0001f)
            sample = true;
    }
    // With no enabled state above the 0.0001 weight limit nothing is applied, but the collected
    // dirty bits stay in m_DirtyMask for a later blend.
    if (sample)
        BlendAndApply();
}

void Animation::SyncLayer(int layer)
{
    // Keeps the list sorted and free of duplicates, as the binary search requires: adding 3 to {1,
    // 4} gives {1, 3, 4}, and adding 4 again changes nothing.
    auto it = std::lower_bound(m_SyncedLayers.begin(), m_SyncedLayers.end(), layer);
    if (it == m_SyncedLayers.end() || *it != layer)
        m_SyncedLayers.insert(it, layer);
}

// Starts a queued entry as soon as its fade is at least as long as the time left in what is
// playing. With a range stop of 2.0 and a time of 1.75, 0.25 is left: a fade of 0.3 starts now,
// while one of 0.1 waits. Returns whether anything started.
bool Animation::UpdateQueuedAnimations()
{
    bool started = false;
    bool haveAll = false, haveLayer = false;
    float allNeeded = 0.0f, layerNeeded = 0.0f;
    int cachedLayer = 0;
    // Only the default and once modes run out. Any other wrap mode counts as endless, so an entry
    // behind such a state waits until that state is disabled.
    auto remaining = [](const AnimationState& state) {
        if (state.GetWrapMode() == kWrapDefault || state.GetWrapMode() == kWrapOnce)
            return float(double(state.GetRangeStop()) - state.GetTime());
        return std::numeric_limits<float>::infinity();
    };
    for (size_t i = 0; i < m_Queued.size();)
    {
        // This must be a copy: the entry is erased from the vector before its values are used for
        // the cross-fade.
        const QueuedAnimation entry = m_Queued[i];
        const int layer = entry.state->GetLayer();
        float needed;
        if (entry.playMode == kStopAll)
        {
            if (!haveAll)
            {
                // The maximum starts at 0, so a state past its end counts as finished, and with
                // nothing enabled even an entry with a zero fade starts at once.
                allNeeded = 0.0f;
                for (AnimationState* state : m_AnimationStates)
                    if (state->IsEnabled())
                        allNeeded = std::max(allNeeded, remaining(*state));
                haveAll = true;
            }
            needed = allNeeded;
        }
        else
        {
            // Only the last layer's result is kept, so it is worked out again whenever the next
            // entry is on a different layer.
            if (!haveLayer || cachedLayer != layer)
            {
                layerNeeded = 0.0f;
                for (AnimationState* state : m_AnimationStates)
                    if (state->IsEnabled() && state->GetLayer() == layer)
                        layerNeeded = std::max(layerNeeded, remaining(*state));
                haveLayer = true;
                cachedLayer = layer;
            }
            needed = layerNeeded;
        }
        if (entry.fadeLength >= needed)
        {
            m_Queued.erase(m_Queued.begin() + ptrdiff_t(i));
            CrossFade(*entry.state, entry.fadeLength, entry.playMode, false);
            started = true;
            // The cross-fade has just enabled a state, so the cached times are stale. With two
            // zero-fade entries on one layer, the first starts and its clone's remaining time then
            // holds back the second.
            haveAll = haveLayer = false;
        }
        else
            ++i;
    }
    return started;
}

// The queue holds bare pointers, so this has to run before a state is deleted.
void Animation::DropQueueEntriesOf(const AnimationState* state)
{
    m_Queued.erase(std::remove_if(m_Queued.begin(), m_Queued.end(), [state](const QueuedAnimation& entry) { return entry.state == state; }),
                   m_Queued.end());
}

void Animation::DeleteState(size_t index)
{
    AnimationState* state = m_AnimationStates[index];
    DropQueueEntriesOf(state);
    // In this case the state stays in the list at the same index, so callers can't assume that the
    // list got shorter.
    if (m_UpdateDepth > 0)
    {
        // Inside an update (an event handler): the walk deletes it.
        state->Stop();
        state->SetFlags(AnimationState::kStateCleanupPending);
        return;
    }
    // Borrowers must let go before the delete below, while the array's address can still be
    // compared. The null test keeps states without curves from matching each other.
    for (AnimationState* other : m_AnimationStates)
        if (other != state && !other->HasFlag(AnimationState::kStateOwnsCurves) && other->GetCurves() == state->GetCurves() &&
            state->GetCurves() != nullptr)
            other->CleanupCurves();  // a clone borrowing the array loses it; the next rebuild gives it its own
    QORVA_DELETE(state, kMemAnimation);
    m_AnimationStates.erase(m_AnimationStates.begin() + ptrdiff_t(index));
    m_DirtyMask |= kDirtyLayer | kDirtyCurves;
    m_ActiveStateCount = 0;
}

void Animation::AddClip(AnimationClip& source, const QorvaStr& name, int firstFrame, int lastFrame, bool addLoopFrame)
{
    AnimationClip* clip = ValidateLegacyClip(&source);
    if (clip == nullptr)
        return;
    // The smallest and largest int32 values together mean that no frame range was given.
    const bool wholeClip = firstFrame == std::numeric_limits<int32_t>::min() && lastFrame == std::numeric_limits<int32_t>::max();
    // An uncut clip under its own name is attached as it is. Any other request works on a new
    // clip, so the source is not altered.
    if (!(wholeClip && !addLoopFrame && name == source.GetName()))
    {
        if (!wholeClip || addLoopFrame)
        {
            const float rate = source.GetSampleRate();
            // Written as a negated test so that NaN is refused as well. It runs before the new
            // clip is made, so a refusal leaves the component unchanged.
            if (!(rate > 0.0f) || !std::isfinite(rate))
            {
                ErrorStringObject(Format("AddClip can't take frames %d to %d of the clip '%s': its sample rate %g is not positive", firstFrame,
                                         lastFrame, source.GetName(), double(rate)),
                                  this);
                return;
            }
        }
        clip = NewObject<AnimationClip>();
        CopyClipData(source, *clip);
        clip->SetName(name.c_str());
        if (addLoopFrame || !wholeClip)
        {
            // The copied curves are dropped and only the wanted range is copied back in. A clip
            // that is merely renamed skips this and keeps them whole.
            clip->ClearCurves();
            const float rate = source.GetSampleRate();
            const std::pair<float, float> range = source.GetRange();
            // Frames become seconds through the sample rate: frames 30 to 60 at a rate of 30 give
            // 1.0 to 2.0. A whole clip with a loop frame uses the source's own range.
            const float start = wholeClip ? range.first : float(firstFrame) / rate;
            const float stop = wholeClip ? range.second : float(lastFrame) / rate;
            CopyCurveRange(source, *clip, start, stop, addLoopFrame);
            clip->NotifyModified();
        }
    }
    bool replaced = false;
    for (PPtr<AnimationClip>& entry : m_Animations)
    {
        AnimationClip* existing = entry;
        if (existing != nullptr && name == existing->GetName())
        {
            // Replacing in place keeps the clip's position in the list; only the first entry with
            // this name is replaced.
            entry = PPtr<AnimationClip>(clip);
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_Animations.push_back(PPtr<AnimationClip>(clip));
    // While no states exist there is none to replace, and the clip list alone carries the change.
    if (m_AnimationStates.empty())
        return;
    m_DirtyMask |= kDirtyCurves;
    // A state already waiting for cleanup still has the name but is on its way out, so it is
    // passed over. The loop ends after one deletion, since DeleteState may have shifted the
    // indices.
    for (size_t i = 0; i < m_AnimationStates.size(); ++i)
        if (m_AnimationStates[i]->GetName() == name && !m_AnimationStates[i]->HasFlag(AnimationState::kStateCleanupPending))
        {
            DeleteState(i);
            break;
        }
    AnimationState* state = QORVA_NEW(AnimationState, kMemAnimation)();
    m_AnimationStates.push_back(state);
    // The clip's own wrap mode wins; if it is 0, the component's is used.
    state->Init(name, clip, AnimationState::GetClockTime(), clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode, false);
}

void Animation::RemoveClip(AnimationClip& clip)
{
    bool erased = false;
    // Walking backwards lets entries be erased without skipping any, so a clip that was added
    // twice is removed twice.
    for (size_t i = m_Animations.size(); i-- > 0;)
        if (static_cast<AnimationClip*>(m_Animations[i]) == &clip)
        {
            m_Animations.erase(m_Animations.begin() + ptrdiff_t(i));
            erased = true;
        }
    if (!erased)
        return;
    // Matching by clip also catches the queued clones. Going backwards works whether DeleteState
    // erases the state or only marks it.
    for (size_t i = m_AnimationStates.size(); i-- > 0;)
        if (m_AnimationStates[i]->GetClip() == &clip && !m_AnimationStates[i]->HasFlag(AnimationState::kStateCleanupPending))
            DeleteState(i);
    m_DirtyMask |= kDirtyCurves;
}

void Animation::RemoveClip(const QorvaStr& name)
{
    bool erased = false;
    for (size_t i = m_Animations.size(); i-- > 0;)
    {
        AnimationClip* clip = m_Animations[i];
        if (clip != nullptr && name == clip->GetName())
        {
            m_Animations.erase(m_Animations.begin() + ptrdiff_t(i));
            erased = true;
        }
    }
    if (!erased)
        return;
    // States are matched by their own name here, so clones, whose names carry the suffix, are not
    // matched by this loop.
    for (size_t i = m_AnimationStates.size(); i-- > 0;)
        if (m_AnimationStates[i]->GetName() == name && !m_AnimationStates[i]->HasFlag(AnimationState::kStateCleanupPending))
            DeleteState(i);
    m_DirtyMask |= kDirtyCurves;
}
