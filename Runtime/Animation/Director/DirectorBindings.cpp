// The internal calls of QorvaEngine.Experimental.Director: DirectorPlayer, Playable,
// GenericMixerPlayable and Playables. Their tables are made from the director's declarations; both
// are core groups of the registration list, so they are entered into those two groups during static
// initialisation, before the runtime host registers the list.
#include "Animation/Director/DirectorManager.h"
#include "Animation/Director/DirectorPlayer.h"
#include "Animation/Director/Playable.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "DirectorPlayerGroupModuleBindings.gen.h"
#include "Foundation/Log/Log.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "PlayableGroupModuleBindings.gen.h"

namespace
{
// A null wrapper, a wrapper without a native object and a native object of another type all end in
// the same null exception. The raise has to leave this function, because the return below
// dereferences the player.
DirectorPlayer& PlayerOf(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    DirectorPlayer* player = dynamic_cast<DirectorPlayer*>(native);
    if (player == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *player;
}

// The handle's playable after ValidateHandle (which raises for an invalid one).
Playable& Validated(const PlayableHandle* handle)
{
    Scripting::RaiseIfNull(handle);
    Playable::ValidateHandle(*handle);
    return *handle->node->owner;
}

// The answer for "no playable here", given when an input or output is not connected.
const PlayableHandle kNullHandle = {nullptr, 0};

// A handle given as node and version: a null node raises, another version answers null, a node
// that stands for no playable raises.
Playable* PlayableOfNode(void* node, int32_t version)
{
    auto* handleNode = static_cast<PlayableHandleNode*>(node);
    Scripting::RaiseIfNull(handleNode);
    // The version is compared before the owner is looked at. An outdated handle therefore answers
    // null even if its node has lost its owner, and only a handle of the current version can raise
    // for a missing one.
    if (handleNode->version != version)
        return nullptr;
    Scripting::RaiseIfNull(handleNode->owner);
    return handleNode->owner;
}

void CannotChangeInputs() { ErrorString("Cannot change inputs on playables where canChangeInputs is false."); }
}  // namespace

extern "C" {
// --- DirectorPlayer ---

void DirectorPlayer_INTERNAL_CALL_PlayStructInternal(MonoObject* self, PlayableHandle* handle)
{
    // The playable is checked before the player, so when both are bad the caller sees the invalid
    // operation and not the null exception from PlayerOf.
    if (handle == nullptr || !Playable::IsValid(*handle))
        Scripting::RaiseInvalidOperationException("the Playable you are attempting to play is invalid");
    Playable* playable = handle->node->owner;
    PlayerOf(self).Play(playable, nullptr);
}

void DirectorPlayer_Stop(MonoObject* self) { PlayerOf(self).Stop(); }
void DirectorPlayer_SetTime(MonoObject* self, double time) { PlayerOf(self).SetTime(time); }
double DirectorPlayer_GetTime(MonoObject* self) { return PlayerOf(self).GetTime(); }
void DirectorPlayer_SetTimeUpdateMode(MonoObject* self, int32_t mode) { PlayerOf(self).SetTimeUpdateMode(mode); }
int32_t DirectorPlayer_GetTimeUpdateMode(MonoObject* self) { return PlayerOf(self).GetTimeUpdateMode(); }

// --- Playable ---

uint8_t Playable_INTERNAL_CALL_IsValidInternal(PlayableHandle* handle) { return handle != nullptr && Playable::IsValid(*handle) ? 1 : 0; }

// The managed object is made first because the native playable takes it in its constructor; the
// new handle is then bound back to the object, so each side can reach the other.
// GenericMixerPlayable_InternalCreate skips both steps and hands out just the handle.
MonoObject* Playable_InternalCreate(MonoObject* type)
{
    MonoClass* klass = scripting_class_from_system_type(type);
    Scripting::RaiseIfNull(klass);
    MonoObject* object = scripting_object_new(klass);
    Playable* playable = QORVA_NEW(Playable, kMemDirector)(object, int32_t(kPlayableKindGeneric));
    Playable::BindManagedObject(object, playable->GetHandle());
    return object;
}

uint8_t Playable_INTERNAL_CALL_CanChangeInputsInternal(PlayableHandle* handle)
{
    // The restriction bits say what is forbidden, so the answer is inverted: a playable with no
    // bits set allows everything. The next two queries work the same way with their own bits.
    return (Validated(handle).GetRestrictions() & kPlayableCannotChangeInputs) == 0 ? 1 : 0;
}
uint8_t Playable_INTERNAL_CALL_CanSetWeightsInternal(PlayableHandle* handle)
{
    return (Validated(handle).GetRestrictions() & kPlayableCannotSetWeights) == 0 ? 1 : 0;
}
uint8_t Playable_INTERNAL_CALL_CanDestroyInternal(PlayableHandle* handle)
{
    return (Validated(handle).GetRestrictions() & kPlayableCannotDestroy) == 0 ? 1 : 0;
}
int32_t Playable_INTERNAL_CALL_GetPlayStateInternal(PlayableHandle* handle) { return Validated(handle).GetPlayState(); }
void Playable_INTERNAL_CALL_SetPlayStateInternal(PlayableHandle* handle, int32_t state) { Validated(handle).SetPlayState(state); }
double Playable_INTERNAL_CALL_GetTimeInternal(PlayableHandle* handle) { return Validated(handle).GetTime(); }
void Playable_INTERNAL_CALL_SetTimeInternal(PlayableHandle* handle, double time) { Validated(handle).SetTime(time); }
double Playable_INTERNAL_CALL_GetDurationInternal(PlayableHandle* handle) { return Validated(handle).GetDuration(); }
void Playable_INTERNAL_CALL_SetDurationInternal(PlayableHandle* handle, double duration) { Validated(handle).SetDuration(duration); }
int32_t Playable_INTERNAL_CALL_GetInputCountInternal(PlayableHandle* handle) { return Validated(handle).GetInputCount(); }
int32_t Playable_INTERNAL_CALL_GetOutputCountInternal(PlayableHandle* handle) { return Validated(handle).GetOutputCount(); }

void Playable_INTERNAL_CALL_GetInputInternal(PlayableHandle* handle, int32_t index, PlayableHandle* value)
{
    // An input that yields no playable is answered with the null handle and does not raise, unlike
    // an invalid handle for the playable itself.
    Playable* source = Validated(handle).GetInput(index);
    *value = source != nullptr ? source->GetHandle() : kNullHandle;
}

void Playable_INTERNAL_CALL_GetOutputInternal(PlayableHandle* handle, int32_t index, PlayableHandle* value)
{
    Playable* target = Validated(handle).GetOutput(index);
    *value = target != nullptr ? target->GetHandle() : kNullHandle;
}

void Playable_INTERNAL_CALL_SetInputWeightFromIndexInternal(PlayableHandle* handle, int32_t index, float weight)
{
    Playable& playable = Validated(handle);
    // A forbidden change is logged and dropped, so managed code gets no exception and the old
    // weight stays.
    if ((playable.GetRestrictions() & kPlayableCannotSetWeights) != 0)
    {
        ErrorString("Cannot change weights on playables where canSetWeights is false.");
        return;
    }
    playable.SetInputWeight(index, weight);
}

void Playable_INTERNAL_CALL_SetInputWeightInternal(PlayableHandle* handle, PlayableHandle* input, float weight)
{
    Playable& playable = Validated(handle);
    Scripting::RaiseIfNull(input);
    // The false matters, since the next line goes through input->node without a test.
    // ConnectInternal passes true for its source and tests the node itself.
    Playable::ValidateHandleArgument(*input, false);
    const int index = playable.FindInput(input->node->owner);
    // A valid playable that is not an input of this one gives a negative index, and the call then
    // does nothing.
    if (index >= 0)
        playable.SetInputWeight(index, weight);
}

float Playable_INTERNAL_CALL_GetInputWeightInternal(PlayableHandle* handle, int32_t index)
{
    Playable& playable = Validated(handle);
    // The range is checked here so that -1, or an index equal to the input count, reads as weight
    // 0 and never reaches GetInputWeight.
    if (index < 0 || index >= playable.GetInputCount())
        return 0.0f;
    return playable.GetInputWeight(index);
}

// --- GenericMixerPlayable ---

void GenericMixerPlayable_InternalCreate(PlayableHandle* handle)
{
    Scripting::RaiseIfNull(handle);
    Playable* playable = QORVA_NEW(Playable, kMemDirector)(int32_t(kPlayableKindGeneric));
    *handle = playable->GetHandle();
}

// --- Playables ---

MonoObject* Playables_CastToInternal(MonoObject* type, void* node, int32_t version)
{
    Playable* playable = PlayableOfNode(node, version);
    // An outdated handle casts to null without an exception; the type is not even looked at in
    // that case.
    if (playable == nullptr)
        return nullptr;
    MonoClass* klass = scripting_class_from_system_type(type);
    // A type without a class counts as a failed cast here, whereas Playable_InternalCreate raises
    // the null exception for it. The null test has to come first, as IsOfClass receives the class.
    if (klass == nullptr || !playable->IsOfClass(klass))
        Scripting::RaiseInvalidCastException("Invalid cast between unrelated Playable types");
    // Every successful cast makes a new managed object, so two casts of one playable give two
    // objects bound to the same handle. Compare handles, not object references.
    MonoObject* object = scripting_object_new(klass);
    Playable::BindManagedObject(object, playable->GetHandle());
    return object;
}

MonoObject* Playables_GetTypeOfInternal(void* node, int32_t version)
{
    Playable* playable = PlayableOfNode(node, version);
    // Null stands for an outdated handle, so callers must test the result before using it as a
    // type.
    if (playable == nullptr)
        return nullptr;
    return scripting_class_get_object(playable->GetScriptingClass());
}

void Playables_INTERNAL_CALL_InternalDestroy(PlayableHandle* handle)
{
    Playable& playable = Validated(handle);
    if ((playable.GetRestrictions() & kPlayableCannotDestroy) != 0)
    {
        ErrorString("Cannot destroy playables where canDestroy is false.");
        return;
    }
    // Destruction goes through the director manager, not through a delete here, and the reference
    // must not be used afterwards.
    GetDirectorManager().DestroyPlayable(&playable);
}

uint8_t Playables_INTERNAL_CALL_ConnectInternal(PlayableHandle* source, PlayableHandle* target, int32_t sourceOutputPort,
                                                int32_t targetInputPort)
{
    // The target is validated before the source, so with two bad handles the target's error is the
    // one reported.
    Playable& to = Validated(target);
    Scripting::RaiseIfNull(source);
    Playable::ValidateHandleArgument(*source, true);
    if ((to.GetRestrictions() & kPlayableCannotChangeInputs) != 0)
    {
        CannotChangeInputs();
        return 0;
    }
    // A source handle without a node is accepted and reaches Connect as a null playable.
    Playable* from = source->node != nullptr ? source->node->owner : nullptr;
    // The result is 0 both when Connect refuses and when the target forbids input changes above;
    // only the latter logs a message in this function.
    return Playable::Connect(from, &to, sourceOutputPort, targetInputPort) ? 1 : 0;
}

void Playables_INTERNAL_CALL_DisconnectInternal(PlayableHandle* target, int32_t inputPort)
{
    Playable& playable = Validated(target);
    if ((playable.GetRestrictions() & kPlayableCannotChangeInputs) != 0)
    {
        CannotChangeInputs();
        return;
    }
    Playable::Disconnect(&playable, inputPort);
}

void Playables_INTERNAL_CALL_SetPlayableDeleteOnDisconnect(PlayableHandle* target, uint8_t value)
{
    // Uses FromHandle where the neighbouring calls use Validated, so a null pointer, or a handle
    // that yields no playable, is ignored without an exception.
    if (Playable* playable = target != nullptr ? Playable::FromHandle(*target) : nullptr)
        playable->SetDeleteOnDisconnect(value != 0);
}

void Playables_BeginIgnoreAllocationTracker() {}
void Playables_EndIgnoreAllocationTracker() {}
}  // extern "C"

namespace
{
bool InstallDirectorBindings()
{
    // The group strings act as keys into the core groups, so they have to match the registration
    // list exactly. The second one names three classes in a single string, because they share one
    // table.
    InstallCoreBindingGroup("Experimental.Director.DirectorPlayer", kDirectorPlayerGroupBindingNames,
                            kDirectorPlayerGroupBindingFunctions);
    InstallCoreBindingGroup("Experimental.Director.Playable, Experimental.Director.GenericMixerPlayable, Experimental.Director.Playables",
                            kPlayableGroupBindingNames, kPlayableGroupBindingFunctions);
    // The value carries no result; it is there so that the initialiser of a namespace-scope
    // constant can run this function before main.
    return true;
}

// The player library holds this file whole, so both groups are in the table before start-up.
const bool gDirectorBindingsInstalled = InstallDirectorBindings();
}  // namespace

// Installs nothing itself, since the groups were entered when the constant was initialised. A call
// does give other code a symbol to refer to, which makes a linker take this object out of a static
// library.
void InstallDirectorBindingTables() { (void)gDirectorBindingsInstalled; }
