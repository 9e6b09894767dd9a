// Game objects: component list, consistency repairs, activation, layers, tags and names.

#include "Objects/BaseClasses/ObjectServices.h"
#include "Objects/GameObjects/ActivationAwakeQueue.h"
#include "Objects/Tests/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Returns the class id recorded in each list entry, in list order, so a test sees wrong or
// repaired records as well as missing entries.
std::vector<int> ClassIDs(const GameObject& go)
{
    std::vector<int> ids;
    for (int i = 0; i < go.GetComponentCount(); ++i)
        ids.push_back(go.GetComponentClassIDAtIndex(i));
    return ids;
}

// Walks the linked list from First() until the End() marker. Names come back in link order, so the
// comparisons below also check where an object was inserted.
std::vector<std::string> ListNames(List<GameObject>& list)
{
    std::vector<std::string> names;
    for (ListNode<GameObject>* n = list.First(); n != list.End(); n = n->GetNext())
        names.push_back(n->GetData()->GetName());
    return names;
}

TEST(GameObjectComponents, QueriesOnEmptyAndFilledLists)
{
    GameObject* go = NewObject<GameObject>();
    // A newly created game object has no components, not even a transform, and each query answers
    // null.
    EXPECT_EQ(go->QueryComponentImplementation(kClassIDComponent), nullptr);
    EXPECT_EQ(go->QueryComponentExactTypeImplementation(kClassIDTransform), nullptr);
    EXPECT_EQ(go->QueryComponentTransform(), nullptr);

    // The order of adding fixes the indices used below: the rect transform is 0, the derived
    // recorder 1 and the plain recorder 2.
    RectTransform* rect = NewObject<RectTransform>();
    go->AddComponentInternal(rect);
    DerivedComponent* derived = AddNew<DerivedComponent>(*go, "d");
    RecordingComponent* recording = AddNew<RecordingComponent>(*go, "r");
    // This one lives on the stack and is never added, so it stands for a component the list does
    // not know.
    RecordingComponent stranger(kMemBaseObject, kCreateObjectDefault);
    Object::CalculateCachedClassID(&stranger);  // class-id bits are written when registering

    EXPECT_EQ(go->GetComponentIndex(&stranger), -1);
    EXPECT_EQ(go->GetComponentIndex(recording), 2);
    EXPECT_EQ(go->QueryComponentTransform(), rect);
    // Asking for the base class finds the rect transform, since this query accepts derived
    // classes.
    EXPECT_EQ(go->QueryComponentImplementation(kClassIDTransform), rect);
    EXPECT_EQ(go->QueryComponentImplementation(kClassIDRecordingComponent), derived) << "first derived entry in list order";
    // The exact query passes over the derived recorder at index 1 and returns the one at index 2.
    EXPECT_EQ(go->QueryComponentExactTypeImplementation(kClassIDRecordingComponent), recording);
    EXPECT_EQ(go->CountDerivedComponents(kClassIDRecordingComponent), 2);
    // All three entries derive from the component class, so the rect transform counts too.
    EXPECT_EQ(go->CountDerivedComponents(kClassIDComponent), 3);
    EXPECT_EQ(derived->GetGameObjectPtr(), go);
    // A component reads and writes the name of its game object, which is still unnamed here.
    // Without a game object, as with the stranger, the class name is returned instead.
    EXPECT_STREQ(derived->GetName(), "");
    derived->SetName("renamed");
    EXPECT_STREQ(go->GetName(), "renamed");
    EXPECT_STREQ(stranger.GetName(), "RecordingComponent");
    DestroyGameObject(go);
}

TEST(GameObjectComponents, AddingAwakesWithModeZeroWhenInactiveAndEightWhenActive)
{
    GameObject* inactive = MakeGameObject("inactive", false);
    GameObject* active = MakeGameObject("active", true);
    // Building the two game objects may leave trace entries, so the trace starts afresh here.
    ClearTrace();
    inactive->SetHideFlags(0x45);  // masked to 6 bits for the object, unmasked to components
    AddNew<RecordingComponent>(*inactive, "a");
    AddNew<RecordingComponent>(*active, "b");
    // A recorder handles kTransformChanged, so each game object's mask gains the transform's 8 first.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"a:MaskChanged8", "a:Awake0", "b:MaskChanged8", "b:Awake8"}));
    // 0x45 is binary 1000101; its low six bits are 000101, which is 0x05.
    EXPECT_EQ(inactive->GetHideFlags(), 0x05);
    // Index 0 is the transform, so index 1 is the recorder. It shows the flags although they were
    // set before it was added.
    EXPECT_EQ(inactive->GetComponentPtrAtIndex(1)->GetHideFlags(), 0x05);
    DestroyGameObject(inactive);
    DestroyGameObject(active);
}

// Removal unlinks a component without destroying it. The components that stay are told, the
// removed one is not, and the caller has to destroy what was taken out.
TEST(GameObjectComponents, RemovingSendsDidRemoveComponentToTheRest)
{
    GameObject* go = MakeGameObject("remove", false);
    RecordingComponent* a = AddNew<RecordingComponent>(*go, "a");
    RecordingComponent* b = AddNew<RecordingComponent>(*go, "b");
    Qorva::Component* removedSeen = nullptr;
    b->m_OnMessage = [&](RecordingComponent&, int, MessageData& data) {
        // The message carries the removed component as a raw pointer; its type field holds the
        // general component class, not the recorder's own class.
        EXPECT_EQ(data.type, kClassIDComponent);
        removedSeen = static_cast<Qorva::Component*>(data.pointer);
    };
    ClearTrace();
    // Index 0 is the transform, so this removes a.
    go->RemoveComponentAtIndex(1);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"b:OnDidRemoveComponent"}));
    EXPECT_EQ(removedSeen, a);
    EXPECT_EQ(a->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(ClassIDs(*go), (std::vector<int>{kClassIDTransform, kClassIDRecordingComponent}));

    GameObject::RemoveComponentFromGameObjectInternal(*a);  // not listed: nothing
    GameObject::RemoveComponentFromGameObjectInternal(*b);
    EXPECT_EQ(go->GetComponentCount(), 1);
    EXPECT_EQ(b->GetGameObjectPtr(), nullptr);
    // Both recorders are detached by now, so destroying the game object would not reach them; each
    // is destroyed on its own.
    DestroySingleObject(a);
    DestroySingleObject(b);
    DestroyGameObject(go);
}

// --- consistency repairs ---

struct RepairCase
{
    const char* name;
    // Fills the game object's list. Objects that the repaired list will not hold go into extra,
    // and the test deletes them itself.
    std::function<void(GameObject&, std::vector<Object*>& extra)> setup;
    // The recorded class ids after the repair, in list order.
    std::vector<int> expectedClassIDs;
    // The complete messages in the order logged. An empty list means that the repair must stay
    // silent.
    std::vector<std::string> expectedErrors;
};

TEST(GameObjectConsistency, RepairsInconsistentComponentLists)
{
    // Pushes straight into the container, past AddComponentInternal, so no back link is set and
    // the recorded id may disagree with the component's real class.
    auto entry = [](GameObject& go, Qorva::Component* c, int recordedID) {
        go.GetComponentContainerInternal().push_back(GameObject::ComponentPair(recordedID, c));
    };
    // Adds the back link to the raw entry, so only the recorded id, or a repeated entry, can still
    // be wrong. The case lambdas hold this helper by reference, so it must be declared before them
    // and outlive them.
    auto owned = [&](GameObject& go, Qorva::Component* c, int recordedID) {
        entry(go, c, recordedID);
        c->SetGameObjectInternal(&go);
    };
    const RepairCase cases[] = {
        {"duplicate entries",
         [&](GameObject& go, std::vector<Object*>&) {
             // The same pointer is listed twice below. The repair drops one entry and keeps the
             // component itself.
             RecordingComponent* c = NewObject<RecordingComponent>();
             owned(go, NewObject<Transform>(), kClassIDTransform);
             owned(go, c, kClassIDRecordingComponent);
             owned(go, c, kClassIDRecordingComponent);
         },
         {kClassIDTransform, kClassIDRecordingComponent},
         {"Object GameObject (named 'case') has multiple entries of the same RecordingComponent component. Removing it!"}},
        {"component that cannot be loaded",
         [&](GameObject& go, std::vector<Object*>& extra) {
             // Creating the object in the non-main-thread mode leaves it unregistered. The list
             // entry and back link look right, yet the component counts as not loadable and its
             // entry goes.
             Object* unregistered = Object::Produce(kClassIDRecordingComponent, 9001, kMemBaseObject, kCreateObjectFromNonMainThread);
             extra.push_back(unregistered);
             owned(go, NewObject<Transform>(), kClassIDTransform);
             owned(go, static_cast<Qorva::Component*>(unregistered), kClassIDRecordingComponent);
         },
         {kClassIDTransform},
         {"Component RecordingComponent could not be loaded when loading game object. Cleaning up!"}},
        {"class 17 is dropped quietly",
         [&](GameObject& go, std::vector<Object*>& extra) {
             Object* unregistered = Object::Produce(kClassIDRecordingComponent, 9003, kMemBaseObject, kCreateObjectFromNonMainThread);
             extra.push_back(unregistered);
             owned(go, NewObject<Transform>(), kClassIDTransform);
             // The component is as unloadable as in the case above; the recorded 17 alone makes
             // the difference between an error and silence.
             owned(go, static_cast<Qorva::Component*>(unregistered), 17);
         },
         {kClassIDTransform},
         {}},
        {"recorded class id replaced by the actual one",
         [&](GameObject& go, std::vector<Object*>&) {
             owned(go, NewObject<Transform>(), kClassIDTransform);
             // The back link is right and only the recorded id is off, so the entry stays, takes
             // the id of the real class and nothing is logged.
             owned(go, NewObject<DerivedComponent>(), kClassIDBehaviour);
         },
         {kClassIDTransform, kClassIDDerivedComponent},
         {}},
        {"broken game object reference fixed",
         [&](GameObject& go, std::vector<Object*>&) {
             owned(go, NewObject<Transform>(), kClassIDTransform);
             // Without a back link the component belongs to nobody, so the repair can claim it for
             // the game object that lists it.
             entry(go, NewObject<RecordingComponent>(), kClassIDRecordingComponent);
         },
         {kClassIDTransform, kClassIDRecordingComponent},
         {"Component (RecordingComponent) has a broken GameObject reference. Fixing!"}},
        {"component of another game object removed",
         [&](GameObject& go, std::vector<Object*>& extra) {
             GameObject* other = NewObject<GameObject>();
             extra.push_back(other);
             RecordingComponent* c = NewObject<RecordingComponent>();
             extra.push_back(c);
             owned(go, NewObject<Transform>(), kClassIDTransform);
             entry(go, c, kClassIDRecordingComponent);
             // The back link names another game object, so this component is not claimed: the
             // entry is removed. Compare the case above, where the link was empty.
             c->SetGameObjectInternal(other);
         },
         {kClassIDTransform},
         {"Failed to load component (RecordingComponent)! Removing it!"}},
        {"missing transform added at index 0",
         [&](GameObject& go, std::vector<Object*>&) { owned(go, NewObject<RecordingComponent>(), kClassIDRecordingComponent); },
         {kClassIDTransform, kClassIDRecordingComponent},
         {"Transform component could not be found on game object. Adding one!"}},
        {"transform then rect transform: the rect transform wins",
         [&](GameObject& go, std::vector<Object*>&) {
             // Recorder, transform, rect transform becomes rect transform, recorder: the surviving
             // transform also moves to index 0, and the recorder shifts behind it.
             owned(go, NewObject<RecordingComponent>(), kClassIDRecordingComponent);
             owned(go, NewObject<Transform>(), kClassIDTransform);
             owned(go, NewObject<RectTransform>(), kClassIDRectTransform);
         },
         {kClassIDRectTransform, kClassIDRecordingComponent},
         {"GameObject has multiple Transform components! Merged into single one."}},
        {"rect transform then transform: the rect transform wins",
         [&](GameObject& go, std::vector<Object*>&) {
             owned(go, NewObject<RectTransform>(), kClassIDRectTransform);
             owned(go, NewObject<RecordingComponent>(), kClassIDRecordingComponent);
             owned(go, NewObject<Transform>(), kClassIDTransform);
             // A third transform still gives one message, not one for each transform merged away.
             owned(go, NewObject<Transform>(), kClassIDTransform);
         },
         {kClassIDRectTransform, kClassIDRecordingComponent},
         {"GameObject has multiple Transform components! Merged into single one."}},
        {"a prefab keeps its transforms",
         [&](GameObject& go, std::vector<Object*>&) {
             // The persistent flag is what makes this a prefab for the check. Both transforms stay
             // in their places and only an error is logged.
             go.SetIsPersistent(true);
             owned(go, NewObject<Transform>(), kClassIDTransform);
             owned(go, NewObject<RectTransform>(), kClassIDRectTransform);
         },
         {kClassIDTransform, kClassIDRectTransform},
         {"Prefab has multiple Transform components! Removing them automatically would not be safe."}},
    };

    for (const RepairCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* go = NewObject<GameObject>();
        go->SetName("case");
        std::vector<Object*> extra;
        c.setup(*go, extra);
        // Capturing starts after the setup, so the errors compared below come from
        // CheckConsistency alone.
        LogCapture log;
        go->CheckConsistency();
        EXPECT_EQ(ClassIDs(*go), c.expectedClassIDs);
        std::vector<std::string> errors;
        for (const CapturedLog& e : log.Entries())
            errors.push_back(e.message);
        EXPECT_EQ(errors, c.expectedErrors);
        // Whatever the case did to the links, each component still listed must name this game
        // object.
        for (int i = 0; i < go->GetComponentCount(); ++i)
            EXPECT_EQ(go->GetComponentPtrAtIndex(i)->GetGameObjectPtr(), go) << i;

        // The prefab case switched this on; it is switched off again so that the teardown treats
        // every case alike.
        go->SetIsPersistent(false);
        for (Object* o : extra)
        {
            // The ids 9001 and 9003 given above are positive, so the unregistered recorders skip
            // this check. It is meant for a registered recorder that was removed from the list but
            // still exists.
            if (o->GetClassID() == kClassIDRecordingComponent && o->GetInstanceID() <= 0)
            {
                // 61 is below 64, so the six-bit mask leaves it unchanged.
                EXPECT_EQ(o->GetHideFlags(), 61 & 0x3F);
            }
            DeleteObjectInternal(o);
        }
        DestroyGameObject(go);
    }
}

TEST(GameObjectConsistency, ComponentRelinksItselfIntoItsGameObject)
{
    GameObject* go = MakeGameObject("relink", false);
    RecordingComponent* c = NewObject<RecordingComponent>();
    // Only the component's side of the link is set; the game object's list still holds nothing but
    // its transform.
    c->SetGameObjectInternal(go);
    LogCapture log;
    c->CheckConsistency();
    EXPECT_EQ(log.Count("CheckConsistency: GameObject does not reference component RecordingComponent. Fixing."), 1);
    // The missing entry is appended, after the transform at index 0.
    EXPECT_EQ(go->GetComponentIndex(c), 1);
    log.Clear();
    // A second check finds both sides in agreement, so it neither logs nor adds another entry.
    c->CheckConsistency();
    EXPECT_TRUE(log.Entries().empty());
    DestroyGameObject(go);
}

// --- activation ---

TEST(GameObjectActivation, ActivatingAHierarchyAwakesDescendantsFirstAndSkipsInactiveChildren)
{
    // Everything starts inactive, so parenting and adding components below cannot set off an
    // activation before the one under test.
    GameObject* root = MakeGameObject("root", false);
    GameObject* child = MakeGameObject("child", false);
    GameObject* grandchild = MakeGameObject("grandchild", false);
    GameObject* sleeper = MakeGameObject("sleeper", false);
    Parent(*child, *root);
    Parent(*grandchild, *child);
    Parent(*sleeper, *root);
    // This sets the object's own flag without awaking anything: child and grandchild are ready but
    // held back by the inactive root. The sleeper's flag stays off.
    child->SetActiveBitInternal(true);
    grandchild->SetActiveBitInternal(true);
    AddNew<RecordingComponent>(*root, "root");
    AddNew<RecordingComponent>(*child, "child");
    AddNew<RecordingComponent>(*grandchild, "grandchild");
    AddNew<RecordingComponent>(*sleeper, "sleeper");
    // Adding recorders to inactive objects has already traced mask changes and mode 0 awakes,
    // which must not mix with the activation.
    ClearTrace();

    // One call on the root awakes the whole branch, deepest object first. The sleeper is passed
    // over because its own flag is off.
    root->Activate();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"grandchild:Awake8", "child:Awake8", "root:Awake8"}));
    EXPECT_TRUE(grandchild->IsActive());
    EXPECT_FALSE(sleeper->IsActive());

    ClearTrace();
    // Deactivation also runs from the deepest object upwards. The grandchild stops being active
    // but keeps its own flag, so activating its parent again could bring it back.
    child->Deactivate(kNormalDeactivate);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"grandchild:Deactivate0", "child:Deactivate0"}));
    EXPECT_FALSE(grandchild->IsActive());
    EXPECT_TRUE(grandchild->IsSelfActive());

    ClearTrace();
    grandchild->Deactivate(kNormalDeactivate);  // inactive through its parent: only its own flag
    EXPECT_TRUE(Trace().empty());
    EXPECT_FALSE(grandchild->IsSelfActive());

    ClearTrace();
    // The root stayed active while its child was switched off, so this call returns early and does
    // not revive the branch.
    root->Activate();  // already active: nothing
    EXPECT_TRUE(Trace().empty());
    DestroyGameObject(root);
}

TEST(GameObjectActivation, AwakeBucketsFollowTheFixedClassOrder)
{
    struct Case
    {
        int classID;
        // The expected queue bucket for the class.
        int bucket;
    };
    // Each bucket from 0 to 13 occurs at least once. A derived class can share the bucket of its
    // base, as the rect transform does in 2, or have another: Texture is in 3 but Texture2D in 7.
    const Case cases[] = {
        {kClassIDTransform, 2}, {kClassIDRectTransform, 2}, {kClassIDMonoBehaviour, 13}, {kClassIDGameObject, 1},
        {kClassIDTerrainData, 6}, {kClassIDAnimator, 12}, {kClassIDRigidbody, 9}, {kClassIDRigidbody2D, 9},
        {kClassIDBoxCollider2D, 10}, {kClassIDCanvas, 8}, {kClassIDRecordingComponent, 11}, {kClassIDCamera, 11},
        {kClassIDTagManager, 0}, {kClassIDMaterial, 5}, {kClassIDShader, 4}, {kClassIDTexture, 3},
        {kClassIDTexture2D, 7}, {kClassIDMesh, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActivationAwakeQueue::GetBucketForClass(c.classID), c.bucket) << c.classID;
}

TEST(GameObjectActivation, ReenteringActivationLogsAndTheInnerCallDoesNothing)
{
    GameObject* go = MakeGameObject("reenter", true);
    RecordingComponent* c = AddNew<RecordingComponent>(*go, "c");
    // The callback runs while the game object is still in the middle of deactivating, so its
    // activation request meets the guard.
    c->m_OnDeactivate = [go] { go->SetActiveRecursivelyDeprecated(true); };
    LogCapture log;
    ClearTrace();
    go->Deactivate(kNormalDeactivate);
    EXPECT_EQ(log.Count("GameObject is already being activated or deactivated."), 1);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"c:Deactivate0"})) << "the inner activation awoke nothing";
    // The guard must be released once the outer call ends, or the object could not change state
    // again.
    EXPECT_FALSE(go->IsActivating());
    // The callback is removed so that the teardown cannot call back into activation.
    c->m_OnDeactivate = nullptr;
    DestroyGameObject(go);
}

TEST(GameObjectActivation, ADestroyingGameObjectCannotBeActivated)
{
    GameObject* go = MakeGameObject("dying", false);
    // This has to come before Activate: it marks the object as being destroyed, and the mark is
    // what makes the activation refuse.
    go->WillDestroyGameObject();
    LogCapture log;
    go->Activate();
    EXPECT_FALSE(go->IsActive());
    EXPECT_EQ(log.Count("GameObjects can not be made active when they are being destroyed."), 1);
    DestroyGameObject(go);
}

TEST(GameObjectActivation, TagChangesMoveActiveObjectsBetweenTheLists)
{
    // These lists are global, and the comparisons below are exact, so any game object that an
    // earlier test left active would make this test fail.
    ActiveGameObjectLists& lists = *GetActiveGameObjectLists();
    GameObject* a = MakeGameObject("a", true);
    GameObject* b = MakeGameObject("b", true);
    GameObject* sleeping = MakeGameObject("sleeping", false);
    EXPECT_EQ(ListNames(lists.untagged), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(lists.tagged.empty());

    // Any tag other than 0 puts an active object in the tagged list and tag 0 in the untagged one.
    // A moved object goes to the end, which is why b follows a below.
    a->SetTag(5);
    EXPECT_EQ(ListNames(lists.untagged), (std::vector<std::string>{"b"}));
    EXPECT_EQ(ListNames(lists.tagged), (std::vector<std::string>{"a"}));
    b->SetTag(7);
    EXPECT_EQ(ListNames(lists.tagged), (std::vector<std::string>{"a", "b"}));
    a->SetTag(0);
    EXPECT_EQ(ListNames(lists.untagged), (std::vector<std::string>{"a"}));
    // An inactive object keeps its tag but is linked into neither list.
    sleeping->SetTag(3);
    EXPECT_FALSE(sleeping->IsInActiveList());
    // The tagged list held only b by now, since a went back to tag 0, so unlinking b empties it.
    b->Deactivate(kNormalDeactivate);
    EXPECT_TRUE(lists.tagged.empty());

    // A game object destroyed without being deactivated leaves no dangling list node.
    Qorva::Component* transform = b->GetComponentPtrAtIndex(0);
    // The transform is detached first, so the two objects can be destroyed one by one without
    // either still naming the other.
    GameObject::RemoveComponentFromGameObjectInternal(*transform);
    DestroySingleObject(transform);
    DestroySingleObject(b);
    GameObject* c = NewObject<GameObject>();
    c->SetName("c");
    // The bit alone does not link the object; UpdateActiveGONode does that from the current state,
    // so the bit must be set first. No component is needed for it.
    c->SetActiveBitInternal(true);
    c->UpdateActiveGONode();
    EXPECT_EQ(ListNames(lists.untagged), (std::vector<std::string>{"a", "c"}));
    // Nothing deactivates c beforehand, so its destruction has to unlink the node itself.
    DestroySingleObject(c);
    EXPECT_EQ(ListNames(lists.untagged), (std::vector<std::string>{"a"}));
    DestroyGameObject(a);
    DestroyGameObject(sleeping);
}

TEST(GameObjectProperties, LayersNamesAndCopies)
{
    GameObject* go = MakeGameObject("layers", false);
    RecordingComponent* c = AddNew<RecordingComponent>(*go, "c");
    ClearTrace();
    LogCapture log;
    // One step past each end of the range and one value far outside. Each is refused with one
    // error, leaving layer 0 and sending no message.
    const int bad[] = {32, -1, 1000};
    for (int layer : bad)
        go->SetLayer(layer);
    EXPECT_EQ(log.Count("A game object can only be in one layer. The layer needs to be in the range [0...31]"), 3);
    EXPECT_EQ(go->GetLayer(), 0);
    EXPECT_TRUE(Trace().empty());
    go->SetLayer(31);
    // Layer 31 is the top bit of the 32-bit mask: 1 shifted left by 31 is 0x80000000, hence the
    // unsigned comparison.
    EXPECT_EQ(go->GetLayerMask(), 0x80000000u);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"c:OnLayersChanged"}));

    GameObject* copy = NewObject<GameObject>();
    go->SetTag(9);
    // The flag is set directly, so the source never truly activates; the copy only needs something
    // to take over.
    go->SetActiveBitInternal(true);
    go->CopyProperties(*copy);
    EXPECT_EQ(copy->GetLayer(), 31);
    EXPECT_EQ(copy->GetTag(), 9u);
    EXPECT_TRUE(copy->IsSelfActive());
    EXPECT_EQ(copy->GetName(), go->GetName()) << "the name text is shared";
    // Properties are copied but components are not: the copy stays without even a transform.
    EXPECT_EQ(copy->GetComponentCount(), 0);
    copy->Reset();
    EXPECT_EQ(copy->GetLayer(), 0);
    EXPECT_EQ(copy->GetTag(), 0u);
    (void)c;
    DestroySingleObject(copy);
    // The directly set flag is taken back, so the object is destroyed as the inactive one it
    // really was.
    go->SetActiveBitInternal(false);
    DestroyGameObject(go);
}

TEST(GameObjectProperties, SupportedMessagesAreTheUnionAndDestroyingLeavesZero)
{
    GameObject* go = MakeGameObject("mask", false);
    RecordingComponent* a = AddNew<RecordingComponent>(*go, "a");
    // The recorder is already listed, and changing its field tells nobody. The new value takes
    // effect when adding b makes the game object collect the masks again.
    a->m_Mask = 0x10;
    RecordingComponent* b = NewObject<RecordingComponent>();
    b->m_Label = "b";
    b->m_Mask = 0x3;
    ClearTrace();
    go->AddComponentInternal(b);
    // The union of both recorders' masks and the transform's 8 (the recorders handle kTransformChanged).
    EXPECT_EQ(go->GetSupportedMessages(), 0x1Bu);
    // 0x10, 0x3 and 0x8 combine to 0x1B, which is 27 in decimal. Both recorders hear of the new
    // mask, and b hears of it before its own awake.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"a:MaskChanged27", "b:MaskChanged27", "b:Awake0"}));
    ClearTrace();
    go->SetSupportedMessagesDirty();
    EXPECT_TRUE(Trace().empty()) << "unchanged mask: nobody is told";
    // Once destruction is announced, recomputing gives 0 instead of the union. The mask does
    // change from 27, yet no component is told.
    go->WillDestroyGameObject();
    go->SetSupportedMessagesDirty();
    EXPECT_EQ(go->GetSupportedMessages(), 0u);
    EXPECT_TRUE(Trace().empty());
    DestroyGameObject(go);
}

// Component lists and back links as a damaged file may store them, made to agree before anything
// awakes. Lists give, per game object, the components it lists; owners give, per component, the
// game object it names (-1: none). A component is listed by at most one game object, the one it names.
TEST(GameObjectLoadedLinks, ComponentsAndGameObjectsThatDoNotNameEachOtherAreParted)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<int> > lists;
        std::vector<int> owners;
        // The lists expected after the repair, again as component indices in order.
        std::vector<std::vector<int> > repairedLists;
        std::vector<int> repairedOwners;
        // How many different objects were changed, counting game objects and components alike.
        size_t repaired;
    };
    // When two list a component that names none, the first one listing it wins: the component
    // gains an owner and the second game object loses an entry, so two objects count. When a
    // component names one game object but only another lists it, neither claim stands: it ends up
    // unowned and unlisted.
    const Case cases[] = {
        {"consistent", {{0, 1}, {2}}, {0, 0, 1}, {{0, 1}, {2}}, {0, 0, 1}, 0},
        {"listed by two, names the second", {{0}, {0}}, {1}, {{}, {0}}, {1}, 1},
        {"listed by two, names none", {{0}, {0}}, {-1}, {{0}, {}}, {0}, 2},
        {"listed twice by one", {{0, 0}}, {0}, {{0}}, {0}, 1},
        {"names a game object that does not list it", {{}, {0}}, {0}, {{}, {}}, {-1}, 2},
        {"names one, listed by none", {{}}, {0}, {{}}, {-1}, 1},
        {"unowned and unlisted stays so", {{}}, {-1}, {{}}, {-1}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<GameObject*> gos;
        std::vector<Qorva::Component*> components;
        for (size_t i = 0; i < c.lists.size(); ++i)
            gos.push_back(NewObject<GameObject>());
        for (size_t i = 0; i < c.owners.size(); ++i)
        {
            components.push_back(NewObject<RecordingComponent>());
            // The game objects are created first so that owner numbers can be turned into pointers
            // here; -1 becomes a null link.
            components.back()->SetGameObjectInternal(c.owners[i] < 0 ? nullptr : gos[c.owners[i]]);
        }
        for (size_t g = 0; g < gos.size(); ++g)
            for (int k : c.lists[g])
                gos[g]->GetComponentContainerInternal().push_back(GameObject::ComponentPair(kClassIDRecordingComponent, components[k]));
        dynamic_array<Object*> repaired(kMemTempAlloc);
        GameObject::RepairLoadedComponentLinks(gos.data(), gos.size(), components.data(), components.size(), repaired);
        // An object may be reported more than once, so the set reduces the report to distinct
        // objects.
        EXPECT_EQ(c.repaired, std::set<Object*>(repaired.begin(), repaired.end()).size());
        for (size_t g = 0; g < gos.size(); ++g)
        {
            // The assertion ends the test on a length mismatch, before the loop below could read
            // past the shorter list.
            ASSERT_EQ(c.repairedLists[g].size(), (size_t)gos[g]->GetComponentCount()) << g;
            for (size_t k = 0; k < c.repairedLists[g].size(); ++k)
                EXPECT_EQ(components[c.repairedLists[g][k]], gos[g]->GetComponentPtrAtIndex((int)k)) << g;
        }
        for (size_t i = 0; i < components.size(); ++i)
            EXPECT_EQ(c.repairedOwners[i] < 0 ? nullptr : gos[c.repairedOwners[i]], components[i]->GetGameObjectPtr()) << i;
        // The lists are emptied first, so no game object still points at a component when the
        // components are destroyed one by one.
        for (GameObject* go : gos)
            go->GetComponentContainerInternal().clear();
        for (Qorva::Component* component : components)
            DestroySingleObject(component);
        for (GameObject* go : gos)
            DestroySingleObject(go);
    }
}

// What a load may not use as whole, decided after the links agree. Entries give, per game object,
// its list: 'T' a transform, 'R' a recorder, lower case with the stored class id of the other kind.
// A game object without a transform goes with its components; a second transform leaves its game
// object and, like every component of none, goes alone; the first transform moves to index 0.
TEST(GameObjectLoadedLinks, ObjectsThatCannotBeUsedWholeAreListed)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> lists;
        int ownerless;  // extra components that belong to no game object
        std::vector<std::string> kept;  // each game object's list afterwards (by kind)
        // The expected reasons in the order reported: a game object without a transform comes
        // before its components.
        std::vector<GameObject::IncompleteReason> reasons;
        size_t repaired;  // objects RepairLoadedComponentLinks reported
    };
    using R = GameObject::IncompleteReason;
    // For "TRT" the second transform leaves the list and is reported with no game object, while
    // "TR" remains. For "t" the stored id is corrected to that of a recorder, which leaves no
    // transform, so the game object and its component are both reported.
    const Case cases[] = {
        {"whole", {"TR"}, 0, {"TR"}, {}, 0},
        {"no transform", {"RR"}, 0, {"RR"}, {R::kNoTransform, R::kOnIncompleteGameObject, R::kOnIncompleteGameObject}, 0},
        {"nothing listed", {""}, 0, {""}, {R::kNoTransform}, 0},
        {"transform not first", {"RT"}, 0, {"TR"}, {}, 0},
        {"two transforms", {"TRT"}, 0, {"TR"}, {R::kNoGameObject}, 0},
        {"recorder stored as a transform", {"t"}, 0, {"R"}, {R::kNoTransform, R::kOnIncompleteGameObject}, 1},
        {"transform stored as a recorder", {"rR"}, 0, {"TR"}, {}, 1},
        {"component of none", {"T"}, 2, {"T"}, {R::kNoGameObject, R::kNoGameObject}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<GameObject*> gos;
        std::vector<Qorva::Component*> components;
        for (const std::string& list : c.lists)
        {
            GameObject* go = NewObject<GameObject>();
            gos.push_back(go);
            for (char kind : list)
            {
                // The letter's kind and case separate the real class from the stored one: 'r'
                // creates a transform recorded as a recorder, and 't' creates a recorder recorded
                // as a transform.
                const bool transform = kind == 'T' || kind == 'r';
                Qorva::Component* component = transform ? static_cast<Qorva::Component*>(NewObject<Transform>())
                                                        : static_cast<Qorva::Component*>(NewObject<RecordingComponent>());
                component->SetGameObjectInternal(go);
                components.push_back(component);
                const bool storedAsTransform = kind == 'T' || kind == 't';
                go->GetComponentContainerInternal().push_back(
                    GameObject::ComponentPair(storedAsTransform ? static_cast<int>(kClassIDTransform) : static_cast<int>(kClassIDRecordingComponent), component));
            }
        }
        // These get no back link and no list entry, so both sides agree that they belong to
        // nobody. The repair leaves them alone and the later step reports them.
        for (int i = 0; i < c.ownerless; ++i)
            components.push_back(NewObject<RecordingComponent>());
        dynamic_array<Object*> repaired(kMemTempAlloc);
        // The repair must run before the collecting step: it corrects the stored class ids, which
        // decide whether a game object has a transform at all.
        GameObject::RepairLoadedComponentLinks(gos.data(), gos.size(), components.data(), components.size(), repaired);
        EXPECT_EQ(c.repaired, std::set<Object*>(repaired.begin(), repaired.end()).size());
        dynamic_array<GameObject::IncompleteObject> incomplete(kMemTempAlloc);
        // This step does more than report: it also moves the first transform to index 0 and takes
        // further ones out, so the lists are read only afterwards.
        GameObject::CollectIncompleteLoadedObjects(gos.data(), gos.size(), components.data(), components.size(), incomplete);
        std::vector<GameObject::IncompleteReason> reasons;
        for (const GameObject::IncompleteObject& entry : incomplete)
            reasons.push_back(entry.reason);
        EXPECT_EQ(c.reasons, reasons);
        for (const GameObject::IncompleteObject& entry : incomplete)
        {
            // The reason tells what the object pointer is: the game object itself for a missing
            // transform, otherwise a component, which the casts below rely on. Each case has a
            // single game object, so gos[0] is the one meant.
            if (entry.reason == GameObject::kNoTransform)
                EXPECT_EQ(gos[0], entry.object);
            else if (entry.reason == GameObject::kOnIncompleteGameObject)
                EXPECT_EQ(gos[0], static_cast<Qorva::Component*>(entry.object)->GetGameObjectPtr());
            else
                EXPECT_EQ(nullptr, static_cast<Qorva::Component*>(entry.object)->GetGameObjectPtr());
        }
        for (size_t g = 0; g < gos.size(); ++g)
        {
            std::string kinds;
            for (int i = 0; i < gos[g]->GetComponentCount(); ++i)
            {
                const bool isTransform = gos[g]->GetComponentPtrAtIndex(i)->GetClassID() == kClassIDTransform;
                // After the repair, the id stored in the entry must match the component's real
                // class, also for the lower-case cases.
                EXPECT_EQ(gos[g]->GetComponentPtrAtIndex(i)->GetClassID(), gos[g]->GetComponentClassIDAtIndex(i)) << i;
                kinds += isTransform ? 'T' : 'R';
            }
            EXPECT_EQ(c.kept[g], kinds);
            // Lists that are empty or hold only recorders have no transform to look up, so they
            // skip this check.
            if (!kinds.empty() && kinds[0] == 'T')
            {
                EXPECT_EQ(gos[g]->GetComponentPtrAtIndex(0), gos[g]->QueryComponentTransform());
            }
        }
        // As above, the raw lists are cleared before the components go, and the game objects are
        // destroyed last.
        for (GameObject* go : gos)
            go->GetComponentContainerInternal().clear();
        for (Qorva::Component* component : components)
            DestroySingleObject(component);
        for (GameObject* go : gos)
            DestroySingleObject(go);
    }
}
}
