/*
 * Builds small scenes of named game objects and checks the lookups over them: components up and
 * down a hierarchy, paths and display names, tags and the main camera. Inactive objects and
 * disabled components are mixed in to show which searches skip them. Each test destroys what it
 * made, because the tag and camera searches are not limited to one test's objects; a camera left
 * behind could be found by the other test.
 */
#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/Tests/StandInClasses.h"

#include "Objects/Transform/Transform.h"

#include <gtest/gtest.h>

namespace
{
Qorva::Component* AddQueryComponent(GameObject& go, const char* name)
{
    QorvaStr error;
    return go.AddComponentByName(name, &error);
}
}  // namespace

TEST(GameObjectQueries, ParentsChildrenAndPaths)
{
    GameObject& body = MakeGameObject("Body");
    GameObject& arm = MakeGameObject("Arm");
    GameObject& hand = MakeGameObject("Hand");
    Parent(arm, body);
    Parent(hand, arm);
    Qorva::Component* camera = AddQueryComponent(body, "Camera");
    Qorva::Component* box = AddQueryComponent(hand, "BoxCollider");
    Qorva::Component* sphere = AddQueryComponent(arm, "SphereCollider");

    EXPECT_EQ(camera, hand.FindExactComponentInParents(ClassID(Camera)));
    EXPECT_EQ(nullptr, hand.FindExactComponentInParents(ClassID(Behaviour)));  // exact class only
    dynamic_array<Qorva::Component*> found(kMemTempAlloc);
    // Collider matches both derived classes, unlike the exact search above. The sphere comes first
    // although the box was added earlier: the arm is visited before its child, the hand.
    body.CollectComponentsInChildren(false, ClassID(Collider), found);
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ(sphere, found[0]);
    EXPECT_EQ(box, found[1]);

    // An inactive arm hides itself and the hand, unless inactive objects are included.
    arm.SetSelfActive(false);
    found.clear();
    body.CollectComponentsInChildren(false, ClassID(Collider), found);
    EXPECT_EQ(0u, found.size());
    body.CollectComponentsInChildren(true, ClassID(Collider), found);
    EXPECT_EQ(2u, found.size());
    found.clear();
    // One Transform per game object, the inactive arm and hand included.
    body.CollectComponentsInChildrenAll(ClassID(Transform), found);
    EXPECT_EQ(3u, found.size());
    arm.SetSelfActive(true);

    EXPECT_EQ("Body/Arm/Hand", GetSceneHierarchyPath(box));
    EXPECT_EQ("Scene hierarchy path \"Body/Arm/Hand\"", GetSceneHierarchyPathMessage(&hand));
    EXPECT_EQ(hand.QueryComponentTransform(), GetTransformOfObject(box));
    EXPECT_EQ(nullptr, GetTransformOfObject(nullptr));
    EXPECT_EQ("Hand (QorvaEngine.BoxCollider)", ObjectToString(box));
    EXPECT_EQ("null", ObjectToString(nullptr));
    // A texture belongs to no game object, so it is shown by its own name and its hierarchy path
    // is empty.
    Object* grass = Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault);
    grass->SetName("Grass");
    EXPECT_EQ("Grass (QorvaEngine.Texture2D)", ObjectToString(grass));
    EXPECT_EQ("", GetSceneHierarchyPath(grass));
    DestroySingleObject(grass);
    DestroyObjectHighLevel(&body);
}

TEST(GameObjectQueries, TagsAndMainCamera)
{
    GameObject& first = MakeGameObject("First");
    GameObject& second = MakeGameObject("Second");
    GameObject& hidden = MakeGameObject("Hidden");
    Behaviour* disabled = static_cast<Behaviour*>(AddQueryComponent(first, "Camera"));
    Qorva::Component* enabled = AddQueryComponent(second, "Camera");
    AddQueryComponent(hidden, "Camera");
    // All three share one tag, so that only the disabled camera and the inactive object tell them
    // apart.
    for (GameObject* go : {&first, &second, &hidden})
        go->SetTag(5);
    hidden.SetSelfActive(false);
    disabled->SetEnabled(false);

    EXPECT_EQ(enabled, FindMainCamera());
    dynamic_array<GameObject*> tagged(kMemTempAlloc);
    FindGameObjectsWithTag(5, tagged);
    EXPECT_EQ(2u, tagged.size());  // the inactive one is never found
    // The first object is still found by tag: its camera is disabled, but the game object itself
    // is active.
    EXPECT_EQ(&first, FindGameObjectWithTag(5));
    EXPECT_EQ(nullptr, FindGameObjectWithTag(7));
    for (GameObject* go : {&first, &second, &hidden})
        DestroyObjectHighLevel(go);
    EXPECT_EQ(nullptr, FindMainCamera());
}
