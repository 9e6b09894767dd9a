/*
 * Tests component lookup by type on game objects, both through the native functions and through
 * managed methods of ComponentLookupCalls that come back into native code by internal calls. The
 * fixture registers those internal calls once, builds small object trees with Make and destroys
 * them after each test. Expected results are named by the position of a script on its object and
 * compared as managed wrappers, so the order in which components and objects are created is part
 * of what the tests check.
 */
#include "ScriptSerialization/ComponentLookup.h"
#include "ScriptSerialization/Tests/ScriptSerializationTestSupport.h"

#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Transform/Transform.h"

#include <gtest/gtest.h>

namespace
{
MonoObject* TypeObject(MonoClass* klass) { return scripting_class_get_object(klass); }

MonoObject* TypeOf(const char* testClass) { return TypeObject(TestClass(testClass)); }

MonoObject* EngineType(const char* name) { return TypeObject(FindEngineScriptingClass(name)); }

// Results are compared by wrapper pointer, which relies on an object having one wrapper that is
// handed out again on later requests.
MonoObject* Wrapper(Object* object) { return Scripting::ScriptingWrapperFor(object); }

// Calls a static method of ComponentLookupCalls; a managed exception fails the test.
MonoObject* Call(const char* method, std::vector<void*> arguments)
{
    MonoClass* klass = TestClass("ComponentLookupCalls");
    // Methods are found by name and argument count, so the vector must hold exactly one entry per
    // managed parameter.
    MonoMethod* m = mono_class_get_method_from_name(klass, method, static_cast<int>(arguments.size()));
    EXPECT_NE(nullptr, m) << method;
    if (m == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(m, nullptr, arguments.data(), &exception);
    EXPECT_EQ(nullptr, exception) << method;
    return result;
}

std::string CallString(const char* method, std::vector<void*> arguments)
{
    MonoObject* result = Call(method, arguments);
    // A null result becomes a visible text, so the comparison fails with a readable message
    // instead of reading a null string.
    return result ? std::string(scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str()) : "<null>";
}

int CallInt(const char* method, std::vector<void*> arguments)
{
    MonoObject* result = Call(method, arguments);
    // An int comes back boxed and must be unboxed; -999 stands for no result and cannot be
    // mistaken for a count.
    return result ? *static_cast<int*>(mono_object_unbox(result)) : -999;
}

class ComponentLookupTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Must be registered before the first Call, since the managed methods reach these native
        // functions through the internal calls named here.
        const struct { const char* name; const void* function; } bindings[] = {
            {"QorvaEngine.GameObject::GetComponent", reinterpret_cast<const void*>(&GameObject_GetComponent)},
            {"QorvaEngine.GameObject::GetComponentInChildren", reinterpret_cast<const void*>(&GameObject_GetComponentInChildren)},
            {"QorvaEngine.GameObject::GetComponentInParent", reinterpret_cast<const void*>(&GameObject_GetComponentInParent)},
            {"QorvaEngine.GameObject::GetComponentsInternal", reinterpret_cast<const void*>(&GameObject_GetComponentsInternal)},
            {"QorvaEngine.GameObject::GetComponentFastPath", reinterpret_cast<const void*>(&GameObject_GetComponentFastPath)},
            {"QorvaEngine.Component::GetComponentsForListInternal",
             reinterpret_cast<const void*>(&Component_GetComponentsForListInternal)},
        };
        for (const auto& binding : bindings)
            scripting_add_internal_call(binding.name, binding.function);
    }

    void TearDown() override
    {
        // Objects are destroyed in reverse order of creation. Make needs the parent to exist
        // already, so children always go before their parents.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyTestGameObject(*it);
    }

    GameObject* Make(const char* name, std::initializer_list<const char*> scripts, bool active = true,
                     GameObject* parent = nullptr)
    {
        GameObject* go = NewObject<GameObject>();
        go->SetName(name);
        // The Transform is added first: SetParent below needs it, and it takes index 0 ahead of
        // the scripts.
        go->AddComponentInternal(NewObject<Transform>());
        if (parent != nullptr)
            go->QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
        for (const char* script : scripts)
        {
            // Scripts are added in the order given, which is the order the lookups are expected to
            // search. The class is set before AwakeFromLoad, so the behaviour wakes with its
            // script class known.
            MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
            go->AddComponentInternal(behaviour);
            behaviour->SetClass(TestClass(script));
            behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
        }
        go->SetSelfActive(active);
        m_Objects.push_back(go);
        return go;
    }

    MonoBehaviour* Script(GameObject* go, int index)
    {
        int seen = 0;
        // The counter advances only on MonoBehaviours, because && skips it for other components.
        // With a Transform and three scripts, index 1 gives the component at position 2.
        for (int i = 0; i < go->GetComponentCount(); ++i)
            if (go->GetComponentClassIDAtIndex(i) == kClassIDMonoBehaviour && seen++ == index)
                return static_cast<MonoBehaviour*>(go->GetComponentPtrAtIndex(i));
        return nullptr;
    }

    static void DestroyTestGameObject(GameObject* go)
    {
        // Taking components from the end keeps the remaining indices valid and leaves the
        // Transform for last. Each one is told of its destruction while still attached, then
        // removed from the list, then destroyed.
        while (go->GetComponentCount() > 0)
        {
            Qorva::Component* component = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
            component->WillDestroyComponent();
            go->RemoveComponentAtIndex(go->GetComponentCount() - 1);
            DestroySingleObject(component);
        }
        DestroySingleObject(go);
    }

    std::vector<GameObject*> m_Objects;
};

TEST_F(ComponentLookupTest, ArraysMatchReflectionForScriptClassesInterfacesAndEngineClasses)
{
    // LookupDerived appears twice around its base class, so a lookup of LookupBase has three
    // matches and their order matters.
    GameObject* go = Make("mixed", {"LookupOther", "LookupDerived", "LookupBase", "LookupDerived"});
    EXPECT_EQ("", CallString("CheckAgainstReflection", {Wrapper(go)}));
    EXPECT_EQ("Component", CallString("UntypedElementType", {Wrapper(go)}));
}

TEST_F(ComponentLookupTest, SingleLookupsFindTheFirstMatchInListOrder)
{
    GameObject* go = Make("single", {"LookupOther", "LookupDerived", "LookupBase"});
    // One request serves all cases; only its type changes in the loop.
    ComponentLookupRequest request;
    request.gameObject = go;
    request.single = 1;
    request.includeInactive = 1;
    request.typedResult = 1;
    struct Case { MonoObject* type; Object* expected; };
    const Case cases[] = {
        {TypeOf("LookupBase"), Script(go, 1)},      // a base class finds the derived script first
        {TypeOf("ILookupProbe"), Script(go, 0)},    // an interface only scripts implement
        {TypeOf("ILookupUnused"), nullptr},
        {EngineType("Transform"), go->QueryComponentTransform()},
        {EngineType("Behaviour"), Script(go, 0)},  // derived engine classes
        {EngineType("MonoBehaviour"), Script(go, 0)},
    };
    for (const Case& c : cases)
    {
        request.type = c.type;
        MonoObject* found = GetComponentsImplementation(request);
        EXPECT_EQ(c.expected ? Wrapper(c.expected) : nullptr, found);
        // The fast path must agree with the general search for every case, including the type that
        // nothing implements.
        EXPECT_EQ(c.expected ? Wrapper(c.expected) : nullptr, GetComponentFastPath(*go, c.type));
    }
    EXPECT_EQ(Wrapper(go->QueryComponentTransform()), Call("FastTransform", {Wrapper(go)}));
    EXPECT_EQ(Wrapper(Script(go, 1)), Call("FastDerived", {Wrapper(go)}));
    EXPECT_EQ(Wrapper(Script(go, 0)), Call("FastInterface", {Wrapper(go)}));
}

TEST_F(ComponentLookupTest, GetComponentAndTheFastPathFindComponentsOfAnInactiveObject)
{
    GameObject* go = Make("inactive", {"LookupDerived"}, false);
    ASSERT_FALSE(go->IsActive());
    EXPECT_EQ(Wrapper(Script(go, 0)), Call("FastDerived", {Wrapper(go)}));
    EXPECT_EQ(Wrapper(Script(go, 0)), GameObject_GetComponent(Wrapper(go), TypeOf("LookupBase")));
}

TEST_F(ComponentLookupTest, ChildrenSearchSkipsInactiveSubtreesUnlessAsked)
{
    GameObject* root = Make("root", {}, false);
    GameObject* inactiveChild = Make("inactiveChild", {"LookupBase"}, false, root);
    Make("grandchild", {"LookupDerived"}, true, inactiveChild);
    GameObject* activeChild = Make("activeChild", {"LookupOther"}, true, root);
    Make("activeGrandchild", {"LookupDerived"}, true, activeChild);
    MonoObject* base = TypeOf("LookupBase");
    // mono_runtime_invoke takes value-type arguments by address, so the flags have to be
    // variables.
    bool yes = true, no = false;
    // The inactive child and its subtree are skipped; the active child's child is found.
    EXPECT_EQ(Wrapper(Script(m_Objects[4], 0)), Call("InChildren", {Wrapper(root), base, &no}));
    EXPECT_EQ(Wrapper(Script(inactiveChild, 0)), Call("InChildren", {Wrapper(root), base, &yes}));
    // The root is inactive too, yet the grandchild under the active child counts: below the start,
    // an object's own flag decides, not its state in the hierarchy.
    EXPECT_EQ(1, CallInt("CountInChildren", {Wrapper(root), &no}));
    // The tree holds three scripts that are LookupBase or derived from it: on inactiveChild,
    // grandchild and activeGrandchild.
    EXPECT_EQ(3, CallInt("CountInChildren", {Wrapper(root), &yes}));
    // The object's own component is found although the object is inactive.
    EXPECT_EQ(Wrapper(Script(inactiveChild, 0)), Call("InChildren", {Wrapper(inactiveChild), base, &no}));
}

TEST_F(ComponentLookupTest, ParentSearchSkipsObjectsInactiveInTheHierarchy)
{
    GameObject* root = Make("root", {"LookupBase"});
    GameObject* middle = Make("middle", {"LookupDerived"}, false, root);
    // The leaf's own flag is on, but the switched-off middle object makes it inactive in the
    // hierarchy.
    GameObject* leaf = Make("leaf", {"LookupDerived"}, true, middle);
    bool yes = true, no = false;
    ASSERT_FALSE(leaf->IsActive());
    // Leaf and middle are inactive in the hierarchy: the search goes on to the root.
    EXPECT_EQ(Wrapper(Script(root, 0)), Call("InParent", {Wrapper(leaf), TypeOf("LookupBase")}));
    // Only leaf and middle carry LookupDerived, and both are skipped, so nothing is left to find.
    EXPECT_EQ(nullptr, Call("InParent", {Wrapper(leaf), TypeOf("LookupDerived")}));
    EXPECT_EQ(1, CallInt("CountInParents", {Wrapper(leaf), &no}));
    EXPECT_EQ(3, CallInt("CountInParents", {Wrapper(leaf), &yes}));
}

TEST_F(ComponentLookupTest, ResultListsAreFilledInPlaceOrGivenALargerArray)
{
    GameObject* go = Make("list", {"LookupDerived", "LookupOther", "LookupBase"});
    EXPECT_EQ("2 8 True True True", CallString("FillList", {Wrapper(go)}));
    EXPECT_EQ("2 2", CallString("FillShortList", {Wrapper(go)}));
    EXPECT_EQ(2, CallInt("ListThroughComponent", {Wrapper(Script(go, 2)), TypeOf("LookupBase")}));
    // Asking through one component covers its whole object: the Transform and three scripts make
    // 4, while LookupBase above matches only the derived and the base script.
    EXPECT_EQ(4, CallInt("ListThroughComponent", {Wrapper(Script(go, 2)), EngineType("Component")}));
}

TEST_F(ComponentLookupTest, ANullTypeRaisesArgumentException)
{
    GameObject* go = Make("null", {});
    // Call fails on an exception that escapes, so the managed method has to catch it and return
    // its message.
    EXPECT_EQ("Type cannot be null.", CallString("NullTypeMessage", {Wrapper(go)}));
}

TEST_F(ComponentLookupTest, FillScriptingArrayNullsTheTail)
{
    GameObject* go = Make("fill", {"LookupBase"});
    MonoArray* array = scripting_array_new(FindEngineScriptingClass("Component"), sizeof(void*), 4);
    // Fills every slot with a non-null marker, so untouched, written and cleared slots can be told
    // apart. The write barrier tells the collector of references stored from native code.
    for (int i = 0; i < 4; ++i)
        mono_gc_wbarrier_generic_store(scripting_array_element_address(array, i, sizeof(void*)), Wrapper(go));
    dynamic_array<Object*> objects(kMemTempAlloc);
    objects.push_back(Script(go, 0));
    // Filling starts at index 1: slot 0 keeps its marker, slot 1 takes the script, and slots 2 and
    // 3 become null.
    EXPECT_EQ(1, FillScriptingArrayFromObjects(array, objects, 1));
    EXPECT_EQ(Wrapper(go), scripting_array_get_pointer(array, 0));
    EXPECT_EQ(Wrapper(Script(go, 0)), scripting_array_get_pointer(array, 1));
    EXPECT_EQ(nullptr, scripting_array_get_pointer(array, 2));
    EXPECT_EQ(nullptr, scripting_array_get_pointer(array, 3));
}
}  // namespace
