/*
 * Sends a managed probe object through the reference remap, with and without write back, and
 * checks which references change. The fixture points two references, one of them inside a nested
 * object, at the same GameObject and maps its ID to a second one. A recording functor supplies the
 * new IDs and keeps what it was asked, so the tests can check the visits as well as the resulting
 * fields.
 */
#include "ScriptSerialization/Tests/ScriptSerializationTestSupport.h"

#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "ScriptSerialization/RemapScriptFieldRoutines.h"
#include "Serialization/RemapPPtrTransfer.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
class MapIDs : public GenerateIDFunctor
{
public:
    std::map<int, int> map;
    std::vector<std::pair<int, uint32_t> > seen;

    int GenerateInstanceID(int oldInstanceID, TransferMetaFlags metaFlags) override
    {
        // Recorded before the lookup, so IDs without a mapping are counted too. Those are returned
        // unchanged, which leaves their references as they were.
        seen.emplace_back(oldInstanceID, metaFlags);
        auto it = map.find(oldInstanceID);
        return it != map.end() ? it->second : oldInstanceID;
    }
};

MonoObject* Field(MonoObject* object, const char* name)
{
    MonoObject* value = nullptr;
    mono_field_get_value(object, mono_class_get_field_from_name(mono_object_get_class(object), name), &value);
    return value;
}

// Mono copies the raw field value into the variable, so the field must be a 32-bit int; reference
// fields go through Field.
int IntField(MonoObject* object, const char* name)
{
    int value = 0;
    mono_field_get_value(object, mono_class_get_field_from_name(mono_object_get_class(object), name), &value);
    return value;
}

// For a reference field Mono expects the object pointer itself as the value, not the address of a
// variable holding it.
void SetRemapField(MonoObject* object, const char* name, void* value)
{
    mono_field_set_value(object, mono_class_get_field_from_name(mono_object_get_class(object), name), value);
}

// Members are initialised in the order they are declared, so the GameObjects must stay above the
// wrappers made from them.
struct RemapFixture
{
    GameObject* a = NewObject<GameObject>();
    GameObject* b = NewObject<GameObject>();
    MonoObject* wrapperA = Scripting::ScriptingWrapperFor(a);
    MonoObject* wrapperB = Scripting::ScriptingWrapperFor(b);
    MonoObject* probe = NewTestObject("RemapProbe");
    MonoObject* nested = NewTestObject("RemapNested");
    MapIDs functor;

    RemapFixture()
    {
        SetRemapField(probe, "single", wrapperA);
        SetRemapField(nested, "inner", wrapperA);
        SetRemapField(probe, "nested", nested);
        // The first GameObject is the one ID that is mapped, so a reference that changes can only
        // end up at the second.
        functor.map[a->GetInstanceID()] = b->GetInstanceID();
    }
    ~RemapFixture()
    {
        // The native objects are destroyed by hand, while the managed ones are left to the garbage
        // collector.
        DestroySingleObject(a);
        DestroySingleObject(b);
    }
    void Run(bool writeBack)
    {
        // The transfer is new for each run, but the functor belongs to the fixture, so its list of
        // visits can be read afterwards and would grow with a second run.
        RemapPPtrTransfer remap(0, writeBack);
        remap.SetGenerateIDFunctor(&functor);
        RunScriptFieldCommands(remap, probe, TestClass("RemapProbe"), nullptr);
    }
};
} // namespace

TEST(ScriptFieldRemap, WithWriteBackReferencesBecomeTheNewObjectsAndNullArraysEmpty)
{
    RemapFixture f;
    f.Run(true);
    EXPECT_EQ(Field(f.probe, "single"), f.wrapperB);
    EXPECT_EQ(Field(f.nested, "inner"), f.wrapperB);
    // Both fields start as null, as the test without write back shows; here the run must have
    // filled them with empty containers.
    EXPECT_NE(Field(f.probe, "many"), nullptr);
    EXPECT_NE(Field(f.probe, "missing"), nullptr);
    EXPECT_EQ(IntField(f.probe, "before"), 1);
    EXPECT_EQ(IntField(f.probe, "after"), 1);
    // single, then nested.inner; the empty list and array hand over nothing.
    ASSERT_EQ(f.functor.seen.size(), 2u);
    // The order of visits is fixed: the probe's own reference comes first, then the one in the
    // nested object.
    EXPECT_EQ(f.functor.seen[0].first, f.a->GetInstanceID());
    EXPECT_EQ(f.functor.seen[0].second, 0x800u);
    EXPECT_EQ(f.functor.seen[1].first, f.a->GetInstanceID());
}

TEST(ScriptFieldRemap, WithoutWriteBackOnlyVisitsAndKeepsTheOldObjects)
{
    RemapFixture f;
    f.Run(false);
    EXPECT_EQ(Field(f.probe, "single"), f.wrapperA);
    EXPECT_EQ(Field(f.nested, "inner"), f.wrapperA);
    // Visiting alone must not create the empty containers that the write-back run puts here.
    EXPECT_EQ(Field(f.probe, "many"), nullptr);
    EXPECT_EQ(Field(f.probe, "missing"), nullptr);
    EXPECT_EQ(IntField(f.probe, "before"), 1);
    // "before" reaches 1 in both modes, while "after" stays 0 unless values are written back.
    EXPECT_EQ(IntField(f.probe, "after"), 0);
    // Both references are still handed to the functor, whose answers are then not stored.
    EXPECT_EQ(f.functor.seen.size(), 2u);
}
