/*
 * Builds and edits the node graph, hands time, play state and frames on to scripts, and walks the
 * graph by weight. A link is stored twice, as an input of the target and as an output of the
 * source; SetInput and SetOutput change one half, and Connect uses both and undoes the first if
 * the second fails. The lists live in blocks from the director's pool, and a node can move to a
 * bigger block as it gains inputs. The method index steers script calls: above 0 the managed
 * methods are used, 0 is unresolved and a negative value means none.
 */
#include "Animation/Director/Playable.h"

#include "Animation/Director/DirectorManager.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/MonoFunctions.h"

#include <cstring>

// Room for the whole class is reserved up front, 4 slots per list in class 0 and 16 in class 2, so
// filling a block needs no further allocation.
PlayableConnections::PlayableConnections(int32_t cls) : inputs(kMemDirector), outputs(kMemDirector), sizeClass(cls)
{
    link = AtomicNode{};
    inputs.reserve(size_t(4) << cls);
    outputs.reserve(size_t(4) << cls);
}

void Playable::Construct(int32_t kind)
{
    m_ManagedObject = nullptr;
    m_PlayState = 1;
    m_Kind = kind;
    m_HandleNode = nullptr;
    // 0 means unresolved. IsThreadSafe asks for -1, so a node without a script counts as unsafe
    // for workers until its first ProcessFrame settles the index.
    m_MethodIndex = 0;
    m_GCHandle = 0;
    m_Duration = 0.0;
    m_Restrictions = 0;
    m_Flags = 0;
    m_DeadLink = AtomicNode{};
    DirectorManager& manager = GetDirectorManager();
    manager.m_LivePlayables.fetch_add(1, std::memory_order_relaxed);
    m_Connections = manager.TakeConnections(0);
    // Output port 0 exists from the start, so SetOutput has a slot to fill on a new node. The
    // block has to arrive with empty lists for this entry to be port 0.
    m_Connections->outputs.push_back(PlayableInput{0.0f, nullptr});
}

Playable::Playable(int32_t kind) { Construct(kind); }

Playable::Playable(MonoObject* managedObject, int32_t kind)
{
    Construct(kind);
    AttachManagedObject(managedObject);
}

Playable::Playable(MonoClass* managedClass, int32_t kind)
{
    Construct(kind);
    if (managedClass != nullptr)
        AttachManagedObject(scripting_object_new(managedClass));
}

void Playable::AttachManagedObject(MonoObject* object)
{
    m_ManagedObject = object;
    if (object == nullptr)
        return;
    // The collector does not see the raw pointer kept in native memory, so this handle keeps the
    // object alive until Release frees it.
    m_GCHandle = scripting_gchandle_new(object);
    m_MethodIndex = GetDirectorManager().ResolveScriptMethods(scripting_object_get_class(object));
}

std::atomic<uint64_t> Playable::s_TopologyVersion{0};

// Neither OnDestroy nor the GC handle is dealt with here; Release does both and has to come before
// the node is freed.
Playable::~Playable()
{
    NoteTopologyChange();
    GetDirectorManager().ReleaseConnections(m_Connections);
}

// --- script callbacks ---

namespace
{
ManagedFrameData ToManaged(const FrameData& frame)
{
    ManagedFrameData managed{};
    managed.updateId = frame.updateId;
    managed.time = frame.time;
    managed.lastTime = frame.lastTime;
    managed.timeScale = frame.timeScale;
    return managed;
}
}  // namespace

void Playable::InvokeScript(int method, ScriptingArguments* arguments)
{
    if (m_MethodIndex <= 0 || m_ManagedObject == nullptr)
        return;
    const PlayableMethods* methods = GetDirectorManager().GetMethods(m_MethodIndex);
    if (methods == nullptr || methods->methods[method].IsNull())
        return;
    ScriptingInvocation invocation(m_ManagedObject, methods->methods[method]);
    if (arguments != nullptr)
        invocation.arguments = *arguments;
    invocation.CheckAndInvoke();
}

void Playable::PrepareFrame(const FrameData& frame, Playable*)
{
    if (m_MethodIndex <= 0)
        return;
    ManagedFrameData managed = ToManaged(frame);
    ScriptingArguments arguments;
    arguments.AddStruct(&managed);
    InvokeScript(PlayableMethods::kPrepareFrame, &arguments);
}

void Playable::ProcessFrame(int32_t, const FrameData& frame, DirectorPlayer*, void*)
{
    // Settles an unresolved index: a node with a managed object takes its class's methods, and one
    // without gets -1, which ends the lookups and turns IsThreadSafe true.
    if (m_MethodIndex == 0)
        m_MethodIndex = m_ManagedObject != nullptr
                            ? GetDirectorManager().ResolveScriptMethods(scripting_object_get_class(m_ManagedObject))
                            : int16_t(-1);
    if (m_MethodIndex <= 0)
        return;
    ManagedFrameData managed = ToManaged(frame);
    ScriptingArguments arguments;
    arguments.AddStruct(&managed);
    arguments.AddObject(frame.playerData);
    InvokeScript(PlayableMethods::kProcessFrame, &arguments);
}

void Playable::SetTime(double time)
{
    if (m_MethodIndex > 0)
    {
        const PlayableMethods* methods = GetDirectorManager().GetMethods(m_MethodIndex);
        if (methods == nullptr || methods->methods[PlayableMethods::kOnSetTime].IsNull())
            return;
        ScriptingArguments arguments;
        arguments.AddFloat(float(time));
        InvokeScript(PlayableMethods::kOnSetTime, &arguments);
    }
    // In a graph built with Connect a node feeds one target, so passing the time down the inputs
    // reaches each node once.
    for (const PlayableInput& input : m_Connections->inputs)
        if (input.source != nullptr)
            input.source->SetTime(time);
}

void Playable::SetPlayState(int32_t state)
{
    m_PlayState = state;
    if (m_MethodIndex > 0)
    {
        const PlayableMethods* methods = GetDirectorManager().GetMethods(m_MethodIndex);
        if (methods == nullptr || methods->methods[PlayableMethods::kOnSetPlayState].IsNull())
            return;
        ScriptingArguments arguments;
        arguments.AddInt(state);
        InvokeScript(PlayableMethods::kOnSetPlayState, &arguments);
    }
    for (const PlayableInput& input : m_Connections->inputs)
        if (input.source != nullptr)
            input.source->SetPlayState(state);
}

void Playable::BroadcastToInputs(intptr_t a, intptr_t b)
{
    for (const PlayableInput& input : m_Connections->inputs)
        if (input.source != nullptr)
            input.source->BroadcastToInputs(a, b);
}

MonoClass* Playable::GetScriptingClass() const
{
    if (m_ManagedObject != nullptr)
        return scripting_object_get_class(m_ManagedObject);
    return GetCommonScriptingClasses().playable;
}

// The order matters: InvokeScript needs the managed object, and the GC handle must hold it until
// OnDestroy has returned. A second call finds neither and only advances the topology version.
void Playable::Release()
{
    NoteTopologyChange();
    InvokeScript(PlayableMethods::kOnDestroy, nullptr);
    if (m_GCHandle != 0)
        scripting_gchandle_free(m_GCHandle);
    m_GCHandle = 0;
    m_ManagedObject = nullptr;
}

// --- connections ---

bool Playable::GrowInputs()
{
    PlayableConnections* old = m_Connections;
    // The largest class has no bigger block to move to, so its lists double in place.
    if (old->sizeClass >= DirectorManager::kSizeClassCount - 1)
    {
        old->inputs.reserve(old->inputs.capacity() * 2);
        old->outputs.reserve(old->outputs.capacity() * 2);
        return true;
    }
    // Both lists move to a block of the next class, for example from 4 slots to 8. References into
    // the old block are stale afterwards, so callers must go through m_Connections again.
    PlayableConnections* grown = GetDirectorManager().TakeConnections(old->sizeClass + 1);
    grown->inputs.assign(old->inputs.begin(), old->inputs.end());
    grown->outputs.assign(old->outputs.begin(), old->outputs.end());
    m_Connections = grown;
    GetDirectorManager().ReleaseConnections(old);
    return true;
}

// Changes the input half only. Port -1 appends an input of weight 1, while an existing port swaps
// its source and keeps its weight. A port out of range is refused before the topology version
// moves.
bool Playable::SetInput(Playable* source, int32_t port)
{
    dynamic_array<PlayableInput>& inputs = m_Connections->inputs;
    if (port < -1 || (port >= 0 && size_t(port) >= inputs.size()))
        return false;
    NoteTopologyChange();
    if (port == -1)
    {
        // Grows one slot early: with capacity 4, adding the fourth input (3 + 1 >= 4) already
        // moves the node to the next block.
        if (inputs.size() + 1 >= inputs.capacity())
            GrowInputs();
        m_Connections->inputs.push_back(PlayableInput{1.0f, source});
        return true;
    }
    inputs[size_t(port)].source = source;
    return true;
}

// Port -1 stands for port 0. An occupied port accepts only null, so setting even the same target
// again fails until the port has been cleared.
bool Playable::SetOutput(Playable* target, int32_t port)
{
    if (port == -1)
        port = 0;
    dynamic_array<PlayableInput>& outputs = m_Connections->outputs;
    if (port < 0 || size_t(port) >= outputs.size())
    {
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    if (target == nullptr)
    {
        outputs[size_t(port)].source = nullptr;
        return true;
    }
    if (outputs[size_t(port)].source == nullptr)
    {
        outputs[size_t(port)].source = target;
        return true;
    }
    ErrorString(Format("Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first", port));
    return false;
}

bool Playable::ReachesThroughOutputs(const Playable* node) const
{
    // Every node has one output, so the chain is a path; the graph has no cycle, so it ends.
    for (const Playable* p = this; p != nullptr; p = p->GetOutput(0))
        if (p == node)
            return true;
    return false;
}

// The cycle check follows the target's outputs: with A feeding B, connecting B into A starts at A,
// reaches B and is refused. Connecting a node to itself is caught at the first step.
bool Playable::Connect(Playable* source, Playable* target, int32_t sourcePort, int32_t targetPort)
{
    if (target == nullptr)
        return true;
    if (source == nullptr)
        return target->SetInput(nullptr, targetPort);
    if (target->ReachesThroughOutputs(source))
    {
        ErrorString("Cannot connect a playable to a node it already feeds, the graph would contain a cycle");
        return false;
    }
    // The output goes first because it refuses a source already in use. If the input then rejects
    // its port, the output is cleared again, so no half link remains.
    if (!source->SetOutput(target, sourcePort))
        return false;
    if (target->SetInput(source, targetPort))
        return true;
    source->SetOutput(nullptr, sourcePort);
    return false;
}

// The slot stays in place with its weight and a null source, so the other inputs keep their
// numbers and GetInputCount does not change.
void Playable::Disconnect(Playable* playable, int inputIndex)
{
    if (playable == nullptr)
        return;
    if (inputIndex < 0 || inputIndex >= playable->GetInputCount())
    {
        ErrorString(Format("Attempt to disconnect invalid input (%d)", inputIndex));
        return;
    }
    NoteTopologyChange();
    Playable* source = playable->m_Connections->inputs[size_t(inputIndex)].source;
    if (source != nullptr)
    {
        if (source->GetOutputCount() > 0)
            source->m_Connections->outputs[0].source = nullptr;
        if (source->GetDeleteOnDisconnect())
            GetDirectorManager().DestroyPlayable(source);
    }
    playable->m_Connections->inputs[size_t(inputIndex)].source = nullptr;
}

Playable* Playable::GetOutput(int index) const
{
    if (index < 0 || index >= GetOutputCount())
        return nullptr;
    return m_Connections->outputs[size_t(index)].source;
}

// Passing null finds the first empty slot.
int Playable::FindInput(const Playable* playable) const
{
    const dynamic_array<PlayableInput>& inputs = m_Connections->inputs;
    for (size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].source == playable)
            return int(i);
    return -1;
}

void Playable::SetDeleteOnDisconnect(bool value)
{
    if (value)
        m_Flags |= kPlayableDeleteOnDisconnect;
    else
        m_Flags &= ~kPlayableDeleteOnDisconnect;
}

// --- handles ---

PlayableHandle Playable::GetHandle()
{
    if (m_HandleNode == nullptr)
        m_HandleNode = GetDirectorManager().TakeHandleNode();
    m_HandleNode->owner = this;
    return PlayableHandle{m_HandleNode, m_HandleNode->version};
}

// A stale handle still reads the version through its node, so the handle node's memory must
// outlive the playable it stood for.
bool Playable::IsValid(const PlayableHandle& handle) { return handle.node != nullptr && handle.version == handle.node->version; }

Playable* Playable::FromHandle(const PlayableHandle& handle) { return IsValid(handle) ? handle.node->owner : nullptr; }

// Version 0 is tested first, so the default handle {null, 0} is reported as never created, not as
// null. The last test reads through node and relies on the raise before it not returning.
void Playable::ValidateHandle(const PlayableHandle& handle)
{
    if (handle.version == 0)
        Scripting::RaiseInvalidOperationException("This playable is invalid. To create a valid playable, please use the Create method for your playable type");
    if (handle.node == nullptr)
        Scripting::RaiseNullException("This playable is null. Call IsValid() on playables to verify that they are valid before calling methods on them.");
    if (handle.version != handle.node->version)
        Scripting::RaiseInvalidOperationException("This playable is invalid. It may have been deleted.");
}

void Playable::ValidateHandleArgument(const PlayableHandle& handle, bool allowNull)
{
    // The null handle is {null, 0}: where null is allowed it passes before the never-created check
    // (else no script could ever pass a null source).
    if (allowNull && handle.node == nullptr)
        return;
    if (handle.version == 0)
        Scripting::RaiseArgumentException("The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method");
    if (handle.node == nullptr)
    {
        if (allowNull)
            return;
        Scripting::RaiseArgumentNullException("The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid before you use them.");
    }
    if (handle.version != handle.node->version)
        Scripting::RaiseInvalidOperationException("The playable passed as an argument is invalid. It may have been deleted.");
}

void Playable::BindManagedObject(MonoObject* managedObject, const PlayableHandle& handle)
{
    if (managedObject == nullptr)
        return;
    MonoClass* klass = scripting_object_get_class(managedObject);
    if (scripting_class_is_valuetype(klass))
    {
        // A boxed value: its two fields follow the object header.
        void* data = mono_object_unbox(managedObject);
        // The managed struct must keep the order of PlayableHandle: the node at offset 0 and the
        // version right after the pointer, at offset 8 in a 64-bit build.
        std::memcpy(data, &handle.node, sizeof(handle.node));
        std::memcpy(static_cast<char*>(data) + sizeof(void*), &handle.version, sizeof(handle.version));
    }
    else
    {
        // SetHandle takes the version first and the node second, the reverse of the struct's
        // order. A class without this method gets no handle but is still constructed.
        ScriptingMethodMono setHandle = scripting_class_find_method_with_flags(klass, "SetHandle", 2, kMethodInstanceOnly);
        if (setHandle)
        {
            ScriptingInvocation invocation(managedObject, setHandle);
            invocation.arguments.AddInt(handle.version);
            invocation.arguments.AddIntPtr(handle.node);
            invocation.Invoke();
        }
    }
    // Runs last, so the constructor can already use the handle.
    scripting_object_call_default_constructor_logged(managedObject);
}

// --- the weighted walk ---

void Playable::Walk(PlayableVisitor visitor, PlayableWalkState& state, void* userData, Playable* node, Playable* parent,
                    float weight, intptr_t a, intptr_t b, intptr_t c)
{
    // The flag only goes from true to false, so one unsafe node decides for the whole graph. Nodes
    // entered at weight 0 count too, as this comes before the weight test.
    if (state.threadSafe && !node->IsThreadSafe())
        state.threadSafe = false;
    // The weight is the product along the path: an input of 0.5 followed by one of 0.25 gives
    // 0.125. At 0 the visitor is skipped, but the inputs below are still looked at.
    if (weight > 0.0f)
        visitor(userData, node, parent, a, b, c);
    const dynamic_array<PlayableInput>& inputs = node->m_Connections->inputs;
    const size_t count = inputs.size();
    for (size_t i = 0; i < count; ++i)
    {
        Playable* source = inputs[i].source;
        // Hashed before the null and weight tests, so an input of weight 0 still counts, while a
        // null source adds 0 and leaves the hash alone. The rotation by input number makes
        // swapping two different sources change the result.
        state.hash ^= PlayableInputHash(uint64_t(reinterpret_cast<uintptr_t>(source)), int(i));
        if (source == nullptr)
            continue;
        const float w = inputs[i].weight;
        // With followPlaying a playing source of weight 0 still adds its subtree to the hash and
        // the thread-safety result. The product stays 0 from there down, so the visitor is not
        // called.
        if (w > 0.0f || (state.followPlaying && source->GetPlayState() == 1))
            Walk(visitor, state, userData, source, node, weight * w, a, b, c);
    }
}

void Playable::WalkGraph(PlayableVisitor visitor, PlayableWalkState& state, void* userData, Playable* root, intptr_t a,
                         intptr_t b, intptr_t c)
{
    if (root == nullptr)
        return;
    // Only the two results are reset, so a state can be reused; followPlaying is the caller's
    // setting and is kept.
    state.hash = 0;
    state.threadSafe = true;
    Walk(visitor, state, userData, root, nullptr, 1.0f, a, b, c);
}
