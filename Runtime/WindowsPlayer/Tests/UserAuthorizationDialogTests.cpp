// The permission dialog the player shows for a pending authorization request when the built-in
// dialog script cannot run (no built-in resources or scripting here): its own window, whose buttons
// a scripted user answers through; without anyone to ask the request is refused at once. (With the
// script, the GUI draws the dialog: the player test under Xvfb answers that one.)

#include "WindowsPlayer/UserAuthorizationDialog.h"

#include "Foundation/Utilities/UserAuthorization.h"
#include "GameManagers/GameManagerClasses.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Platform/Windows/WinDialogs.h"
#include "Platform/Windows/WinUser.h"
#include "Serialization/TransferRedirects.h"
#include "WindowsPlayer/EngineInitialization.h"
#include "WindowsPlayer/Tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
HWND gShownAuthorizationDialog = nullptr;

void RememberAuthorizationDialog(HWND dialog, int templateId)
{
    if (templateId == kUserAuthorizationDialog)
        gShownAuthorizationDialog = dialog;
}

std::string AuthorizationDialogItemText(HWND dialog, int id)
{
    WCHAR buffer[256] = {};
    GetDlgItemTextW(dialog, id, buffer, 256);
    std::string text;
    for (const WCHAR* c = buffer; *c != 0; ++c)
        text.push_back(static_cast<char>(*c));
    return text;
}

class UserAuthorizationDialogTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (Object::ClassIDToRTTI(1) != nullptr)
            return;
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterGameManagersClasses();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
    }
    void SetUp() override
    {
        GetUserAuthorizationState() = UserAuthorizationState();
        gShownAuthorizationDialog = nullptr;
        ConnectUserAuthorizationDialog();
    }
    void TearDown() override
    {
        SetDialogCreatedHook(nullptr);
        if (GetUserAuthorizationState().pendingOperation != nullptr)
            ReplyToUserAuthorizationRequest(false);
        UpdateUserAuthorizationDialog();
        SetUserAuthorizationDialogHooks(nullptr);
        GetUserAuthorizationState() = UserAuthorizationState();
    }
};

// The dialog and its hidden game object exist from the first update after the request to the first
// update after the answer; the button decides whether the mode is granted.
TEST_F(UserAuthorizationDialogTest, TheUsersButtonAnswersThePendingRequest)
{
    struct Case
    {
        int button;
        bool granted;
    };
    const Case cases[] = {{IDOK, true}, {IDCANCEL, false}};
    for (const Case& c : cases)
    {
        GetUserAuthorizationState() = UserAuthorizationState();
        gShownAuthorizationDialog = nullptr;
        SetDialogCreatedHook(RememberAuthorizationDialog);
        UserAuthorizationOperation* operation = RequestUserAuthorization(kUserAuthorizationWebCam | 4);
        EXPECT_FALSE(operation->IsDone());
        EXPECT_EQ(nullptr, gShownAuthorizationDialog) << "nothing is shown before the GUI's update";

        EXPECT_EQ(nullptr, UpdateUserAuthorizationDialog()) << "without the built-in script the object has no script component";
        ASSERT_NE(nullptr, gShownAuthorizationDialog);
        EXPECT_EQ(gShownAuthorizationDialog, GetUserAuthorizationDialogWindow());
        EXPECT_EQ("This game asks to use your web cam.", AuthorizationDialogItemText(gShownAuthorizationDialog, kUserAuthorizationDialogMessage));
        const int dialogObject = GetUserAuthorizationState().dialogInstanceID;
        GameObject* go = static_cast<GameObject*>(Object::IDToPointer(dialogObject));
        ASSERT_NE(nullptr, go);
        EXPECT_EQ(1, go->GetHideFlags());
        EXPECT_NE(nullptr, go->QueryComponentTransform());
        // A second update keeps the same dialog.
        UpdateUserAuthorizationDialog();
        EXPECT_EQ(dialogObject, GetUserAuthorizationState().dialogInstanceID);

        ASSERT_TRUE(PlatformUserClickButton(GetDlgItem(gShownAuthorizationDialog, c.button)));
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(c.granted, HasUserAuthorization(4));
        EXPECT_EQ(0u, GetUserAuthorizationRequestMode());
        EXPECT_NE(nullptr, Object::IDToPointer(dialogObject)) << "the object stays until the next update";

        EXPECT_EQ(nullptr, UpdateUserAuthorizationDialog());
        EXPECT_EQ(nullptr, Object::IDToPointer(dialogObject));
        EXPECT_FALSE(IsWindow(gShownAuthorizationDialog));
        EXPECT_EQ(nullptr, GetUserAuthorizationDialogWindow());
        EXPECT_EQ(0, GetUserAuthorizationState().dialogInstanceID);
        operation->Release();
    }
}

TEST_F(UserAuthorizationDialogTest, TheTextNamesTheRequestedDevices)
{
    EXPECT_STREQ("This game asks to use your web cam.", UserAuthorizationDialogText(1));
    EXPECT_STREQ("This game asks to use your microphone.", UserAuthorizationDialogText(2));
    EXPECT_STREQ("This game asks to use your web cam and your microphone.", UserAuthorizationDialogText(3));
    EXPECT_STREQ("This game asks for a permission.", UserAuthorizationDialogText(8));
}

// No display and no scripted user: nobody could ever answer, so the first update refuses the
// request and makes no game object.
TEST_F(UserAuthorizationDialogTest, WithoutAnyoneToAskTheRequestIsRefused)
{
    SetDialogCreatedHook(nullptr);
    unsetenv("DISPLAY");
    LogCapture log;
    UserAuthorizationOperation* operation = RequestUserAuthorization(4);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(nullptr, UpdateUserAuthorizationDialog());
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FALSE(HasUserAuthorization(4));
    EXPECT_EQ(0, GetUserAuthorizationState().dialogInstanceID);
    EXPECT_EQ(nullptr, GetUserAuthorizationDialogWindow());
    EXPECT_TRUE(log.Contains("User authorization request refused: there is no one to ask."));
    // The modes granted from the start stay granted.
    EXPECT_TRUE(HasUserAuthorization(kUserAuthorizationWebCam | kUserAuthorizationMicrophone));
    operation->Release();
}
}  // namespace
