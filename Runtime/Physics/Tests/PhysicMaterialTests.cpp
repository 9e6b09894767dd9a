// Physic materials: the script combine numbering, the setters' errors and clamps, the kit's default
// material, instanced copies, the old field name, and a full rebound through the kit.
#include "Foundation/Memory/MemoryManager.h"
#include "GameManagers/GameObjectUtility.h"
#include "Physics/PhysicMaterial.h"
#include "Physics/SphereCollider.h"
#include "Physics/Rigidbody.h"
#include "Physics/Tests/PhysicsTestSupport.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"

#include <algorithm>

namespace
{
// Destroys its material when the scope ends, including when a failed ASSERT returns early. The raw
// pointer stays accessible for calls that need the material itself, and whatever still refers to
// it should let go before the guard does.
struct MaterialGuard
{
    explicit MaterialGuard(PhysicMaterial* m) : material(m) {}
    ~MaterialGuard() { DestroySingleObject(material); }
    PhysicMaterial* operator->() const { return material; }
    PhysicMaterial* material;
};

TEST(PhysicMaterial, ANewMaterialHasTheResetValuesAndItsKitMaterialMirrorsThem)
{
    MaterialGuard m(PhysicMaterial::CreateFromScript("Rubber"));
    EXPECT_STREQ(m->GetName(), "Rubber");
    EXPECT_FLOAT_EQ(m->GetDynamicFriction(), 0.6f);
    EXPECT_FLOAT_EQ(m->GetStaticFriction(), 0.6f);
    EXPECT_EQ(m->GetBounciness(), 0.0f);
    EXPECT_EQ(m->GetFrictionCombine(), 0);
    EXPECT_EQ(m->GetBounceCombine(), 0);
    PxMaterial* kit = m->GetKitMaterial();
    ASSERT_NE(kit, nullptr) << "made from script: awoken at once";
    EXPECT_FLOAT_EQ(kit->getDynamicFriction(), 0.6f);
    EXPECT_FLOAT_EQ(kit->getStaticFriction(), 0.6f);
    EXPECT_EQ(kit->getRestitution(), 0.0f);
}

TEST(PhysicMaterial, ScriptCombineValuesAreStoredInTheKitNumberingAndReadBack)
{
    struct Case { int script, stored, readBack; };
    // The conversion swaps 1 and 2, leaves 0 and 3 alone and turns anything else into 0, so
    // applying it twice gives back a valid script value. In the kit's numbering 1 is minimum and 2
    // is multiply. The invalid 7 comes right after 3, which shows that it resets the mode instead
    // of leaving the previous one.
    const Case cases[] = {{0, 0, 0}, {1, 2, 1}, {2, 1, 2}, {3, 3, 3}, {7, 0, 0}, {-1, 0, 0}};
    MaterialGuard m(PhysicMaterial::CreateFromScript("Combine"));
    for (const Case& c : cases)
    {
        m->SetFrictionCombine(c.script);
        m->SetBounceCombine(c.script);
        EXPECT_EQ(m->GetStoredFrictionCombine(), c.stored) << c.script;
        EXPECT_EQ(m->GetStoredBounceCombine(), c.stored) << c.script;
        EXPECT_EQ(m->GetFrictionCombine(), c.readBack) << c.script;
        EXPECT_EQ(m->GetBounceCombine(), c.readBack) << c.script;
        EXPECT_EQ((int)m->GetKitMaterial()->getFrictionCombineMode(), c.stored) << c.script;
        EXPECT_EQ((int)m->GetKitMaterial()->getRestitutionCombineMode(), c.stored) << c.script;
    }
}

TEST(PhysicMaterial, OutOfRangeValuesAreLoggedAndCorrected)
{
    MaterialGuard m(PhysicMaterial::CreateFromScript("Ice"));
    LogLines log;
    m->SetDynamicFriction(-1.0f);
    // The message carries the rejected value, while the getter and the kit material both show the
    // corrected one.
    EXPECT_EQ(log.Count("Physics material Ice cannot have dynamicFriction = -1.000000"), 1);
    EXPECT_EQ(m->GetDynamicFriction(), 0.0f);
    EXPECT_EQ(m->GetKitMaterial()->getDynamicFriction(), 0.0f);
    m->SetStaticFriction(-0.5f);
    EXPECT_EQ(log.Count("Physics material Ice cannot have staticFriction = -0.500000"), 1);
    EXPECT_EQ(m->GetStaticFriction(), 0.0f);
    m->SetStaticFriction(1e6f);
    EXPECT_EQ(m->GetStaticFriction(), 1e6f) << "no upper bound";
    m->SetBounciness(1.5f);
    EXPECT_EQ(log.Count("Physics material Ice cannot have bounciness = 1.500000"), 1);
    EXPECT_EQ(m->GetBounciness(), 1.0f);
    EXPECT_EQ(m->GetKitMaterial()->getRestitution(), 1.0f);
    m->SetBounciness(-0.2f);
    EXPECT_EQ(log.Count("cannot have bounciness = -0.200000"), 1);
    EXPECT_EQ(m->GetBounciness(), 0.0f);
    // The running total covers the four bad values: -1, -0.5, 1.5 and -0.2. The static friction of
    // 1e6 adds nothing to it.
    EXPECT_EQ(log.Count("Physics material"), 4) << "values in range log nothing";
}

TEST(PhysicMaterial, TheDefaultMaterialCopiesBouncinessAndCombinesToTheKitsFirstAtOnceAndFrictionOnAwake)
{
    PhysicsManager& manager = GetPhysicsManager();
    // The kit has one material of its own, and the manager's default material is copied onto it.
    // The test watches this object to see which calls trigger the copy.
    PxMaterial* first = GetKitDefaultMaterial();
    ASSERT_NE(first, nullptr);
    MaterialGuard m(PhysicMaterial::CreateFromScript("Default Surface"));
    m->SetDynamicFriction(0.25f);
    manager.SetDefaultMaterial(m.material);
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.25f) << "resolving copies every property";

    // These setters change the material without copying it to the kit's first one, which therefore
    // still shows 0.25. The bounciness setter below does copy, and brings the waiting friction
    // along with it.
    m->SetDynamicFriction(0.75f);
    m->SetStaticFriction(0.8f);
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.25f) << "friction setters leave the kit's first material";
    m->SetBounciness(0.5f);
    EXPECT_FLOAT_EQ(first->getRestitution(), 0.5f);
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.75f) << "the copy takes every property";
    m->SetFrictionCombine(3);
    EXPECT_EQ(first->getFrictionCombineMode(), PxCombineMode::eMAX);
    m->SetDynamicFriction(0.1f);
    m->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.1f) << "the next awake copies";

    // A material that is not the default never touches the kit's first material.
    MaterialGuard other(PhysicMaterial::CreateFromScript("Other"));
    other->SetBounciness(0.9f);
    EXPECT_FLOAT_EQ(first->getRestitution(), 0.5f);

    // The default is cleared while m still exists, so the manager is not left referring to a
    // destroyed material.
    manager.SetDefaultMaterial(PPtr<PhysicMaterial>());
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.6f) << "without a default: a new material's values";
    EXPECT_EQ(first->getRestitution(), 0.0f);
    // The combine mode was set to maximum above on an object this test does not own, so it is put
    // back to average for whoever uses it next.
    first->setFrictionCombineMode(PxCombineMode::eAVERAGE);
}

TEST_F(PhysicsTest, InstancedMaterialsAreMadeOncePerColliderAndDefaultInstanceTakesResetValues)
{
    Collider& a = Get<SphereCollider>(Make("A", "SphereCollider"));
    Collider& b = Get<SphereCollider>(Make("B", "SphereCollider", nullptr, Vector3f(5, 0, 0)));
    MaterialGuard shared(PhysicMaterial::CreateFromScript("Ice"));
    shared->SetDynamicFriction(0.05f);
    shared->SetBounceCombine(3);

    // The collider is the key: a material already owned by the given collider is returned as it
    // is, and any other is copied with " (Instance)" added to its name. Asking for b with a's copy
    // therefore makes a copy of a copy, with the suffix twice.
    PhysicMaterial* copy = PhysicMaterial::GetInstantiatedMaterial(shared.material, &a);
    ASSERT_NE(copy, shared.material);
    EXPECT_STREQ(copy->GetName(), "Ice (Instance)");
    EXPECT_FLOAT_EQ(copy->GetDynamicFriction(), 0.05f);
    EXPECT_EQ(copy->GetBounceCombine(), 3);
    EXPECT_EQ(copy->GetOwnerInstanceID(), a.GetInstanceID());
    ASSERT_NE(copy->GetKitMaterial(), nullptr);
    EXPECT_EQ(PhysicMaterial::GetInstantiatedMaterial(copy, &a), copy) << "the second call returns the copy";
    PhysicMaterial* forB = PhysicMaterial::GetInstantiatedMaterial(copy, &b);
    EXPECT_NE(forB, copy) << "another collider gets its own";
    EXPECT_STREQ(forB->GetName(), "Ice (Instance) (Instance)");

    // Without a material: "Default (Instance)" with the reset values, not the manager default's.
    MaterialGuard def(PhysicMaterial::CreateFromScript("Slippery"));
    // The manager's default gets a friction far from 0.6, so the checks below can tell its values
    // from the reset values.
    def->SetDynamicFriction(0.01f);
    GetPhysicsManager().SetDefaultMaterial(def.material);
    PhysicMaterial* fresh = PhysicMaterial::GetInstantiatedMaterial(nullptr, &a);
    EXPECT_STREQ(fresh->GetName(), "Default (Instance)");
    EXPECT_FLOAT_EQ(fresh->GetDynamicFriction(), 0.6f);
    EXPECT_EQ(fresh->GetBounciness(), 0.0f);
    GetPhysicsManager().SetDefaultMaterial(PPtr<PhysicMaterial>());

    // A collider given the copy hands the copy's kit material to its shape.
    a.SetMaterial(copy);
    // The kit writes at most one pointer into this variable and returns how many it wrote.
    PxMaterial* onShape = nullptr;
    ASSERT_EQ(a.GetShape()->getMaterials(&onShape, 1), 1);
    EXPECT_EQ(onShape, copy->GetKitMaterial());
    // The collider lets go of the copy before the copy is destroyed. No guard holds the three
    // instances, so the loop below destroys them.
    a.SetMaterial(PPtr<PhysicMaterial>());
    for (PhysicMaterial* m : {copy, forB, fresh})
        DestroySingleObject(m);
}

// The material's stored form before the field was renamed.
struct OldMaterialLayout
{
    DECLARE_SERIALIZE(PhysicMaterial)
    ConstantString name;
    // All three numbers differ from each other and from the reset values 0.6, 0.6 and 0, so a
    // field that was skipped or swapped on loading would show.
    float dynamicFriction = 0.3f, staticFriction = 0.4f, bouncyness = 0.7f;
    int frictionCombine = 1, bounceCombine = 3;
};
// The strings are the field names that end up in the stored data, and the order of the calls is
// the order of the bytes. "bouncyness" is the name the loader has to recognise as the bounciness.
template<class TransferFunction>
void OldMaterialLayout::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "m_Name");
    transfer.Transfer(dynamicFriction, "dynamicFriction");
    transfer.Transfer(staticFriction, "staticFriction");
    transfer.Transfer(bouncyness, "bouncyness");
    transfer.Transfer(frictionCombine, "frictionCombine");
    transfer.Transfer(bounceCombine, "bounceCombine");
}

TEST(PhysicMaterial, DataUnderTheOldBouncinessNameLoadsIntoTheBounciness)
{
    OldMaterialLayout layout;
    layout.name.Assign("Old", kMemTempAlloc);
    TypeTree tree;
    // The type tree records the names and layout of the old form. The reader below is given this
    // tree along with the bytes, which lets it find fields by name instead of by position.
    GenerateTypeTreeOf(layout, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter writerProvider(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&writerProvider);
    writer.TransferRoot(layout);
    ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());

    MaterialGuard m(NewObject<PhysicMaterial>());
    // Reset gives every field a known starting value, so a bounciness of 0.7 afterwards can only
    // have come from the loaded data.
    m->Reset();
    MemoryStreamReader provider(bytes);
    SafeBinaryRead safe;
    safe.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
    m->VirtualRedirectTransfer(safe);
    safe.GetCachedReader().EndRead();
    EXPECT_STREQ(m->GetName(), "Old");
    EXPECT_FLOAT_EQ(m->GetBounciness(), 0.7f);
    EXPECT_FLOAT_EQ(m->GetDynamicFriction(), 0.3f);
    EXPECT_FLOAT_EQ(m->GetStaticFriction(), 0.4f);
    EXPECT_EQ(m->GetStoredFrictionCombine(), 1) << "stored numbers are kept as they are";
    // The stored 1 reads back as script value 2, because loading keeps the kit's number and only
    // the getter converts it.
    EXPECT_EQ(m->GetFrictionCombine(), 2);
}

// A sphere of bounciness 1 (combine maximum) on a ground of the kit's default material rebounds
// above 90 % of its drop; with the average of 1 and the default's 0 it rebounds e^2 = 1/4.
// The height of the centre at the first apex after the first bounce, as a fraction of the drop
// (both measured from the resting height 0.5 of a unit sphere's centre).
float ReboundFraction(GameObject& ball, float drop)
{
    // The ball is sampled after each simulated step. The first sample higher than the one before
    // marks the bounce, and the first lower one after that ends the search at the apex. With a
    // start at 4 and an apex at 1.375 the result is 0.875 / 3.5 = 0.25. A ball that does not rise
    // within 400 steps gives 0.
    Transform& t = *ball.QueryComponentTransform();
    float previous = t.GetPosition().y, apex = 0.0f;
    bool rising = false;
    for (int i = 0; i < 400; ++i)
    {
        gPlayerLoopCallbacks.physicsSimulate();
        const float y = t.GetPosition().y;
        if (!rising && y > previous)
            rising = true;
        if (rising && y < previous)
            break;
        if (rising)
            apex = std::max(apex, y);
        // Updated after both comparisons, which need the height from the step before.
        previous = y;
    }
    return rising ? (apex - 0.5f) / (drop - 0.5f) : 0.0f;
}
}  // namespace

TEST_F(PhysicsTest, BouncinessOneWithTheMaximumCombineReboundsAboveNinetyPercent)
{
    // The box is one unit high and centred at -0.5, so its top is at 0 and a ball of radius 0.5
    // rests with its centre at 0.5, the height ReboundFraction measures from.
    GameObject& ground = Make("Ground", "BoxCollider", nullptr, Vector3f(0, -0.5f, 0));
    ground.QueryComponentTransform()->SetLocalScale(Vector3f(20, 1, 20));
    MaterialGuard bouncy(PhysicMaterial::CreateFromScript("Bouncy"));
    bouncy->SetBounciness(1.0f);
    // The maximum of 1 and the ground's 0 is 1, so almost the whole drop should come back. The
    // upper limit of 1.02 leaves a little room for the error of stepping in time.
    bouncy->SetBounceCombine(3);
    GameObject& ball = Make("Ball", "Rigidbody", "SphereCollider", Vector3f(0, 4, 0));
    Get<SphereCollider>(ball).SetMaterial(bouncy.material);
    const float maximum = ReboundFraction(ball, 4.0f);
    EXPECT_GT(maximum, 0.9f);
    EXPECT_LE(maximum, 1.02f) << "no energy is gained";

    bouncy->SetBounceCombine(0);
    // The first ball is still in the scene, so the second starts 10 units away from it, at the
    // same height so that the two fractions can be compared.
    GameObject& second = Make("Second", "Rigidbody", "SphereCollider", Vector3f(10, 4, 0));
    Get<SphereCollider>(second).SetMaterial(bouncy.material);
    const float average = ReboundFraction(second, 4.0f);
    EXPECT_NEAR(average, 0.25f, 0.03f) << "restitution (1 + 0) / 2 rebounds e^2 = a quarter of the drop";
}

namespace
{
// Stored bytes with combine numbers the kit has no mode for (a fuzzer found 575): the kit material
// averages rather than taking a value outside its modes.
TEST(PhysicMaterial, StoredCombinesOutsideTheKitsModesAverage)
{
    // The kit's modes are 0 to 3, so these three lie well above, below and just past that range.
    for (int stored : {575, -3, 4})
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        const char name[4] = {'B', 'u', 'm', 'p'};
        const int32_t length = 4;
        const float values[3] = {0.25f, 0.75f, 0.5f};
        // Only the friction number is out of range. The valid 3 beside it has to survive, which
        // shows that each number is judged on its own.
        const int32_t combines[2] = {stored, 3};
        // Appends the raw bytes with no names or padding. The four-character name keeps the fields
        // after it on 4-byte boundaries.
        const auto put = [&](const void* data, size_t size) {
            const uint8_t* b = static_cast<const uint8_t*>(data);
            bytes.insert(bytes.end(), b, b + size);
        };
        put(&length, 4);
        put(name, 4);
        put(values, sizeof(values));
        put(combines, sizeof(combines));
        PhysicMaterial* material = NewObject<PhysicMaterial>();
        material->Reset();
        {
            MemoryStreamReader provider(bytes);
            // This reader gets no type tree and takes the fields by position, so the order of the
            // put calls above has to match the material's own transfer order.
            StreamedBinaryRead<false> reader;
            reader.Init(0).BeginRead(&provider, 0, bytes.size());
            material->VirtualRedirectTransfer(reader);
            reader.GetCachedReader().EndRead();
        }
        // Awaking after the load hands the loaded values to the kit material, and this is where
        // the unusable number has to become average.
        material->AwakeFromLoad(kDidLoadFromDisk);
        ASSERT_NE(material->GetKitMaterial(), nullptr);
        EXPECT_EQ(material->GetKitMaterial()->getFrictionCombineMode(), PxCombineMode::eAVERAGE) << stored;
        EXPECT_EQ(material->GetKitMaterial()->getRestitutionCombineMode(), PxCombineMode::eMAX);
        DestroySingleObject(material);
    }
}
}  // namespace
