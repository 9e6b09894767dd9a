// DemoGame: writes the serialized files of the project's demo game into a data folder.
//
//   DemoGame <Demo_Data folder> [switches]   (a row of the table of test games, DemoGameList.cpp)
//   DemoGame --empty-game <data folder> <company name> <product name>
//   DemoGame --scene-description <file>
//   DemoGame <Demo_Data folder> --game <name>   (a test game of "DemoGame --list", DemoGameList.cpp)
//   DemoGame --list [--markdown] | --help
//
// The files are made of live engine objects streamed by the engine's own writer: the global
// managers ("globalgamemanagers", each manager at local id slot + 1), the script assets
// with the sprites' shader and default material, and its PreloadData ("globalgamemanagers.assets"), the scene "level0" (a small hierarchy of game
// objects, one with the demo's script component, the root with a settings script whose serialized
// fields the scene gives values) with its shared-assets file
// ("sharedassets0.assets", with the scene's texture), the project resource that scripts load by path ("resources.assets",
// listed by the ResourceManager), the player's built-in resources ("Resources/qorva default
// resources", with the splash screen's logo and the development build's watermark) and the
// application's names ("app.info"). "--broken-hierarchy" adds transforms with broken stored links
// to the scene, for the tests of how the player repairs them; "--broken-objects" adds cameras and
// renderers whose game object or transform does not resolve (DemoBrokenObjects.h). "--legacy-gl" lists the legacy
// desktop GL device first in the build settings; every shader carries "opengl " GLSL for it. The
// demo is a release build without the start-up splash screen; "--splash-screen" turns the splash
// on (the dark style) and "--development-build" makes it a development build, which draws the
// watermark. "--text-game" writes the text test game: the same managers with a scene of a GUIText
// and a TextMesh in the built-in font under an orthographic camera of one pixel per unit.
//
// The scene draws: its main camera looks down at a cube that a script spins, a sphere and the
// ground, each a mesh renderer with a material of the lit shader "Standard" (a GLSL text for the GL
// core device) sampling the checker texture, and a strip that a skinned mesh renderer draws bent
// by two bones, the upper of which a script bends a little more every frame. "--scene-description" writes that drawn scene
// as plain data (meshes, texture mips, GLSL, camera, light, objects) for the picture tests' plain
// GL program.
//
// This file is the tool's entry; the demo's own files are written by DemoManagers.cpp (the managers,
// their assets and the project files), DemoScene.cpp (level0 and its shared assets) with
// DemoSceneData.cpp (the drawn scene as plain data) and DemoShaderTexts.cpp (the shaders' texts),
// the test games' scenes by their own files (DemoGameList.cpp names them).

#include "DemoGameFiles.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
// The switches of every row of the table of test games (DemoGameList.cpp) are the alternatives.
void PrintUsage(std::FILE* out = stderr)
{
    std::fprintf(out,
                 "usage: DemoGame <Demo_Data folder> [%s]\n"
                 "       DemoGame <Demo_Data folder> --game <name>   (a test game of \"DemoGame --list\")\n"
                 "       DemoGame --list [--markdown] | --help\n"
                 "       DemoGame --empty-game <data folder> <company name> <product name>\n"
                 "       DemoGame --scene-description <file>\n",
                 demogames::UsageAlternatives().c_str());
}
}  // namespace

int main(int argc, char** argv)
{
    using namespace demogame;
    const bool emptyGame = argc == 5 && std::strcmp(argv[1], "--empty-game") == 0;
    // The drawn scene's description (for a plain GL program that draws it without the engine),
    // written beside the game: the game's files go to a scratch folder next to it.
    const bool describeScene = argc == 3 && std::strcmp(argv[1], "--scene-description") == 0;
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        PrintUsage(stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0)
    {
        demogames::PrintTestGames(stdout);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--list") == 0 && std::strcmp(argv[2], "--markdown") == 0)
    {
        demogames::PrintTestGameTable(stdout);
        return 0;
    }
    // An option where the data folder belongs would otherwise become a folder of that name.
    if (argc < 2 || (argv[1][0] == '-' && !emptyGame && !describeScene))
    {
        if (argc >= 2)
            std::fprintf(stderr, "DemoGame: unknown option '%s'\n", argv[1]);
        PrintUsage();
        return 2;
    }
    // The row of the table of test games the words after the data folder name: "--game <name>" or its switches.
    const demogames::TestGame* game = nullptr;
    char** given = nullptr;
    if (argc == 4 && std::strcmp(argv[2], "--game") == 0)
    {
        game = demogames::FindTestGame(argv[3]);
        if (game == nullptr)
        {
            std::fprintf(stderr, "DemoGame: no test game '%s' (DemoGame --list names them)\n", argv[3]);
            return 2;
        }
    }
    else if (!emptyGame && !describeScene)
        game = demogames::MatchSwitches(argc - 2, argv + 2, &given);
    demogames::DemoChoice choice;
    if (!emptyGame && !describeScene && (game == nullptr || (game->choose != nullptr && !game->choose(choice, given))))
    {
        PrintUsage();
        return 2;
    }
    gAudioDisabled = choice.audioDisabled;
    const std::string folder = emptyGame ? argv[2] : describeScene ? std::string(argv[2]) + ".game" : argv[1];
    // The tool's objects live until it exits.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    Object::StaticInitialize();
    // Property names, keywords and tags: the stored materials carry their texts.
    InitializeFastPropertyNames();
    InitializeTinctorModule();
    RegisterAllClasses();
    RegisterGameManagersClasses();
    RegisterMonoClasses();
    RegisterInputClasses();
    RegisterNetworkingClasses();
    RegisterRenderingClasses();
    RegisterTinctorClasses();
    RegisterMeshClasses();
    RegisterTextureClasses();
    RegisterQualitySettingsClass();
    RegisterRendererClasses();
    RegisterMaterialClasses();
    RegisterAnimationClasses();
    demolegacyanimation::RegisterClasses();
    demobundles::RegisterClasses();
    democompute::RegisterClasses();
    demoprocedural::RegisterClasses();
    Object::InitializeAllClasses();
    InitializeManagerContextClassIDs();
    GameObject::InitializeMessageIdentifiers();
    Object::CallInitializeClass();
    GameObject::InitializeMessageHandlers();
    CreateRenderManager();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (emptyGame)
    {
        if (WriteEmptyGame(folder, argv[3], argv[4]))
            return 0;
        std::fprintf(stderr, "DemoGame: could not write an empty game into '%s'\n", folder.c_str());
        return 1;
    }
    gScene = DescribeDrawnScene();
    if (!WriteGameManagerAssets(folder) || !ShareManagerAssets() || !WriteResourceAssets(folder) || !WriteBuiltinResources(folder) ||
        !WriteGlobalGameManagers(folder, !choice.pausedInBackground, choice.legacyGL, choice.splashScreen, choice.developmentBuild,
                                 choice.serverBuild) ||
        !WriteSharedAssets(folder) ||
        !(game != nullptr && game->writeLevels ? game->writeLevels(folder) : WriteLevel0(folder, choice.brokenHierarchy, choice.brokenObjects)) ||
        !WriteAppInfo(folder) || !demoaudio::CopySpatializerPlugin(folder, QORVA_SPATIALIZER_PLUGIN_FILE))
    {
        std::fprintf(stderr, "DemoGame: could not write the demo's files into '%s'\n", folder.c_str());
        return 1;
    }
    if (describeScene)
    {
        std::filesystem::remove_all(folder, error);
        if (!demoscene::WriteSceneDescription(gScene, argv[2]))
        {
            std::fprintf(stderr, "DemoGame: could not write the scene description '%s'\n", argv[2]);
            return 1;
        }
    }
    return 0;
}
