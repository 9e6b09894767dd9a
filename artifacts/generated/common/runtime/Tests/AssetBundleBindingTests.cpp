// The asset-bundle bindings called from C# in the hosted runtime, over bundles written here with the
// engine's serialized-file and archive writers: the container calls with their type filters, the
// requests (resident, queued, read early, finished by the preload manager), unloading, the
// refusals of scene bundles and the manifest's queries.
#include "AssetBundles/AssetBundleManifest.h"
#include "AssetBundles/Tests/AssetBundleTestBundles.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "Foundation/Threads/Thread.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingStrings.h"
#include "Mono/TextAsset.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "GameManagers/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace bundlebindingtests
{
// A static method of AssetBundleChecks with one string argument; its result as lines.
std::vector<std::string> BundleCheck(const char* method, const std::string& argument)
{
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("AssetBundleChecks", "", "BindingTestScripts.dll");
    EXPECT_NE(klass, nullptr);
    // EXPECT_NE records the failure but does not leave the function, so the null class needs its
    // own return before the method lookup.
    if (klass == nullptr)
        return {};
    ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, method, 1));
    EXPECT_TRUE(invocation.method) << method;
    invocation.arguments.AddString(argument.c_str());
    // Exceptions that a check is about are caught in the script and returned as text lines; one
    // that arrives here is a failure of the test itself.
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    EXPECT_EQ(exception, nullptr) << method << " threw";
    std::vector<std::string> lines;
    std::istringstream in(result ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : "");
    // A trailing line break adds no extra entry, while an empty line in the middle is kept: "a", a
    // break, an empty line and "b" give three entries. A null result gives no entries at all.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool RequestsDone()
{
    // The call takes no argument, so the requests live in static state of the script class between
    // StartRequests and FinishRequests.
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("AssetBundleChecks", "", "BindingTestScripts.dll");
    ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, "RequestsDone", 0));
    return invocation.InvokeBool();
}

TextAsset* NewText(const char* name, const char* text)
{
    // The caller owns the new asset and has to destroy it once it has been written to a bundle.
    TextAsset* asset = NewObject<TextAsset>(kMemBaseObject);
    asset->SetName(name);
    asset->SetScriptDirect(text);
    return asset;
}

class AssetBundleBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's folder.
        folder = std::filesystem::path(testing::TempDir()) / ("qorva-bundlebindings-" + std::to_string(getpid()));
        // Files left by an earlier run with the same process id are cleared first; a missing
        // folder is not an error for remove_all.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        loads = std::make_unique<assetbundletests::ScopedBundleLoads>();
        // Three assets in key order alpha, beta, hero; alpha is the main asset.
        TextAsset* alpha = NewText("alpha", "alpha text");
        TextAsset* beta = NewText("beta", "beta text");
        GameObject* hero = NewObject<GameObject>(kMemBaseObject);
        hero->SetName("Hero");
        Transform* transform = NewObject<Transform>(kMemBaseObject);
        // The transform is attached before writing, so that the prefab and its component go into
        // the bundle as a connected pair. It is listed below with an empty path, which is why the
        // tests see three asset names for four objects.
        GameObject::AddComponentInternal(*hero, transform);
        const std::vector<assetbundletests::TestBundleAsset> assets = {
            assetbundletests::MakeTestBundleAsset(*alpha, 2, "assets/alpha.txt"),
            assetbundletests::MakeTestBundleAsset(*beta, 3, "assets/beta.txt"),
            assetbundletests::MakeTestBundleAsset(*hero, 4, "assets/hero.prefab"),
            assetbundletests::MakeTestBundleAsset(*transform, 5, "")};
        // A failed ASSERT in SetUp makes the framework skip the test body, so no test runs against
        // a missing bundle. TearDown still runs and removes the folder.
        ASSERT_TRUE(assetbundletests::WriteTestAssetBundleWithAssets(Path("assets.bundle"), "assets", assets, true));
        // The same assets under another bundle name (other files), loaded asynchronously.
        ASSERT_TRUE(assetbundletests::WriteTestAssetBundleWithAssets(Path("assets.bundle.second"), "second", assets, true));
        // The originals go only after both bundles have been written from them. From here on,
        // whatever a test reads under these names must have come from a file and not from an
        // object still in memory.
        DestroySingleObject(alpha);
        DestroySingleObject(beta);
        DestroyObjectHighLevel(hero);
    }
    void TearDown() override
    {
        // The bundle loads are let go before the folder, so that nothing they hold outlives the
        // files it came from.
        loads.reset();
        std::filesystem::remove_all(folder);
    }
    std::string Path(const char* name) const { return (folder / name).string(); }

    std::filesystem::path folder;
    std::unique_ptr<assetbundletests::ScopedBundleLoads> loads;
};
}  // namespace bundlebindingtests
using namespace bundlebindingtests;

TEST_F(AssetBundleBindings, ContainerCallsFilterByTypeAndKeyOrder)
{
    // The expected order follows the container keys, not the object names: by name, the capital H
    // of Hero would sort ahead of alpha and beta in a plain byte comparison.
    const std::vector<std::string> lines = BundleCheck("Calls", Path("assets.bundle"));
    const std::vector<std::string> expected = {
        "load True False",
        "contains True True False",   // the full key, the file name without extension in small letters, nothing
        "asset alpha text null null null",  // a GameObject filter and a null type pass nothing
        "same True",
        "all 3 alpha,beta,Hero",
        "texts 2 alpha,beta",
        "sub 1 Hero 0 ",
        "names assets/alpha.txt,assets/beta.txt,assets/hero.prefab scenes 0",
        "main alpha",
        "old True True True",
        "resident True True 1",
        "none True null 0",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(AssetBundleBindings, RequestsLoadOnThePreloadThreadOrOnTheSpotWhenReadEarly)
{
    const std::vector<std::string> started = BundleCheck("StartRequests", Path("assets.bundle"));
    // No preload update has run in this test yet, so the queued requests still report False.
    // Reading one early must deliver its text at once, without the loop below.
    EXPECT_EQ(started, (std::vector<std::string>{"queued False False False", "early beta text"}));
    // The loop is bounded so that a stuck request ends in a failure, not a hang: 20000 rounds of
    // at least a millisecond give it some 20 seconds.
    for (int i = 0; i < 20000 && !RequestsDone(); ++i)
    {
        // No game loop runs in this test, so the preload manager has to be driven by hand for
        // finished loads to be handed over.
        GetPreloadManager().UpdatePreloading();
        // The short sleep gives the loading thread time to work instead of spinning against it.
        Thread::Sleep(0.001);
    }
    // Checked again because the loop also ends when its rounds run out. ASSERT stops the test
    // here, before FinishRequests reads results that are not there.
    ASSERT_TRUE(RequestsDone());
    const std::vector<std::string> finished = BundleCheck("FinishRequests", "");
    EXPECT_EQ(finished, (std::vector<std::string>{"done beta True alpha 1", "allassets 3 alpha,beta,Hero",
                                                   "created True assets/alpha.txt,assets/beta.txt,assets/hero.prefab"}));
}

TEST_F(AssetBundleBindings, UnloadingKeepsOrDestroysObjectsAndEmptyRequestsRaiseGetRef)
{
    const std::vector<std::string> lines = BundleCheck("Unloads", Path("assets.bundle"));
    // The first row shows that alpha's text can still be read after its bundle is gone, and the
    // second that using the unloaded bundle again raises. The last row expects the GetRef message
    // from three requests that have nothing behind them.
    const std::vector<std::string> expected = {
        "kept True alpha text True",  // the wrapper of the unloaded bundle compares equal to null
        "again NullReferenceException:",
        "fresh True",
        "destroyed True True",
        "memory True True",
        "getref NullReferenceException:GetRef NullReferenceException:GetRef NullReferenceException:GetRef",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(AssetBundleBindings, SceneBundlesRefuseAssetCallsAndManifestsAnswerQueries)
{
    // A text asset is enough to stand in for the scene: the tests read only its path, and its
    // content is never loaded.
    TextAsset* level = NewText("level", "");
    ASSERT_TRUE(assetbundletests::WriteTestAssetBundleWithAssets(
        Path("scenes.bundle"), "scenes", {assetbundletests::MakeTestBundleAsset(*level, 2, "assets/level.qorvascene")}, false, true));
    DestroySingleObject(level);
    // Four different asset calls must be refused with exactly the same exception and message,
    // while the scene path can still be queried.
    const std::string refusal = "InvalidOperationException:This method cannot be used on a streamed scene AssetBundle.";
    EXPECT_EQ(BundleCheck("Scenes", Path("scenes.bundle")),
              (std::vector<std::string>{"scene True assets/level.qorvascene 0", "refused " + refusal, "refused " + refusal,
                                        "refused " + refusal, "refused " + refusal}));

    AssetBundleManifest* manifest = NewObject<AssetBundleManifest>(kMemBaseObject);
    manifest->SetName("AssetBundleManifest");
    manifest->m_AssetBundleNames = {};
    // Bundles are identified by index throughout the manifest, and this table alone gives the
    // names: 0 is hero, 1 materials, 2 textures. The variant, dependency and info entries below
    // all refer to these numbers.
    for (auto [index, name] : {std::pair{0, "hero"}, std::pair{1, "materials"}, std::pair{2, "textures"}})
        manifest->m_AssetBundleNames.push_back({index, name});
    manifest->m_AssetBundlesWithVariant.push_back(1);
    AssetBundleInfo hero;
    // Each 64-bit half is written with its lowest byte first, so 0x0706050403020100 prints as
    // 0001020304050607 and the whole hash reads as the ascending run expected below.
    hero.AssetBundleHash = Hash128(0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull);
    hero.AssetBundleDependencies.push_back(1);
    AssetBundleInfo materials;
    // This makes a chain, hero to materials to textures. It separates the two queries: the direct
    // dependencies of hero are materials alone, while the full set also includes textures.
    materials.AssetBundleDependencies.push_back(2);
    manifest->m_AssetBundleInfos.push_back({0, hero});
    manifest->m_AssetBundleInfos.push_back({1, materials});
    ASSERT_TRUE(assetbundletests::WriteTestAssetBundleWithAssets(
        Path("manifest.bundle"), "manifest", {assetbundletests::MakeTestBundleAsset(*manifest, 2, "assetbundlemanifest")}));
    // The manifest object is destroyed before the script asks its questions, so the answers have
    // to come from the bundle file.
    DestroySingleObject(manifest);
    EXPECT_EQ(BundleCheck("Manifest", Path("manifest.bundle")),
              (std::vector<std::string>{"bundles hero,materials,textures", "variants materials", "direct materials",
                                        "alldeps materials,textures", "hash 000102030405060708090a0b0c0d0e0f 00000000000000000000000000000000"}));
}
