/*
 * Supplies the hooks through which a pending authorization request gets a dialog, loses it again
 * and finds its script component. Creating one yields a game object in every case where someone
 * can be asked; the question is then put either by the built-in script on that object or by a
 * native dialog window. The native window's buttons reply to the request directly, but the window
 * and the object remain until the destroy hook runs. A request that nobody could answer is refused
 * during creation.
 */
#include "WindowsPlayer/UserAuthorizationDialog.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Utilities/UserAuthorization.h"
#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "Mono/MonoBehaviour.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Platform/Windows/WinDialogs.h"
#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/X11Display.h"
#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/PlayerCommandLine.h"
#include "WindowsPlayer/PlayerWindow.h"

namespace
{
// Null while no dialog exists and also while the built-in script does the asking, so null does not
// mean that no request is pending.
HWND gDialogWindow = nullptr;

const DialogItemResource kDialogItems[] = {
    {kUserAuthorizationDialogMessage, "Static", WS_VISIBLE, "", 7, 7, 226, 24},
    {IDOK, "Button", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, "Allow", 129, 37, 50, 14},
    {IDCANCEL, "Button", WS_VISIBLE | WS_TABSTOP, "Deny", 183, 37, 50, 14},
};
// Sizes are in dialog units. The message ends at 7 + 226 = 233 and the "Deny" button at 183 + 50 =
// 233, which leaves the same margin of 7 on the right of the 240 wide dialog as on the left.
const DialogResource kDialogResource = {kUserAuthorizationDialog, WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, "Permission request", 240, 58,
                                        kDialogItems, static_cast<int>(sizeof(kDialogItems) / sizeof(kDialogItems[0]))};

// Only the two buttons answer; closing the window counts as "Deny" (the dialog layer sends IDCANCEL).
// The window stays until the next update takes it away with the game object.
INT_PTR AuthorizationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message)
    {
    case WM_INITDIALOG:
        SetDlgItemTextA(dialog, kUserAuthorizationDialogMessage, UserAuthorizationDialogText(GetUserAuthorizationRequestMode()));
        return TRUE;
    case WM_COMMAND:
        // The low word of wParam is the control's id; the high word carries the notification code
        // and has to be masked off before comparing.
        if ((wParam & 0xFFFF) == IDOK || (wParam & 0xFFFF) == IDCANCEL)
        {
            // The window outlives the answer, so a button can be pressed again; by then the
            // request mode is 0 and the second press must not reply to anything.
            if (GetUserAuthorizationRequestMode() != 0)
                ReplyToUserAuthorizationRequest((wParam & 0xFFFF) == IDOK);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

bool SomeoneCanAnswer()
{
    // Batch mode rules out asking altogether. Otherwise a scripted user, present as a dialog hook,
    // or a reachable X display is enough.
    return !IsPlayerBatchMode() && (PlatformHasDialogCreatedHook() || X11Available());
}

// Returns the instance id of the dialog's game object. 0 means there is no dialog, and in that
// case the request has already been refused before the return.
int CreateAuthorizationDialog()
{
    if (!SomeoneCanAnswer())
    {
        LogString("User authorization request refused: there is no one to ask.");
        ReplyToUserAuthorizationRequest(false);
        return 0;
    }
    // The dialog is the built-in "UserAuthorizationDialog" script, drawn by the immediate-mode GUI
    // (which then runs it alone). Without the built-in resources (or without scripting) the object
    // gets only its Transform and the player's own dialog window asks instead.
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    const bool hasScript = resources.IsAccessAllowed() && resources.GetResourceInstanceID(kClassIDMonoScript, "UserAuthorizationDialog") != 0;
    // The component names are a variable argument list, which must end with NULL.
    GameObject& go = hasScript ? CreateGameObject("", "Transform", "UserAuthorizationDialog", NULL) : CreateGameObject("", "Transform", NULL);
    go.SetHideFlags(1);
    const MonoBehaviour* script = static_cast<const MonoBehaviour*>(go.QueryComponentExactTypeImplementation(kClassIDMonoBehaviour));
    // The component alone is not enough: without a live script instance nothing would be drawn, so
    // control goes on to the native window and the object is kept.
    if (script != nullptr && script->GetInstance() != nullptr)
        return go.GetInstanceID();
    if (script != nullptr)
        WarningString("The permission dialog's script could not be run; the player's own dialog asks instead.");
    RegisterDialogResource(&kDialogResource);
    // The main player window is passed as the parent, which makes it the owner of this popup.
    gDialogWindow = CreateDialogParamA(GetPlayerInstance(), MAKEINTRESOURCEA(kUserAuthorizationDialog), GetMainPlayerWindow(),
                                       AuthorizationDialogProc, 0);
    if (gDialogWindow == nullptr)
    {
        // A dialog that cannot be shown can never be answered: refuse rather than wait forever.
        ErrorString("User authorization request refused: the permission dialog could not be shown.");
        DestroyObjectHighLevel(&go);
        ReplyToUserAuthorizationRequest(false);
        return 0;
    }
    return go.GetInstanceID();
}

void DestroyAuthorizationDialog(int instanceID)
{
    // The handle can be stale, for example when the owner window was destroyed first and took the
    // dialog with it.
    if (gDialogWindow != nullptr && IsWindow(gDialogWindow))
        DestroyWindow(gDialogWindow);
    gDialogWindow = nullptr;
    // The lookup by id gives null for an object that is already gone, so nothing is destroyed
    // twice.
    if (Object* object = Object::IDToPointer(instanceID))
        DestroyObjectHighLevel(object);
}

// The dialog script's component of the game object; null when the player's own window asks.
void* AuthorizationDialogBehaviour(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    // The id may resolve to any kind of object, so its class is checked before the cast to
    // GameObject.
    if (object == nullptr || !object->IsDerivedFrom(kClassIDGameObject))
        return nullptr;
    MonoBehaviour* script = static_cast<MonoBehaviour*>(static_cast<GameObject*>(object)->QueryComponentExactTypeImplementation(kClassIDMonoBehaviour));
    // Uses the same test as the creation step, so a component without a script instance counts as
    // no script here too.
    return script != nullptr && script->GetInstance() != nullptr ? script : nullptr;
}

const UserAuthorizationDialogHooks kHooks = {&CreateAuthorizationDialog, &DestroyAuthorizationDialog, &AuthorizationDialogBehaviour};
}  // namespace

void ConnectUserAuthorizationDialog() { SetUserAuthorizationDialogHooks(&kHooks); }

HWND GetUserAuthorizationDialogWindow() { return gDialogWindow; }

const char* UserAuthorizationDialogText(unsigned mode)
{
    // Bits for other permissions are masked out before the choice: web cam plus an unrelated bit
    // still gives the web cam text, and a mode with neither device bit gets the general one.
    switch (mode & (kUserAuthorizationWebCam | kUserAuthorizationMicrophone))
    {
    case kUserAuthorizationWebCam:
        return "This game asks to use your web cam.";
    case kUserAuthorizationMicrophone:
        return "This game asks to use your microphone.";
    case kUserAuthorizationWebCam | kUserAuthorizationMicrophone:
        return "This game asks to use your web cam and your microphone.";
    default:
        return "This game asks for a permission.";
    }
}
