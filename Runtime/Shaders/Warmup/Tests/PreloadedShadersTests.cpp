// The graphics settings' preloaded shader variant collections warm up through the collections'
// warm-up: each listed collection once, null ids and objects of other classes skipped, nothing
// while no warm-up is connected.
#include "../../Services/Tests/ServicesTestSupport.h"
#include "Rendering/GraphicsSettings.h"
#include "Shaders/Warmup/ShaderVariantCollection.h"
#include "Shaders/Tests/StreamTestSupport.h"

TEST(PreloadedShaders, EachListedCollectionWarmsUpOnceAndOtherEntriesAreSkipped)
{
    ScopedServicesRecordingDevice scope;
    StreamScopedObject<Shader> shader(NewObject<Shader>());
    StreamScopedObject<ShaderVariantCollection> first(NewObject<ShaderVariantCollection>());
    StreamScopedObject<ShaderVariantCollection> second(NewObject<ShaderVariantCollection>());
    first->AddVariant(shader.object, 0, ShaderKeywordSet());
    second->AddVariant(shader.object, 4, ShaderKeywordSet());
    StreamScopedObject<GraphicsSettings> settings(NewObject<GraphicsSettings>());
    for (int id : {0, shader.object->GetInstanceID(), first->GetInstanceID(), first->GetInstanceID(), second->GetInstanceID()})
        settings->GetPreloadedShaders().push_back(PPtr<ShaderVariantCollection>::FromInstanceID(id));

    // Without the warm-up connected, nothing is drawn and the collections stay cold.
    SetShaderVariantCollectionWarmUpFunction(nullptr);
    settings->WarmUpPreloadedShaders();
    EXPECT_FALSE(first->IsWarmedUp());
    EXPECT_TRUE(scope.device.CallsOf(kGfxOp_BeginFrame).empty());

    SetShaderVariantCollectionWarmUpFunction(WarmUpShaderVariantCollection);
    settings->WarmUpPreloadedShaders();
    EXPECT_TRUE(first->IsWarmedUp());
    EXPECT_TRUE(second->IsWarmedUp());
    // One frame per collection: the second listing of the first one draws nothing more.
    EXPECT_EQ(2u, scope.device.CallsOf(kGfxOp_BeginFrame).size());
    settings->WarmUpPreloadedShaders();
    EXPECT_EQ(2u, scope.device.CallsOf(kGfxOp_BeginFrame).size());
    SetShaderVariantCollectionWarmUpFunction(nullptr);
}
