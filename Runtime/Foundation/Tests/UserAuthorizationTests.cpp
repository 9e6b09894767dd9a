/*
 * Drives the user-authorization request flow through its global state, with fake dialog hooks in
 * place of real game objects. A request either finishes at once or stays pending in the shared
 * state; a reply finishes it, and the next dialog update creates or destroys the dialog to match.
 * Each test starts from a fresh state and releases the operations it was given.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Foundation/Utilities/UserAuthorization.h"
#include "LogEntryRecorder.h"

namespace
{
// Stand-in game objects for the dialog: instance ids that exist until destroyed.
std::set<int> gDialogs;
// Not reset between tests, so an id is never reused. It must stay clear of 0, which
// dialogInstanceID holds when there is no dialog.
int gNextDialogID = 100;
// Only its address matters: the tests compare it with the pointer the dialog update returns.
int gBehaviourTag = 0;

const UserAuthorizationDialogHooks kDialogHooks = {
    [] {
        gDialogs.insert(gNextDialogID);
        return gNextDialogID++;
    },
    [](int id) { gDialogs.erase(id); },
    [](int id) -> void* { return gDialogs.count(id) ? &gBehaviourTag : nullptr; },
};

class UserAuthorizationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GetUserAuthorizationState() = UserAuthorizationState();
        gDialogs.clear();
        SetUserAuthorizationDialogHooks(&kDialogHooks);
    }
    void TearDown() override
    {
        // The refusal makes the state drop its reference to an operation that a failed test left
        // pending, and the update then destroys the dialog. Both must run while the hooks and the
        // state are still in place.
        ReplyToUserAuthorizationRequest(false);
        UpdateUserAuthorizationDialog();
        SetUserAuthorizationDialogHooks(nullptr);
        GetUserAuthorizationState() = UserAuthorizationState();
    }
};
} // namespace

TEST_F(UserAuthorizationTest, GrantedModesCompleteAtOnce)
{
    // A fresh state already grants bits 0 and 1, so no mode from 0 to 3 asks for anything new. The
    // operation comes back done with the caller's reference alone, and the request mode stays 0.
    for (uint32_t mode : {0u, 1u, 2u, 3u})
    {
        UserAuthorizationOperation* op = RequestUserAuthorization(mode);
        EXPECT_TRUE(op->IsDone()) << mode;
        EXPECT_EQ(op->GetProgress(), 0.0f);
        EXPECT_EQ(op->GetRefCount(), 1);
        EXPECT_EQ(GetUserAuthorizationRequestMode(), 0u);
        op->Release();
    }
    EXPECT_TRUE(HasUserAuthorization(3));
    EXPECT_EQ(UpdateUserAuthorizationDialog(), nullptr);
    EXPECT_TRUE(gDialogs.empty());
}

TEST_F(UserAuthorizationTest, PendingRequestUntilReplied)
{
    UserAuthorizationOperation* op = RequestUserAuthorization(4);
    EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(op->GetRefCount(), 2); // the state's and the caller's
    EXPECT_EQ(GetUserAuthorizationRequestMode(), 4u);

    {
        LogEntryRecorder log;
        // A request made while mode 4 waits is refused: it returns a finished operation, logs one
        // error and leaves the pending mode alone.
        UserAuthorizationOperation* second = RequestUserAuthorization(8);
        EXPECT_TRUE(second->IsDone());
        second->Release();
        const auto entries = log.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].first, "A RequestUserAuthorization is already pending.");
        EXPECT_EQ(entries[0].second, kLogTypeError);
    }
    EXPECT_EQ(GetUserAuthorizationRequestMode(), 4u);

    int completions = 0;
    op->SetCompletionCallback([](UserAuthorizationOperation*, void* count) { ++*static_cast<int*>(count); }, &completions);
    ReplyToUserAuthorizationRequest(false);
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(op->GetRefCount(), 1);
    EXPECT_EQ(GetUserAuthorizationRequestMode(), 0u);
    EXPECT_FALSE(HasUserAuthorization(4)); // refused: nothing granted

    // A later request does not make the finished operation pending again.
    UserAuthorizationOperation* again = RequestUserAuthorization(4);
    EXPECT_TRUE(op->IsDone());
    EXPECT_FALSE(again->IsDone());
    ReplyToUserAuthorizationRequest(true);
    // 4 | 3 is 7: the grant adds bit 2 to the two bits held from the start.
    EXPECT_TRUE(HasUserAuthorization(4 | 3));
    EXPECT_EQ(completions, 1); // its callback ran once only
    op->Release();
    again->Release();
}

TEST_F(UserAuthorizationTest, DialogExistsExactlyWhileARequestIsPending)
{
    EXPECT_EQ(UpdateUserAuthorizationDialog(), nullptr);
    UserAuthorizationOperation* op = RequestUserAuthorization(16);
    EXPECT_TRUE(gDialogs.empty()); // made by the next update, not by the request
    EXPECT_EQ(UpdateUserAuthorizationDialog(), &gBehaviourTag);
    ASSERT_EQ(gDialogs.size(), 1u);
    const int id = *gDialogs.begin();
    EXPECT_EQ(UpdateUserAuthorizationDialog(), &gBehaviourTag);
    EXPECT_EQ(gDialogs.size(), 1u); // the same dialog
    EXPECT_EQ(GetUserAuthorizationState().dialogInstanceID, id);

    ReplyToUserAuthorizationRequest(true);
    EXPECT_EQ(gDialogs.size(), 1u); // until the next update
    EXPECT_EQ(UpdateUserAuthorizationDialog(), nullptr);
    EXPECT_TRUE(gDialogs.empty());
    EXPECT_EQ(GetUserAuthorizationState().dialogInstanceID, 0);
    op->Release();
}
