#pragma once
// The playable graph: nodes with numbered, weighted inputs and one output port, connected at run
// time by scripts and by the animation code, and walked every frame by the players that bind them.
// Scripts refer to nodes through versioned handles; a destroyed node waits on the director's dead
// queue until the next director stage frees it.

#include "Foundation/Containers/AtomicContainers.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Mono/MonoTypes.h"
#include "Mono/ScriptingAPI.h"

#include <atomic>
#include <cstdint>

class Playable;
class DirectorPlayer;

// One input (weight and source) or output (only the target is used, weight 0) of a node.
struct PlayableInput
{
    float weight;
    Playable* source;
};

// A node's connections: one block from the director's pool, sized by class (capacity 4 << class).
struct PlayableConnections
{
    AtomicNode link;  // first: the pool's free lists hold blocks by this link
    dynamic_array<PlayableInput> inputs;
    dynamic_array<PlayableInput> outputs;
    int32_t sizeClass;

    explicit PlayableConnections(int32_t sizeClass);
};

// What a handle points at: the stack link, the version and the node it stands for.
struct PlayableHandleNode
{
    AtomicNode link;
    int32_t version;
    bool fromStock;  // part of the start-up stock (one block), else allocated alone
    Playable* owner;
};

// The value scripts hold (also the managed handle's layout): valid while the versions agree.
struct PlayableHandle
{
    PlayableHandleNode* node;
    int32_t version;
};

// The frame description a player hands to the nodes it walks.
struct FrameData
{
    int32_t updateId = 0;
    double time = 0.0;
    double lastTime = 0.0;
    float timeScale = 0.0f;
    bool threadSafe = true;
    int32_t flags = 0;  // bit 0: the graph's topology changed since the last frame
    MonoObject* playerData = nullptr;

    double GetDeltaTime() const { return time - lastTime; }
};

// The managed FrameData value passed to scripts (natural alignment).
struct ManagedFrameData
{
    int32_t updateId;
    double time;
    double lastTime;
    float timeScale;
};
static_assert(sizeof(ManagedFrameData) == 32, "managed FrameData layout");

enum PlayableKind
{
    kPlayableKindAnimation = 0,
    kPlayableKindGeneric = 3
};

enum PlayableRestriction
{
    kPlayableCannotChangeInputs = 1,
    kPlayableCannotSetWeights = 2,
    kPlayableCannotDestroy = 4
};

enum PlayableFlag
{
    kPlayableDestroyed = 1,
    kPlayableDeleteOnDisconnect = 2
};

// The weighted walk's state: the thread-safety flag and topology hash it produces, and whether it
// follows playing inputs of weight 0.
struct PlayableWalkState
{
    bool threadSafe = true;
    uint64_t hash = 0;
    bool followPlaying = false;
};

typedef void (*PlayableVisitor)(void* userData, Playable* node, Playable* parent, intptr_t a, intptr_t b, intptr_t c);

class Playable
{
public:
    explicit Playable(int32_t kind);
    // Wraps an existing managed object (may be null).
    Playable(MonoObject* managedObject, int32_t kind);
    // A new managed object of the class (its constructor not yet run), when the class is non-null.
    Playable(MonoClass* managedClass, int32_t kind);
    virtual ~Playable();

    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    virtual bool IsThreadSafe() const { return m_MethodIndex == -1; }
    virtual void PrepareFrame(const FrameData& frame, Playable* parent);
    virtual void SetDuration(double duration) { m_Duration = duration; }
    virtual double GetDuration() const { return m_Duration; }
    virtual void SetTime(double time);
    virtual double GetTime() const { return 0.0; }
    virtual void SetPlayState(int32_t state);
    virtual int32_t GetPlayState() const { return m_PlayState; }
    virtual void BroadcastToInputs(intptr_t a, intptr_t b);
    virtual void ProcessFrame(int32_t port, const FrameData& frame, DirectorPlayer* owner, void* extra);
    virtual MonoClass* GetScriptingClass() const;
    virtual bool IsOfClass(MonoClass* klass) const { return klass != nullptr && GetScriptingClass() == klass; }
    // Calls the script's OnDestroy, then lets go of the managed object.
    virtual void Release();
    virtual bool SetInput(Playable* source, int32_t port);
    virtual bool SetOutput(Playable* target, int32_t port);

    PlayableHandle GetHandle();
    static bool IsValid(const PlayableHandle& handle);
    // The handle's playable, or null when the handle is not valid.
    static Playable* FromHandle(const PlayableHandle& handle);
    // For bindings: raise the managed exceptions of an invalid handle.
    static void ValidateHandle(const PlayableHandle& handle);
    static void ValidateHandleArgument(const PlayableHandle& handle, bool allowNull);

    // Inline: the evaluation walks ask for inputs and weights many times a frame.
    float GetInputWeight(int index) const
    {
        return index < 0 || index >= GetInputCount() ? -1.0f : m_Connections->inputs[size_t(index)].weight;
    }
    void SetInputWeight(int index, float weight)
    {
        if (index < 0 || index >= GetInputCount() || weight < 0.0f)
            return;
        m_Connections->inputs[size_t(index)].weight = weight;
    }
    int FindInput(const Playable* playable) const;
    int GetInputCount() const { return (int)m_Connections->inputs.size(); }
    int GetOutputCount() const { return (int)m_Connections->outputs.size(); }
    Playable* GetInput(int index) const
    {
        return index < 0 || index >= GetInputCount() ? nullptr : m_Connections->inputs[size_t(index)].source;
    }
    Playable* GetOutput(int index) const;
    const dynamic_array<PlayableInput>& GetInputs() const { return m_Connections->inputs; }

    static bool Connect(Playable* source, Playable* target, int32_t sourcePort, int32_t targetPort);
    static void Disconnect(Playable* playable, int inputIndex);

    // Advances whenever any node's inputs change, a node is released or freed: a walk that found
    // the same value before and after saw no change of any graph's shape in between.
    static uint64_t GetTopologyVersion() { return s_TopologyVersion.load(std::memory_order_acquire); }
    static void NoteTopologyChange() { s_TopologyVersion.fetch_add(1, std::memory_order_acq_rel); }

    // Gives a freshly allocated managed object its handle, then runs its constructor.
    static void BindManagedObject(MonoObject* managedObject, const PlayableHandle& handle);

    // The weighted walk from root (visited with parent null and weight 1).
    static void WalkGraph(PlayableVisitor visitor, PlayableWalkState& state, void* userData, Playable* root, intptr_t a,
                          intptr_t b, intptr_t c);

    MonoObject* GetManagedObject() const { return m_ManagedObject; }
    int32_t GetKind() const { return m_Kind; }
    int16_t GetMethodIndex() const { return m_MethodIndex; }
    int32_t GetRestrictions() const { return m_Restrictions; }
    void SetRestrictions(int32_t restrictions) { m_Restrictions = restrictions; }
    int32_t GetFlags() const { return m_Flags; }
    bool IsDestroyed() const { return (m_Flags & kPlayableDestroyed) != 0; }
    bool GetDeleteOnDisconnect() const { return (m_Flags & kPlayableDeleteOnDisconnect) != 0; }
    void SetDeleteOnDisconnect(bool value);
    PlayableHandleNode* GetHandleNode() const { return m_HandleNode; }
    const PlayableConnections* GetConnections() const { return m_Connections; }

private:
    friend class DirectorManager;

    void Construct(int32_t kind);
    void AttachManagedObject(MonoObject* object);
    bool GrowInputs();
    bool ReachesThroughOutputs(const Playable* node) const;
    void InvokeScript(int method, ScriptingArguments* arguments);
    static void Walk(PlayableVisitor visitor, PlayableWalkState& state, void* userData, Playable* node, Playable* parent,
                     float weight, intptr_t a, intptr_t b, intptr_t c);

    MonoObject* m_ManagedObject;
    PlayableConnections* m_Connections;
    int32_t m_PlayState;
    int32_t m_Kind;
    PlayableHandleNode* m_HandleNode;
    int16_t m_MethodIndex;
    ScriptingGCHandle m_GCHandle;
    double m_Duration;
    int32_t m_Restrictions;
    int32_t m_Flags;
    AtomicNode m_DeadLink;             // the dead queue's link; data 0 is this node

    static std::atomic<uint64_t> s_TopologyVersion;
};

// The topology hash term of input i whose source pointer value is p.
inline uint64_t PlayableInputHash(uint64_t p, int i)
{
    const uint64_t x = p * 0x106689d45497fdb5ull;
    const unsigned r = unsigned(i + 1) & 63u;
    return r == 0 ? x : (x << r) | (x >> (64u - r));
}
