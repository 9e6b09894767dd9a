/*
 * Registers small recording functions in callback lists, invokes the lists and compares what was
 * recorded. The callbacks are plain functions with no state of their own, so they report through
 * file-level variables, and the values they push tell which ones ran and in what order. gCalls is
 * shared by several tests, so each of them clears it before relying on it. The process-wide set of
 * lists is used too: its log listeners reveal the error for a full list, and its memory layout is
 * pinned by offset.
 */
#include "Foundation/Callbacks/CallbackArray.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Tests/OutputCapture.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
    std::vector<int> gCalls;

    void Plain() { gCalls.push_back(-1); }
    void WithData(const void* data) { gCalls.push_back(*static_cast<const int*>(data)); }
    void WithArg(int a) { gCalls.push_back(a); }
    // Packs both inputs into one number: data 7 and argument 5 are recorded as 705.
    void WithDataAndArg(const void* data, int a) { gCalls.push_back(*static_cast<const int*>(data) * 100 + a); }
}

TEST(CallbackArray, RegistersInOrderWithAndWithoutUserData)
{
    gCalls.clear();
    CallbackArray1<int> arr;
    // WithDataAndArg reads this through the registered pointer during Invoke, so it must stay
    // alive for as long as the entry can be invoked.
    const int seven = 7;
    arr.Register(&WithArg);
    arr.Register(&WithDataAndArg, &seven);
    arr.Register(&WithArg);
    EXPECT_EQ(3u, arr.GetNumRegistered());
    arr.Invoke(5);
    EXPECT_EQ((std::vector<int>{ 5, 705, 5 }), gCalls);

    // Same function twice: Unregister removes only the first entry.
    gCalls.clear();
    arr.Unregister(&WithArg);
    arr.Invoke(1);
    // The data callback now leads: 7 * 100 + 1 = 701, then the remaining WithArg records 1.
    EXPECT_EQ((std::vector<int>{ 701, 1 }), gCalls);
    EXPECT_TRUE(arr.IsRegistered(&WithArg));
    EXPECT_TRUE(arr.IsRegistered(&WithDataAndArg));

    // Unregistering an absent function changes nothing.
    CallbackArray other;
    other.Register(&Plain);
    other.Unregister(&WithData);
    EXPECT_EQ(1u, other.GetNumRegistered());
    other.Clear();
    EXPECT_EQ(0u, other.GetNumRegistered());
    EXPECT_FALSE(other.IsRegistered(&Plain));
}

namespace
{
    int gLogged = 0;
    std::string gLastLog;
    void CountLog(const QorvaStr& msg, const QorvaStr&, int, bool)
    {
        ++gLogged;
        gLastLog.assign(msg.c_str());
    }
    int gCounter = 0;
    void Count() { ++gCounter; }
}

TEST(CallbackArray, SixtyFifthRegistrationIsRefusedWithAnError)
{
    CallbackArray arr;
    // Duplicates are not merged: the same function takes 64 entries, and the later Invoke runs it
    // 64 times.
    for (int i = 0; i < 64; ++i)
        arr.Register(&Count);
    EXPECT_EQ(64u, arr.GetNumRegistered());

    // The error reaches the log, whose entries the log-message listeners receive.
    GlobalCallbacks::Get().logMessageCallbacks.Register(&CountLog);
    // Reset only after the listener is in place, so that the count covers just the refused
    // registration.
    gLogged = 0;
    gLastLog.clear();
    {
        OutputCapture capture;
        arr.Register(&Plain);
    }
    // The listener list is process-wide, so leaving CountLog in it would keep it counting during
    // later tests.
    GlobalCallbacks::Get().logMessageCallbacks.Unregister(&CountLog);
    EXPECT_EQ(1, gLogged);
    EXPECT_EQ("Callback registration failed. Increase kMaxCallback.", gLastLog);

    EXPECT_EQ(64u, arr.GetNumRegistered());
    EXPECT_FALSE(arr.IsRegistered(&Plain));
    gCounter = 0;
    gCalls.clear();
    arr.Invoke();
    EXPECT_EQ(64, gCounter);
    EXPECT_TRUE(gCalls.empty());
}

namespace
{
    // These callbacks get no argument, so they reach the list being invoked through this pointer,
    // which must be set before Invoke.
    CallbackArray* gSelf = nullptr;
    void AddsAnother() { gCalls.push_back(1); gSelf->Register(&Plain); }
    void RemovesItself() { gCalls.push_back(2); gSelf->Unregister(&RemovesItself); }
    void Third() { gCalls.push_back(3); }
}

TEST(CallbackArray, InvokeSeesChangesMadeByCallbacks)
{
    CallbackArray arr;
    gSelf = &arr;
    gCalls.clear();
    arr.Register(&AddsAnother);
    arr.Invoke();
    // The callback registered during Invoke runs in the same Invoke.
    EXPECT_EQ((std::vector<int>{ 1, -1 }), gCalls);

    CallbackArray arr2;
    gSelf = &arr2;
    gCalls.clear();
    arr2.Register(&RemovesItself);
    arr2.Register(&Third);
    arr2.Invoke();
    // Third moved into the removed entry's position and is skipped this time.
    EXPECT_EQ((std::vector<int>{ 2 }), gCalls);
    gCalls.clear();
    arr2.Invoke();
    EXPECT_EQ((std::vector<int>{ 3 }), gCalls);
}

namespace
{
    std::vector<int> gAnyTrueCalls;
    bool RetFalse() { gAnyTrueCalls.push_back(0); return false; }
    bool RetTrue() { gAnyTrueCalls.push_back(1); return true; }
    bool RetTrue2() { gAnyTrueCalls.push_back(2); return true; }
}

TEST(CallbackArray, ReturnsAnyTrueStopsAtTheFirstTrue)
{
    CallbackArrayReturnsAnyTrue arr;
    // An empty list has no callback that could return true, so the result is false.
    EXPECT_FALSE(arr.Invoke());
    arr.Register(&RetFalse);
    arr.Register(&RetTrue);
    arr.Register(&RetTrue2);
    EXPECT_TRUE(arr.Invoke());
    // RetTrue2 would have pushed 2, so its absence shows that the call ended at RetTrue.
    EXPECT_EQ((std::vector<int>{ 0, 1 }), gAnyTrueCalls);
}

TEST(CallbackArray, CopyCopiesEveryEntry)
{
    gCalls.clear();
    CallbackArray1<int> a;
    a.Register(&WithArg);
    CallbackArray1<int> b;
    b = a;
    // Emptying the source first proves that b holds entries of its own.
    a.Clear();
    b.Invoke(9);
    EXPECT_EQ((std::vector<int>{ 9 }), gCalls);
}

TEST(GlobalCallbacks, OneInstanceOfFortyEightListsInOrder)
{
    GlobalCallbacks& g = GlobalCallbacks::Get();
    EXPECT_EQ(&g, &GlobalCallbacks::Get());
    // Every list has the same size: the position of a member gives its index.
    const size_t one = sizeof(CallbackArray);
    // The lists fill the object exactly, which leaves no room for another data member or padding.
    EXPECT_EQ(48 * one, sizeof(GlobalCallbacks));
    struct Case { size_t offset; size_t index; };
    const Case cases[] = {
        { offsetof(GlobalCallbacks, sceneLoadFinishedCallbacks), 0 },
        { offsetof(GlobalCallbacks, managersLoadedCallbacks), 10 },
        { offsetof(GlobalCallbacks, audioConfigurationChangedCallbacks), 21 },
        { offsetof(GlobalCallbacks, bootstrapCallbacks), 30 },
        { offsetof(GlobalCallbacks, rendererTypeCullingCallbacks), 34 },
        { offsetof(GlobalCallbacks, logMessageCallbacks), 44 },
        { offsetof(GlobalCallbacks, gfxDeviceEventCallbacks), 47 },
    };
    // The list with index 10 must start at 10 * one, so adding, removing or moving a list ahead of
    // a checked member fails here.
    for (const Case& c : cases)
        EXPECT_EQ(c.index * one, c.offset) << c.index;
}
