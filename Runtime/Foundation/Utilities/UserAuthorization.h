#pragma once

#include <atomic>
#include <cstdint>

#include "Foundation/Memory/MemoryManager.h"

// Permission for the web cam and the microphone. The standalone player starts with both granted,
// so requests complete at once unless a script asks for something else.

enum UserAuthorizationMode
{
    kUserAuthorizationWebCam = 1,
    kUserAuthorizationMicrophone = 2
};

// The operation a script waits on: reference counted (a new one has count 1; the last Release
// destroys it). The scripting layer wraps it in its asynchronous-operation object.
class UserAuthorizationOperation
{
public:
    typedef void (*CompletionCallback)(UserAuthorizationOperation* operation, void* userData);

    explicit UserAuthorizationOperation(MemLabelIdentifier label) : m_RefCount(1), m_Label(label) {}
    virtual ~UserAuthorizationOperation() {}

    virtual bool IsDone() const = 0;
    virtual float GetProgress() const { return 0.0f; }

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelIdentifier GetLabel() const { return m_Label; }

    // Called once when the request is answered (then cleared).
    void SetCompletionCallback(CompletionCallback callback, void* userData)
    {
        m_Completion = callback;
        m_CompletionUserData = userData;
    }
    void InvokeCompletion();

private:
    std::atomic<int> m_RefCount;
    MemLabelIdentifier m_Label;
    CompletionCallback m_Completion = nullptr;
    void* m_CompletionUserData = nullptr;
};

// The hidden dialog that exists while a request is pending. Game objects belong to later
// subsystems, which install these; without them no dialog is made.
struct UserAuthorizationDialogHooks
{
    // Creates the game object with its "Transform" and "UserAuthorizationDialog" components and
    // hide flags 1; returns its instance id (0 when it could not be made).
    int (*createDialog)();
    // Destroys the game object of that instance id when it still exists.
    void (*destroyDialog)(int instanceID);
    // The dialog's script component (class 114) of that game object, or null.
    void* (*getDialogBehaviour)(int instanceID);
};
void SetUserAuthorizationDialogHooks(const UserAuthorizationDialogHooks* hooks);
// Whether a layer above has installed them (the player connects them at start-up).
bool AreUserAuthorizationDialogHooksInstalled();

struct UserAuthorizationState
{
    uint32_t grantedModes = kUserAuthorizationWebCam | kUserAuthorizationMicrophone;
    uint32_t pendingMode = 0;
    UserAuthorizationOperation* pendingOperation = nullptr; // the state's own reference
    int dialogInstanceID = 0;
};
UserAuthorizationState& GetUserAuthorizationState();

// A new operation (the caller owns one reference). Done at once when every bit is granted or
// another request is pending (that one logs an error); otherwise done once the reply comes.
UserAuthorizationOperation* RequestUserAuthorization(uint32_t mode);
// Grants the pending mode when granted; either way the request ends and its operation completes.
void ReplyToUserAuthorizationRequest(bool granted, bool unused = false);
bool HasUserAuthorization(uint32_t mode);
uint32_t GetUserAuthorizationRequestMode();
// Called by the immediate-mode GUI each frame: keeps the dialog alive exactly while a request is
// pending; returns its script component, or null.
void* UpdateUserAuthorizationDialog();
