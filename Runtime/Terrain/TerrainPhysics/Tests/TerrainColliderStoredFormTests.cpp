// The terrain collider's stored form: data written under the tree-collider switch's older name
// ("m_CreateTreeColliders") is read into the new one.
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TypeTree.h"
#include "Terrain/TerrainPhysics/Tests/TerrainPhysicsTestSupport.h"

#include <gtest/gtest.h>


namespace
{
// The stored form of older data: the switch under "m_CreateTreeColliders".
struct OldTerrainColliderLayout
{
    DECLARE_SERIALIZE(TerrainCollider)
    PPtr<GameObject> gameObject;
    PPtr<PhysicMaterial> material;
    bool enabled = true;
    PPtr<TerrainData> data;
    bool createTreeColliders = false;
};
// The order of these calls fixes the byte layout. The type tree and the written bytes both come
// from this one function, so they agree with each other.
template<class TransferFunction>
void OldTerrainColliderLayout::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    transfer.Transfer(gameObject, "m_GameObject");
    transfer.Transfer(material, "m_Material");
    transfer.Transfer(enabled, "m_Enabled");
    // Pads after the one-byte flag so that the next reference starts on an aligned position.
    transfer.Align();
    transfer.Transfer(data, "m_TerrainData");
    transfer.Transfer(createTreeColliders, "m_CreateTreeColliders");
}

TEST(TerrainColliderStoredForm, TheOlderSwitchNameIsReadIntoTheNewOne)
{
    // Both values are tried, so a reader that always produced the same constant would fail one of
    // the passes.
    for (bool stored : {false, true})
    {
        OldTerrainColliderLayout layout;
        layout.createTreeColliders = stored;
        TypeTree tree;
        // This tree describes the old layout, including the old switch name. The safe reader gets
        // it along with the bytes and so can look fields up by their stored names.
        GenerateTypeTreeOf(layout, tree, 0);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writerProvider(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&writerProvider);
        writer.TransferRoot(layout);
        // The writer is cached, so it has to be finished before bytes and its size are used below.
        ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());

        TerrainCollider* collider = NewObject<TerrainCollider>();
        collider->Reset();
        // Starts from the opposite value: with stored true the switch begins false, and only a
        // successful read can turn it true. An ignored old name would leave it false and fail the
        // check.
        collider->SetEnableTreeColliders(!stored);
        MemoryStreamReader provider(bytes);
        SafeBinaryRead safe;
        safe.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
        collider->VirtualRedirectTransfer(safe);
        safe.GetCachedReader().EndRead();
        EXPECT_EQ(collider->GetEnableTreeColliders(), stored);
        DestroySingleObject(collider);
    }
}
}  // namespace
