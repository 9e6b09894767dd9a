/*
 * Tracks one permission request at a time in a single shared state. A request either returns an
 * operation that is already done or stores a pending one, the reply grants its modes and completes
 * it, and the dialog update creates or destroys the dialog to match. The state has no lock; only
 * an operation's reference count is atomic.
 */
#include "Foundation/Utilities/UserAuthorization.h"

#include "Foundation/Log/Log.h"

namespace
{
const UserAuthorizationDialogHooks* gDialogHooks = nullptr;

UserAuthorizationState& State()
{
    static UserAuthorizationState state;
    return state;
}

class DoneOperation : public UserAuthorizationOperation
{
public:
    DoneOperation() : UserAuthorizationOperation(kMemDefault) {}
    bool IsDone() const override { return true; }
};

// Done once its own request has ended. (A later request does not make it pending again.)
class PendingOperation : public UserAuthorizationOperation
{
public:
    PendingOperation() : UserAuthorizationOperation(kMemDefault) {}
    // Identity with the state's pending operation is the whole test, so clearing that pointer is
    // what finishes the operation.
    bool IsDone() const override { return State().pendingOperation != this; }
};

UserAuthorizationOperation* MakeDoneOperation()
{
    return QORVA_NEW(DoneOperation, kMemDefault)();
}
} // namespace

void UserAuthorizationOperation::Release()
{
    // Acquire-release ordering makes the other holders' writes visible to the thread that destroys
    // the object.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        QORVA_DELETE(this, m_Label);
}

void UserAuthorizationOperation::InvokeCompletion()
{
    // Taken out before the call, so the callback may install another one and a second
    // InvokeCompletion does nothing.
    CompletionCallback callback = m_Completion;
    m_Completion = nullptr;
    if (callback)
        callback(this, m_CompletionUserData);
}

void SetUserAuthorizationDialogHooks(const UserAuthorizationDialogHooks* hooks)
{
    gDialogHooks = hooks;
}

bool AreUserAuthorizationDialogHooksInstalled() { return gDialogHooks != nullptr; }

UserAuthorizationState& GetUserAuthorizationState()
{
    return State();
}

UserAuthorizationOperation* RequestUserAuthorization(uint32_t mode)
{
    UserAuthorizationState& state = State();
    if (state.pendingOperation)
    {
        ErrorString("A RequestUserAuthorization is already pending.");
        return MakeDoneOperation();
    }
    // Every requested bit must be granted: with granted 1, a request for 3 gives 1 and goes on to
    // become pending.
    if ((state.grantedModes & mode) == mode)
        return MakeDoneOperation();

    state.pendingMode = mode;
    UserAuthorizationOperation* operation = QORVA_NEW(PendingOperation, kMemDefault)();
    operation->Retain(); // one reference for the state, one for the caller
    state.pendingOperation = operation;
    return operation;
}

void ReplyToUserAuthorizationRequest(bool granted, bool)
{
    UserAuthorizationState& state = State();
    if (granted)
        state.grantedModes |= state.pendingMode;
    state.pendingMode = 0;
    if (UserAuthorizationOperation* operation = state.pendingOperation)
    {
        // Cleared before the callback runs, so the callback sees IsDone true and may start a new
        // request. The state's reference is dropped last and keeps the operation alive meanwhile.
        state.pendingOperation = nullptr;
        operation->InvokeCompletion();
        operation->Release();
    }
}

bool HasUserAuthorization(uint32_t mode)
{
    return (State().grantedModes & mode) == mode;
}

uint32_t GetUserAuthorizationRequestMode()
{
    return State().pendingMode;
}

void* UpdateUserAuthorizationDialog()
{
    UserAuthorizationState& state = State();
    const UserAuthorizationDialogHooks* hooks = gDialogHooks;
    if (!state.pendingOperation)
    {
        if (state.dialogInstanceID != 0 && hooks)
            hooks->destroyDialog(state.dialogInstanceID);
        state.dialogInstanceID = 0;
        return nullptr;
    }
    if (!hooks)
        return nullptr;
    if (state.dialogInstanceID == 0)
        state.dialogInstanceID = hooks->createDialog();
    return state.dialogInstanceID != 0 ? hooks->getDialogBehaviour(state.dialogInstanceID) : nullptr;
}
