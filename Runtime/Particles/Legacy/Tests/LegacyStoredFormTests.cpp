// The stored forms of the legacy particle classes: their fields in the stored order, a written file
// that the independent reader (read_serialized_file.py) walks byte for byte, every reader giving
// the same bytes back, and the conversions of old data (version 1 scales, the frame count, the
// damping clamp, the autodestruct state, the old layer mask).
#include "LegacyParticleTestSupport.h"

#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/SerializedFileWriter.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TypeTree.h"
#include "Serialization/Tests/StreamedValueBytes.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace
{
// Walks the sibling chain from the first child until the iterator is null, so the names come in
// tree order and from one level; a node without children gives an empty list.
std::vector<std::string> ChildNames(const TypeTreeIterator& node)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    return names;
}

// The last `n` children (a class's own fields after its base's).
template<class T>
std::vector<std::string> LastNames(T& object, size_t n, int* version = nullptr)
{
    TypeTree tree;
    // The tree is built from the live object's own transfer, so the names checked are the ones
    // that class really stores.
    GenerateTypeTreeOf(object, tree, 0);
    if (version != nullptr)
        *version = tree.Root().GetNode()->m_Version;
    const std::vector<std::string> all = ChildNames(tree.Root());
    // The min keeps the start inside the vector: asking for 100 of 21 names gives all 21, asking
    // for 6 gives the final six.
    return std::vector<std::string>(all.end() - std::min(n, all.size()), all.end());
}

// Old layouts, only the fields a case needs.
struct StoredEmitterV1
{
    // At 2.0 the factor of 40 is easy to see after reading: 2 / 40 = 0.05.
    float emitterVelocityScale = 2.0f;
    static const char* GetTypeString() { return "EllipsoidParticleEmitter"; }
    template<class T>
    void Transfer(T& transfer)
    {
        // The version written here is what marks the data as old; the current emitter stores
        // version 2.
        transfer.SetVersion(1);
        transfer.Transfer(emitterVelocityScale, "emitterVelocityScale");
    }
};

// Carries the same type name as the current renderer but a single integer field, which the current
// class no longer lists among its last six.
struct StoredRendererV1
{
    int frames = 4;
    static const char* GetTypeString() { return "ParticleRenderer"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(frames, "m_AnimatedTextureCount");
    }
};

// Sets no version, because the damping clamp and the autodestruct state are tested on every
// transfer and not just on old data.
struct StoredAnimator
{
    float damping = 1.0f;
    bool autodestruct = false;
    static const char* GetTypeString() { return "ParticleAnimator"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(damping, "damping");
        transfer.Transfer(autodestruct, "autodestruct");
        // The bool takes one byte, so the stream is aligned after it.
        transfer.Align();
    }
};

struct StoredMaskV1
{
    // Bits 0 and 5 are set: 0x21 = 0x01 + 0x20. Bit 5 is the one that triggers the conversion.
    uint32_t bits = 0x21u;
    static const char* GetTypeString() { return "BitField"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(bits, "m_Bits");
    }
};

// Nests the old mask as a member, so version 1 belongs to the BitField node and the collider
// itself sets none.
struct StoredColliderV1Mask
{
    StoredMaskV1 mask;
    static const char* GetTypeString() { return "WorldParticleCollider"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(mask, "m_CollidesWith");
    }
};

// Each test starts from reset particle state and destroys its objects afterwards, so nothing made
// by one test is seen by the next.
class LegacyStoredForm : public ::testing::Test
{
protected:
    void SetUp() override { ResetLegacyParticleState(); }
    void TearDown() override { DestroyLegacyTestObjects(); }
};
}  // namespace

TEST_F(LegacyStoredForm, FieldsComeInTheStoredOrder)
{
    GameObject& go = MakeLegacyObject("Order", {"EllipsoidParticleEmitter", "ParticleAnimator", "WorldParticleCollider", "ParticleRenderer"});
    GameObject& mesh = MakeLegacyObject("MeshOrder", {"MeshParticleEmitter"});
    // The fields both emitters share, from the component's own down to m_OneShot. Each emitter's
    // list below is this one with its own fields appended, so a change to the shared part shows up
    // in both comparisons.
    const std::vector<std::string> emitter = {"m_GameObject", "m_Enabled", "m_Emit", "minSize", "maxSize", "minEnergy", "maxEnergy",
                                              "minEmission", "maxEmission", "worldVelocity", "localVelocity", "rndVelocity",
                                              "emitterVelocityScale", "tangentVelocity", "angularVelocity", "rndAngularVelocity",
                                              "rndRotation", "Simulate in Worldspace?", "m_OneShot"};
    int version = 0;
    std::vector<std::string> ellipsoid = emitter;
    ellipsoid.insert(ellipsoid.end(), {"m_Ellipsoid", "m_MinEmitterRange"});
    // The count of 100 is larger than the list, so the whole layout is compared, including the
    // leading m_GameObject.
    EXPECT_EQ(LastNames(ComponentOf<EllipsoidParticleEmitter>(go), 100, &version), ellipsoid);
    EXPECT_EQ(version, 2);
    std::vector<std::string> meshFields = emitter;
    meshFields.insert(meshFields.end(), {"m_InterpolateTriangles", "m_Systematic", "m_MinNormalVelocity", "m_MaxNormalVelocity", "m_Mesh"});
    EXPECT_EQ(LastNames(ComponentOf<MeshParticleEmitter>(mesh), 100), meshFields);
    EXPECT_EQ(LastNames(ComponentOf<ParticleAnimator>(go), 100),
              (std::vector<std::string>{"m_GameObject", "Does Animate Color?", "colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]",
                                        "colorAnimation[3]", "colorAnimation[4]", "worldRotationAxis", "localRotationAxis", "sizeGrow",
                                        "rndForce", "force", "damping", "stopSimulation", "autodestruct"}));
    EXPECT_EQ(LastNames(ComponentOf<WorldParticleCollider>(go), 100),
              (std::vector<std::string>{"m_GameObject", "m_BounceFactor", "m_CollisionEnergyLoss", "m_CollidesWith", "m_SendCollisionMessage",
                                        "m_MinKillVelocity"}));
    // Asks for six names only, which leaves the fields before them out of the comparison; the
    // sheet counts as one name because its children are not walked here.
    EXPECT_EQ(LastNames(ComponentOf<ParticleRenderer>(go), 6, &version),
              (std::vector<std::string>{"m_CameraVelocityScale", "m_StretchParticles", "m_LengthScale", "m_VelocityScale", "m_MaxParticleSize",
                                        "UV Animation"}));
    EXPECT_EQ(version, 2);

    // The nested types: the colour key's word, the mask's bits, the sheet's three values.
    TypeTree tree;
    GenerateTypeTreeOf(ComponentOf<ParticleAnimator>(go), tree, 0);
    // One key stands for the five, which the list above names as separate fields and not as one
    // array.
    const TypeTreeIterator key = tree.Root().FindChildByPath("colorAnimation[2]");
    EXPECT_STREQ(key.Type(), "ColorRGBA");
    EXPECT_EQ(key.GetNode()->m_Version, 2);
    EXPECT_STREQ(key.FirstChild().Name(), "rgba");
    EXPECT_STREQ(key.FirstChild().Type(), "unsigned int");
    // Tests the lowest bit alone, so other flags on the node do not affect the result.
    EXPECT_EQ(key.FirstChild().GetNode()->m_MetaFlag & 1u, 1u);
    TypeTree colliderTree;
    GenerateTypeTreeOf(ComponentOf<WorldParticleCollider>(go), colliderTree, 0);
    EXPECT_STREQ(colliderTree.Root().FindChildByPath("m_CollidesWith").Type(), "BitField");
    TypeTree rendererTree;
    GenerateTypeTreeOf(ComponentOf<ParticleRenderer>(go), rendererTree, 0);
    const TypeTreeIterator sheet = rendererTree.Root().FindChildByPath("UV Animation");
    EXPECT_STREQ(sheet.Type(), "UVAnimation");
    EXPECT_EQ(ChildNames(sheet), (std::vector<std::string>{"x Tile", "y Tile", "cycles"}));
}

// Goes from live components to a file read by a separate process, then repeats the round trip in
// memory with two different readers. The outside reader does not share this code's transfer
// functions, so it can show a layout mistake that writing and reading with the same code would
// hide.
TEST_F(LegacyStoredForm, AWrittenFilePassesTheIndependentReaderAndEveryReaderGivesTheSameBytes)
{
    GameObject& go = MakeLegacyObject("Stored", {"EllipsoidParticleEmitter", "ParticleAnimator", "WorldParticleCollider", "ParticleRenderer"});
    GameObject& meshObject = MakeLegacyObject("StoredMesh", {"MeshParticleEmitter"});
    EllipsoidParticleEmitter& ellipsoid = ComponentOf<EllipsoidParticleEmitter>(go);
    ellipsoid.SetEllipsoid(Vector3f(1, 2, 3));
    ellipsoid.SetMinEmitterRange(0.25f);
    ellipsoid.SetRndRotation(true);
    ellipsoid.SetOneShot(true);
    ellipsoid.SetTangentVelocity(Vector3f(4, 5, 6));
    MeshParticleEmitter& meshEmitter = ComponentOf<MeshParticleEmitter>(meshObject);
    meshEmitter.SetSystematic(true);
    meshEmitter.SetMaxNormalVelocity(2.5f);
    ParticleAnimator& animator = ComponentOf<ParticleAnimator>(go);
    animator.SetColorKey(3, ColorRGBA32(1, 2, 3, 4));
    animator.SetSizeGrow(-0.5f);
    animator.SetAutodestruct(true);
    WorldParticleCollider& collider = ComponentOf<WorldParticleCollider>(go);
    // This mask and the message flag differ from the constructor's all-ones and false, so a copy
    // that kept its defaults would write different bytes.
    collider.SetCollidesWith(0x00FF00F0u);
    collider.SetSendCollisionMessage(true);
    ParticleRenderer& renderer = ComponentOf<ParticleRenderer>(go);
    renderer.SetRenderMode(3);
    renderer.SetUVAnimationXTile(3);
    renderer.SetUVAnimationCycles(2.5f);

    // Each written as its own class (the writer's Transfer is the static type's).
    SerializedFileWriter writer((SerializedFileWriteOptions()));
    writer.AddObject(1, ellipsoid.GetClassID(), ellipsoid);
    writer.AddObject(2, meshEmitter.GetClassID(), meshEmitter);
    writer.AddObject(3, animator.GetClassID(), animator);
    writer.AddObject(4, collider.GetClassID(), collider);
    writer.AddObject(5, renderer.GetClassID(), renderer);
    // The process id in the name keeps two test runs at the same time from writing over each
    // other's file.
    const std::filesystem::path path =
        std::filesystem::path(testing::TempDir()) / ("qorva_legacy_particles_" + std::to_string(getpid()) + ".assets");
    // Ends the test on failure, since the reader would have nothing to walk.
    ASSERT_TRUE(writer.WriteFile(path.c_str()));
    std::string output;
    // The path is quoted for the shell, so a temporary directory with spaces still works. If the
    // pipe cannot be opened, the output stays empty and the searches for the class lines below
    // fail.
    if (FILE* pipe = popen((std::string(QORVA_PYTHON3) + " " + QORVA_SERIALIZED_FILE_READER + " '" + path.string() + "'").c_str(), "r"))
    {
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
            output.append(chunk, n);
        // Waits for the reader to end and checks its exit status, which is why the file is removed
        // only after this block.
        EXPECT_EQ(0, pclose(pipe));
    }
    std::filesystem::remove(path);
    // The class IDs in the order the objects were added: ellipsoid emitter, mesh emitter,
    // animator, collider, renderer.
    for (int classID : {15, 87, 12, 76, 26})
        EXPECT_NE(output.find("class " + std::to_string(classID) + " script -1"), std::string::npos) << classID << "\n" << output;
    EXPECT_NE(output.find(" ok"), std::string::npos) << output;
    // One " ok" is not enough by itself, so the text must also be free of any mismatch report.
    EXPECT_EQ(output.find("MISMATCH"), std::string::npos) << output;

    // Streamed bytes read into fresh components, and the same through the type-tree reader, write
    // the same bytes again.
    GameObject& copyObject = MakeLegacyObject("Copy", {"EllipsoidParticleEmitter", "ParticleAnimator", "WorldParticleCollider", "ParticleRenderer"});
    GameObject& safeObject = MakeLegacyObject("Safe", {"EllipsoidParticleEmitter", "ParticleAnimator", "WorldParticleCollider", "ParticleRenderer"});
    GameObject& copyMesh = MakeLegacyObject("CopyMesh", {"MeshParticleEmitter"});
    GameObject& safeMesh = MakeLegacyObject("SafeMesh", {"MeshParticleEmitter"});
    // The auto parameters keep each component's concrete type, so the transfer used is that
    // class's and not a base's.
    auto check = [](auto& source, auto& streamed, auto& safe) {
        const dynamic_array<uint8_t> bytes = WriteValueBytes(source);
        // The count read must equal the count written: a smaller one would mean that fields at the
        // end were left unread.
        EXPECT_EQ(ReadValueBytes(streamed, bytes), bytes.size());
        const dynamic_array<uint8_t> again = WriteValueBytes(streamed);
        // The sizes are compared first, because std::equal with three iterators would run past a
        // shorter second buffer.
        EXPECT_TRUE(bytes.size() == again.size() && std::equal(bytes.begin(), bytes.end(), again.begin())) << source.GetClassID();
        ReadThroughTypeTree(source, safe);
        const dynamic_array<uint8_t> third = WriteValueBytes(safe);
        EXPECT_TRUE(bytes.size() == third.size() && std::equal(bytes.begin(), bytes.end(), third.begin())) << source.GetClassID();
    };
    check(ellipsoid, ComponentOf<EllipsoidParticleEmitter>(copyObject), ComponentOf<EllipsoidParticleEmitter>(safeObject));
    check(meshEmitter, ComponentOf<MeshParticleEmitter>(copyMesh), ComponentOf<MeshParticleEmitter>(safeMesh));
    check(animator, ComponentOf<ParticleAnimator>(copyObject), ComponentOf<ParticleAnimator>(safeObject));
    check(collider, ComponentOf<WorldParticleCollider>(copyObject), ComponentOf<WorldParticleCollider>(safeObject));
    check(renderer, ComponentOf<ParticleRenderer>(copyObject), ComponentOf<ParticleRenderer>(safeObject));
    // Equal bytes would also result if a field were missing from the transfer altogether, so some
    // values are checked through their getters as well.
    EXPECT_EQ(ComponentOf<EllipsoidParticleEmitter>(safeObject).GetEllipsoid(), Vector3f(1, 2, 3));
    EXPECT_EQ(ComponentOf<ParticleAnimator>(safeObject).GetColorKey(3), ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(ComponentOf<WorldParticleCollider>(safeObject).GetCollidesWith(), 0x00FF00F0u);
    EXPECT_EQ(ComponentOf<ParticleRenderer>(safeObject).GetUVAnimationXTile(), 3);
    EXPECT_TRUE(ComponentOf<MeshParticleEmitter>(safeMesh).GetSystematic());
}

TEST_F(LegacyStoredForm, OldAndOutOfRangeDataIsConverted)
{
    GameObject& go = MakeLegacyObject("Old", {"EllipsoidParticleEmitter", "ParticleAnimator", "WorldParticleCollider", "ParticleRenderer"});
    // Version 1 scaled the emitter's motion 40 times as strongly.
    StoredEmitterV1 emitter;
    ReadThroughTypeTree(emitter, ComponentOf<EllipsoidParticleEmitter>(go));
    EXPECT_FLOAT_EQ(ComponentOf<EllipsoidParticleEmitter>(go).GetEmitterVelocityScale(), 0.05f);
    // Version 1's frame count is the horizontal tiles.
    StoredRendererV1 renderer;
    ReadThroughTypeTree(renderer, ComponentOf<ParticleRenderer>(go));
    EXPECT_EQ(ComponentOf<ParticleRenderer>(go).GetUVAnimationXTile(), 4);
    // The damping is clamped after every transfer; autodestruct true keeps a non-zero state.
    struct Case
    {
        float damping;
        bool autodestruct;
        int stateBefore;
        float expectDamping;
        int expectState;
    };
    // Traced by row: 1.5 clamps to 1 and true turns state 0 into 1; -0.5 clamps to 0 and true
    // leaves state 2 alone; 0.25 stays and false turns state 2 into 0.
    const Case cases[] = {{1.5f, true, 0, 1.0f, 1}, {-0.5f, true, 2, 0.0f, 2}, {0.25f, false, 2, 0.25f, 0}};
    for (const Case& c : cases)
    {
        ParticleAnimator& animator = ComponentOf<ParticleAnimator>(go);
        // The same animator serves every case, so the state left by the previous one has to be
        // replaced first.
        animator.SetAutodestruct(c.stateBefore != 0);
        // The setter takes a bool, so state 2 is reached by updating with one living particle. The
        // zero time step lets no time pass for it.
        if (c.stateBefore == 2)
        {
            ParticleArray one;
            one.push_back(LegacyParticle{});
            one[0].energy = one[0].startEnergy = 1.0f;
            ParticleEmitterInfo info;
            animator.UpdateAnimator(one, info, 0.0f);
        }
        // Checks the setup first, so that a wrong starting state is not taken for a fault of the
        // conversion.
        ASSERT_EQ(animator.GetAutodestructState(), c.stateBefore);
        StoredAnimator stored;
        stored.damping = c.damping;
        stored.autodestruct = c.autodestruct;
        ReadThroughTypeTree(stored, animator);
        EXPECT_EQ(animator.GetDamping(), c.expectDamping);
        EXPECT_EQ(animator.GetAutodestructState(), c.expectState);
    }
    // A mask stored by version 1 with bit 5 set gets the upper 16 layers too.
    StoredColliderV1Mask collider;
    ReadThroughTypeTree(collider, ComponentOf<WorldParticleCollider>(go));
    // 0x00000021 with the upper 16 bits added is 0xFFFF0021; bits 6 to 15 stay clear.
    EXPECT_EQ(ComponentOf<WorldParticleCollider>(go).GetCollidesWith(), 0xFFFF0021u);
}
