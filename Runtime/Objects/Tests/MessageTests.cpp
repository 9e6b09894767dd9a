// Message identifiers, handler tables and dispatch.

#include "Objects/GameObjects/MessageHandler.h"
#include "Objects/Tests/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// A std::set iterates in byte order and drops duplicates, so a name's position in it is the index
// the handler should have given it. Messages flagged kUseNotificationManager are filtered out
// first, which leaves 71 distinct names.
TEST(MessageIdentifiers, IndicesFollowTheByteOrderOfTheNames)
{
    MessageIdentifier* const* list = GetBuiltinMessageIdentifiers();
    std::set<std::string> names;
    for (int i = 0; i < kBuiltinMessageCount; ++i)
        if ((list[i]->options & MessageIdentifier::kUseNotificationManager) == 0)
            names.insert(list[i]->messageName);
    ASSERT_EQ(names.size(), 71u);
    // The counter follows the sorted walk, and both directions are checked at each step: name to
    // index and index to name. One misplaced name would shift those after it and make them fail
    // too.
    int expected = 0;
    MessageHandler& handler = GameObject::GetMessageHandler();
    for (const std::string& name : names)
    {
        EXPECT_EQ(handler.MessageNameToIndex(name.c_str()), expected) << name;
        EXPECT_EQ(handler.GetMessageName(expected), name);
        ++expected;
    }
    struct Case
    {
        const MessageIdentifier& message;
        int index;
    };
    // Spot checks at both ends of the range: 71 names give indices 0 to 70, and a message that has
    // no index carries -1.
    const Case cases[] = {{kForceRecreateCollider, 0}, {kAnimatorIK, 1}, {kAnimatorMove, 2}, {kAnimatorMoveBuiltin, 3},
                          {kOnWillRenderObject, 70}, {kDestroyedComponentNotification, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.message.messageID, c.index) << c.message.messageName;
    EXPECT_EQ(handler.GetMessageCount(), 71);
    EXPECT_EQ(handler.GetMessageIdentifier(kPlayerPause.messageID).parameterClassId, kMessageParameterBool);
    EXPECT_STREQ(kMasterServerEvent.scriptParamName, "MasterServerEvent");
}

TEST(MessageDispatch, HandlersRunInComponentOrderAndAreInherited)
{
    GameObject* go = MakeGameObject("messages", false);
    AddNew<DerivedOwnHandler>(*go, "own");
    AddNew<RecordingComponent>(*go, "base");
    AddNew<DerivedComponent>(*go, "derived");
    go->AddComponentInternal(NewObject<MismatchedComponent>());  // no handler for this message
    // Adding components writes trace lines too (the next test sees "added:Awake0"), so the trace
    // is emptied only once the object is fully built.
    ClearTrace();
    MessageData data = MessageData::Int(3);
    go->SendMessageAny(kTransformChanged, data);
    // Three lines for four added components: the mismatched one is passed over without stopping
    // the walk. DerivedComponent has no handler of its own and leaves the same form of line as the
    // base class, while DerivedOwnHandler's line shows that its own handler ran instead.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"own:own:OnTransformChanged", "base:OnTransformChanged",
                                                 "derived:OnTransformChanged"}));
    EXPECT_TRUE(go->WillHandleMessage(kTransformChanged));
    EXPECT_FALSE(go->WillHandleMessage(kPreCull));
    DestroyGameObject(go);
}

TEST(MessageDispatch, HandlersMayAddAndRemoveComponentsDuringDelivery)
{
    GameObject* go = MakeGameObject("mutating", false);
    RecordingComponent* first = AddNew<RecordingComponent>(*go, "first");
    AddNew<RecordingComponent>(*go, "second");
    // The count is 3 at the first delivery because MakeGameObject already supplies one component
    // besides "first" and "second". The check keeps the handler from adding more than one
    // component.
    first->m_OnMessage = [go](RecordingComponent& self, int, MessageData&) {
        if (go->GetComponentCount() == 3)
            AddNew<RecordingComponent>(*go, "added");
        self.m_OnMessage = nullptr;
    };
    ClearTrace();
    MessageData data = MessageData::Bool(true);
    go->SendMessageAny(kPlayerPause, data);
    // The new component awakes inside the handler, hence "added:Awake0" before "second". It also
    // receives the message that was already under way, so the delivery has to notice components
    // appended while it runs.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"first:OnApplicationPause", "added:Awake0", "second:OnApplicationPause",
                                                 "added:OnApplicationPause"}));
    DestroyGameObject(go);
}

// A handler may destroy the game object it hears on at once (a script destroying its own object):
// the object's later components hear nothing. One that destroys another object leaves the
// delivery going on.
TEST(MessageDispatch, AHandlerDestroyingItsOwnObjectEndsTheDeliveryAndOneDestroyingAnotherDoesNot)
{
    GameObject* other = MakeGameObject("other", false);
    GameObject* go = MakeGameObject("walk", false);
    // The ids are read while both objects still exist. Afterwards the pointers may no longer be
    // used, and looking up the id is how the test proves that an object is gone.
    const int otherID = other->GetInstanceID(), goID = go->GetInstanceID();
    RecordingComponent* first = AddNew<RecordingComponent>(*go, "first");
    AddNew<RecordingComponent>(*go, "second");
    first->m_OnMessage = [other](RecordingComponent& self, int, MessageData&) {
        DestroyGameObject(other);
        self.m_OnMessage = nullptr;
    };
    ClearTrace();
    MessageData data = MessageData::Bool(true);
    go->SendMessageAny(kPlayerPause, data);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"first:OnApplicationPause", "second:OnApplicationPause"}));
    EXPECT_EQ(Object::IDToPointer(otherID), nullptr);

    first->m_OnMessage = [go](RecordingComponent&, int, MessageData&) { DestroyGameObject(go); };
    ClearTrace();
    go->SendMessageAny(kPlayerPause, data);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"first:OnApplicationPause"}));
    // No DestroyGameObject call follows, because this delivery has already destroyed go together
    // with its components.
    EXPECT_EQ(Object::IDToPointer(goID), nullptr);
}

// Two conditions must both hold for a script to hear a message: the message is of a kind sent to
// scripts, and the script defines a method of that name. The three messages cover both, only the
// first and only the second, and WillHandleMessage must agree with what was delivered.
TEST(MessageDispatch, AllMessagesHandlersReceiveOnlyScriptMessagesTheyDefine)
{
    GameObject* go = MakeGameObject("script", false);
    ScriptLikeComponent* script = AddNew<ScriptLikeComponent>(*go, "script");
    script->m_Methods = {"OnApplicationQuit", "OnDidModifyMesh"};
    ClearTrace();
    MessageData none;
    go->SendMessageAny(kPlayerQuit, none);     // sent to scripts, and the script defines it
    go->SendMessageAny(kBecameVisible, none);  // sent to scripts, not defined
    go->SendMessageAny(kDidModifyMesh, none);  // defined, but never sent to scripts
    EXPECT_EQ(Trace(), (std::vector<std::string>{"script:OnApplicationQuit"}));
    EXPECT_TRUE(go->WillHandleMessage(kPlayerQuit));
    EXPECT_FALSE(go->WillHandleMessage(kBecameVisible));
    EXPECT_FALSE(go->WillHandleMessage(kDidModifyMesh));
    DestroyGameObject(go);
}

TEST(MessageDispatch, AParameterTypeMismatchIsLoggedAtStartAndNeverDelivered)
{
    // The check happens while the handler tables are built at start-up, before any test runs, so
    // the test searches the captured start-up log instead of provoking the error. A count of 1
    // also shows that the mismatch is reported once only.
    int mismatches = 0;
    for (const CapturedLog& e : StartupLog())
        mismatches += e.message ==
                      "The message: OnDidAddComponent in the class with classID: 326 uses a parameter type that is "
                      "different from the message's parameter type: 100000 != 2.";
    EXPECT_EQ(mismatches, 1);
    // The rejected handler is absent from the table, so dispatch has nothing to call. The next two
    // lines are the controls: a class with a matching handler, and one with no handler for the
    // message.
    EXPECT_FALSE(GameObject::GetMessageHandler().HasMessageCallback(kDidAddComponent.messageID, kClassIDMismatchedComponent));
    EXPECT_TRUE(GameObject::GetMessageHandler().HasMessageCallback(kDidRemoveComponent.messageID, kClassIDRecordingComponent));
    EXPECT_FALSE(GameObject::GetMessageHandler().HasMessageCallback(kDidRemoveComponent.messageID, kClassIDTransform));
}

TEST(MessageDispatch, EmptyGameObjectsAndSingleObjects)
{
    GameObject* empty = NewObject<GameObject>();
    MessageData none;
    ClearTrace();
    empty->SendMessageAny(kLayerChanged, none);
    EXPECT_TRUE(Trace().empty());
    DestroySingleObject(empty);

    RecordingComponent* loose = NewObject<RecordingComponent>();
    loose->m_Label = "loose";
    // SendMessageToObject addresses the object itself and needs no game object, whereas
    // SendMessageA goes through the component's game object and does nothing without one. The
    // single trace line therefore comes from the first call.
    SendMessageToObject(*loose, kLayerChanged, none);
    loose->SendMessageA(kLayerChanged);  // no game object: nothing
    EXPECT_EQ(Trace(), (std::vector<std::string>{"loose:OnLayersChanged"}));
    DestroySingleObject(loose);
}

TEST(MessageDispatch, CheckMessageDataTypeComparesWithTheMessagesType)
{
    MessageData b = MessageData::Bool(true);
    MessageData i = MessageData::Int(1);
    EXPECT_TRUE(CheckMessageDataType(kPlayerPause.messageID, b));
    EXPECT_FALSE(CheckMessageDataType(kPlayerPause.messageID, i));
}
}
