#pragma once
// RuntimeAnimatorController (class id 93, abstract): what an Animator plays. It keeps two user
// lists: the animators that use it, and the one linked with every clip it plays (so that a clip's
// change reaches it). Its controller operations are virtual; the override controller fills them
// by forwarding to the controller it overrides. Also the animator recorder (a ring of recorded
// frames) and the controller a lone clip gets.

#include "Animation/ClipSetBindings.h"
#include "Animation/Constants/ControllerConstant.h"
#include "Animation/Constants/RuntimeAllocator.h"
#include "GameManagers/UserList.h"
#include "Objects/BaseClasses/EditorExtension.h"

class AnimationClip;
struct StateMachineBehaviourVectorDescription;

struct AnimationClipOverride
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;
    static const char* GetTypeString() { return "AnimationClipOverride"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_OriginalClip, "m_OriginalClip");
        transfer.Transfer(m_OverrideClip, "m_OverrideClip");
    }
};

typedef dynamic_array<PPtr<AnimationClip>> AnimationClipReferences;
typedef dynamic_array<AnimationClipOverride> AnimationClipOverrides;

class RuntimeAnimatorController : public NamedObject
{
    DECLARE_OBJECT_CLASS(RuntimeAnimatorController, NamedObject)
public:
    RuntimeAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RuntimeAnimatorController() override;

    // Tells the users, then clears both lists.
    void MainThreadCleanup() override;

    // --- controller operations, in slot order ---
    virtual const ControllerConstant* GetControllerConstant(bool buildWhenMissing) = 0;
    virtual ClipSetBindings* GetAnimationSetBindings() = 0;
    virtual const AnimationClipReferences& GetAnimationClips() = 0;
    virtual QorvaStr StringFromID(uint32_t id) = 0;
    virtual const dynamic_array<PPtr<Object>>* GetStateMachineBehaviours() { return nullptr; }
    // Which states and state machines carry which of those behaviours.
    virtual const StateMachineBehaviourVectorDescription* GetBehaviourDescription() { return nullptr; }
    virtual bool IsMultiThreadedStateMachine() = 0;
    virtual AnimationClipOverrides* GetClipOverrides() { return nullptr; }
    // Links the clip user list with every clip of CollectAnimationClips that resolves.
    virtual void LinkClipUsers();
    virtual void CollectAnimationClips(AnimationClipReferences& out) = 0;

    UserList& GetAnimatorUsers() { return m_AnimatorUsers; }
    UserList& GetClipUsers() { return m_ClipUsers; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

protected:
    UserList m_AnimatorUsers;
    UserList m_ClipUsers;
};

void RegisterRuntimeAnimatorControllerClass();

// --- the animator recorder: a ring of recorded frames (root state and controller memory copies) ---

struct AnimatorRootState;
struct ControllerMemory;

struct RecordedFrame
{
    AnimatorRootState* rootState = nullptr;
    ControllerMemory* controllerMemory = nullptr;  // one block of controllerMemorySize bytes
    size_t controllerMemorySize = 0;
    float time = 0.0f;
};

struct RecordedFrameView
{
    float time = 0.0f;
    const AnimatorRootState* rootState = nullptr;
    ControllerMemory* controllerMemory = nullptr;
    size_t controllerMemorySize = 0;
};

class AnimatorRecorder
{
public:
    static const int kMaxFrames = 10000;

    explicit AnimatorRecorder(RuntimeAllocator& allocator);
    ~AnimatorRecorder();
    AnimatorRecorder(const AnimatorRecorder&) = delete;
    AnimatorRecorder& operator=(const AnimatorRecorder&) = delete;

    // frameCount < 1: unbounded; above 10000 cut to 10000 with a warning.
    void Init(int frameCount);
    void Record(float deltaTime, const AnimatorRootState& rootState, ControllerMemory* controllerMemory);
    // The frame at or before `time` (the first or last when outside): its controller memory
    // rebuilds the controller's graph. Time 0 and nothing on an empty recorder.
    RecordedFrameView Seek(float time);
    float GetStartTime() const;
    float GetStopTime() const;
    float GetCurrentTime() const;
    void Clear();

    int GetCapacity() const { return m_Capacity; }
    size_t GetFrameCount() const { return m_Frames.size(); }

private:
    void Release(RecordedFrame& frame);
    int Next(int index) const;

    dynamic_array<RecordedFrame> m_Frames;
    int32_t m_Capacity = -1;
    int32_t m_Start = -1;
    int32_t m_End = -1;
    int32_t m_Current = -1;
    RuntimeAllocator& m_Allocator;
};

// The controller a lone clip gets when an Animator samples it: one layer, one state machine and
// one state whose one-leaf tree plays clip 0, with a copy of the value layout and its defaults.
ControllerConstant* CreateClipControllerConstant(const AnimationClip& clip, const ValueArrayConstant& layout, const ValueArray* defaults,
                                                 RuntimeAllocator& allocator);
void DestroyClipControllerConstant(ControllerConstant* constant, RuntimeAllocator& allocator);
