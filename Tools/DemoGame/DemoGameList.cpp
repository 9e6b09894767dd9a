/*
 * Holds the table that ties each test game's name and switches to the function that turns it on
 * and the function that writes its scene, plus the lookups and listings that read the table. A row
 * is found either by name or by an exact match of command-line words; the match also hands back
 * where the row's free words begin, which the row's choice function then reads. Choice functions
 * act through the games' global setters or through the switches of the DemoChoice passed in, so
 * they have to run before the files that depend on those settings are written. The scene writers
 * take the shared scripts and shaders from demokit::Shared() at the moment they are called. The
 * small templates at the top shape the games' differing functions into the two signatures a row
 * can hold.
 */
#include "DemoGameList.h"

#include "DemoAnimator.h"
#include "DemoAnimatorScript.h"
#include "DemoAudio.h"
#include "DemoAudioScript.h"
#include "DemoAudioVorbis.h"
#include "DemoBatchColours.h"
#include "DemoBundles.h"
#include "DemoCameras.h"
#include "DemoCanvas.h"
#include "DemoClothCape.h"
#include "DemoAssetGames.h"
#include "DemoCluster.h"
#include "DemoCompute.h"
#include "DemoCurves.h"
#include "DemoScriptEvents.h"
#include "DemoController.h"
#include "DemoD3D11.h"
#include "DemoD3D12.h"
#include "DemoDeferred.h"
#include "DemoDeviceTwin.h"
#include "DemoEffects.h"
#include "DemoGIRealtime.h"
#include "DemoGLMatrix.h"
#include "DemoTessellation.h"
#include "DemoGUI.h"
#include "DemoHorde.h"
#include "DemoTriggerWalls.h"
#include "DemoCrowdCorner.h"
#include "DemoHumanPose.h"
#include "DemoHumanoid.h"
#include "DemoSpeech.h"
#include "DemoImageEffects.h"
#include "DemoKit.h"
#include "DemoLegacyParticles.h"
#include "DemoLightmaps.h"
#include "DemoMixer.h"
#include "DemoMovie.h"
#include "DemoNavigation.h"
#include "DemoParticleSettings.h"
#include "DemoParticles.h"
#include "DemoPrefs.h"
#include "DemoPhysicsMotion.h"
#include "DemoPhysicsStacks.h"
#include "DemoProcedural.h"
#include "DemoSceneLoadState.h"
#include "DemoShaderSwitch.h"
#include "DemoSkinningJobs.h"
#include "DemoTerrain.h"
#include "DemoTerrainSettings.h"
#include "DemoText.h"
#include "DemoVR.h"
#include "LegacyAnimationDemo.h"
#include "LegacyNetworkDemo.h"
#include "Physics2DDemo.h"
#include "PhysicsDemo.h"
#include "QNetDemo.h"
#include "WebDemo.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <type_traits>
#include <vector>

namespace demogames
{
namespace
{
// A choice that turns each of the game's setters on, in order.
template <auto... Setters>
bool On(DemoChoice&, char**)
{
    (Setters(true), ...);
    // The comma fold calls the setters strictly left to right, so the order of the template
    // arguments in a row is the order in which the games are switched on. For audio-mixer that is
    // SetLowPassGame(true), then SetMixerGame(true). The setters' own results are not looked at
    // and the answer is true whatever they did, which lets the lambdas in the table chain another
    // choice after this one with &&.
    return true;
}

// A choice that hands the game's setter its one word.
template <auto Setter>
bool Given(DemoChoice&, char** words)
{
    // `words` is the pointer MatchSwitches gave out, so words[0] is the word standing in the place
    // of the row's "<...>". Use this only in a row whose switches contain such a placeholder:
    // without one the pointer is already past the last matched word. The setter receives the
    // caller's own characters, not a copy made here.
    Setter(words[0]);
    // True means only that the setter was called; a word the setter could not use is not reported
    // from here.
    return true;
}

// A choice that sets one of the build settings' switches.
template <bool DemoChoice::*Switch>
bool Set(DemoChoice& choice, char**)
{
    // The assignment is also the result, so this both sets the switch and returns true. Only the
    // one member named in the template argument changes; the other switches keep what the caller
    // put in them, which is why it can be combined with On in one lambda.
    return choice.*Switch = true;
}

// A scene writer handed the spinner script (the frame clock's) and, where it takes one, the capture
// frame rate: `Rate`, or the demo scene's when 0.
template <auto Write, int Rate = 0>
bool Level(const std::string& folder)
{
    // Fetched inside the function and not when the table is initialised, because the table only
    // stores the function's address. The script pointer is dereferenced below, so the shared
    // assets have to be filled in before a level is written.
    const demokit::ManagerAssets& assets = demokit::Shared();
    // The branch is picked at compile time from the writer's parameters, and the other one is not
    // instantiated, so a writer needs to fit only one of the two calls. WriteGUILevel0 ends in an
    // int captureFramerate and takes the first branch; its row gives no Rate, so Rate is 0 and it
    // receives sceneCaptureFramerate. A writer without that last parameter takes the second
    // branch, where a Rate given in the table would have no effect. A default argument does not
    // count here, since a function pointer's type does not carry it.
    if constexpr (std::is_invocable_v<decltype(Write), const std::string&, MonoScript&, const char*, int64_t, int>)
        return Write(folder, *assets.spinnerScript, assets.file, assets.spinnerLocalID, Rate != 0 ? Rate : assets.sceneCaptureFramerate);
    else
        return Write(folder, *assets.spinnerScript, assets.file, assets.spinnerLocalID);
}

// Adapts the deferred scene's writer to the one-argument form a row stores. Level does not fit it,
// because it wants the Standard shader and that shader's local id where Level passes the spinner
// script's. The four deferred rows share this function and differ only in the setters that run
// before it.
bool WriteDeferredLevel(const std::string& folder)
{
    // The shader is dereferenced on the next line, so it must exist by the time the scene is
    // written, not merely by the time the table is set up.
    const demokit::ManagerAssets& assets = demokit::Shared();
    // The namespace is needed: the plain name would find this wrapper and not the scene's own
    // writer. The local id and the file name go along with the object so that the scene can refer
    // to a shader which lives in another assets file.
    return demodeferred::WriteDeferredLevel(folder, *assets.standardShader, assets.standardLocalID, assets.file);
}

// The same kind of adapter for the lightmap scenes, which need two shared shaders, the Standard
// one and the skybox's, each passed together with its own local id. One file name serves for both,
// so both shaders have to be in that assets file.
bool WriteLightmapLevels(const std::string& folder)
{
    // Both shader pointers are dereferenced below; neither is tested for null first, so the
    // managers' assets must have been made before this runs.
    const demokit::ManagerAssets& assets = demokit::Shared();
    // The ids follow their shaders in pairs. A swapped id would still compile, as both are plain
    // integers, but the scenes would then refer to the wrong object in the file.
    return demolightmaps::WriteLightmapLevels(folder, *assets.standardShader, assets.standardLocalID, *assets.skyboxShader,
                                              assets.skyboxLocalID, assets.file);
}

// A pointer to one instance of Level, named here because the core GL and the legacy GL particle
// rows both use it. The game's own frame rate replaces the demo scene's as long as it is not 0,
// since 0 is the value Level reads as "use the scene's".
constexpr auto kParticleLevel = Level<demoparticles::WriteParticleLevel0, demoparticles::kCaptureFramerate>;
// Shared by all the terrain rows: the variants write through the same function, and what differs
// between their scenes comes from the setters each row calls first.
constexpr auto kTerrainLevel = Level<demoterrain::WriteTerrainLevel0, demoterrain::kCaptureFramerate>;
// Unlisted rows are skipped by FindTestGame and by both printed listings, but MatchSwitches and
// UsageAlternatives still include them. Every row that needs a word from the command line is
// unlisted, so a game found by name can be started without one.
constexpr bool kListed = true, kUnlisted = false;
}  // namespace

// The columns are name, switches, description, choice function, scene writer and whether the row
// is listed. Either function may be null, and in the first row both are, so test them before
// calling. A row has room for one choice function, so mixing On with Set takes a captureless
// lambda, as in vr-splash. A new row needs switches that no other row has, because the first match
// wins. Switches of several words must be typed in the order written here, and a placeholder
// belongs after the fixed words, as whatever follows the first "<" is not compared.
const TestGame kTestGames[] = {
    {"demo", "", "the demo: a spinning cube, a sphere, a bent strip and the ground under a main and a monitor camera", nullptr, nullptr, kListed},
    {"broken-hierarchy", "--broken-hierarchy", "the demo with transforms whose stored links are broken, for the player to repair", Set<&DemoChoice::brokenHierarchy>, nullptr, kUnlisted},
    {"broken-objects", "--broken-objects", "the demo with cameras and renderers whose game object or transform does not resolve", Set<&DemoChoice::brokenObjects>, nullptr, kUnlisted},
    {"paused-in-background", "--paused-in-background", "the demo, pausing when its window loses the focus", Set<&DemoChoice::pausedInBackground>, nullptr, kUnlisted},
    {"legacy-gl", "--legacy-gl", "the demo with the legacy desktop GL device first in the build settings", Set<&DemoChoice::legacyGL>, nullptr, kUnlisted},
    {"splash-screen", "--splash-screen", "the demo showing the start-up splash screen", Set<&DemoChoice::splashScreen>, nullptr, kUnlisted},
    {"development-build", "--development-build", "the demo as a development build, with its watermark", Set<&DemoChoice::developmentBuild>, nullptr, kUnlisted},
    {"server", "--server", "the demo built for machines without graphics: the null device is its only back end", Set<&DemoChoice::serverBuild>, nullptr, kUnlisted},
    {"physics", "--physics", "the demo with a cube that falls onto the ground", On<SetPhysicsGame>, nullptr, kListed},
    {"text", "--text-game", "a GUIText and a TextMesh in the built-in font under an orthographic camera", On<demotext::SetTextGame>, Level<demotext::WriteTextLevel0>, kListed},
    {"audio-disabled", "--audio-disabled", "the demo whose project turns audio off", Set<&DemoChoice::audioDisabled>, nullptr, kUnlisted},
    {"audio", "--audio-game", "the demo with a clip, a listener and two sources", On<demoaudio::SetAudioGame>, nullptr, kListed},
    {"audio-filter", "--audio-filter-game", "the audio game with script filters on the listener and a source", On<demoaudio::SetFilterGame>, nullptr, kListed},
    {"audio-tracker", "--audio-tracker-game", "the audio game whose 2D source plays a tracker module", On<demoaudio::SetTrackerGame>, nullptr, kListed},
    {"audio-mpeg", "--audio-mpeg-game <frames>", "the audio game whose clip is the given MPEG frames", Given<demoaudio::SetMpegGame>, nullptr, kUnlisted},
    {"audio-vorbis", "--audio-vorbis-game <ogg>", "the audio game whose clip is the given Ogg Vorbis file's", Given<demoaudio::SetVorbisGame>, nullptr, kUnlisted},
    {"movie", "--movie-game <ogg>", "the audio game with the given Ogg movie on the camera's view", Given<demoaudio::SetMovieGame>, nullptr, kUnlisted},
    {"audio-output", "--audio-output-game", "the audio game with a probe that logs the output and spectrum", On<demoaudio::SetOutputGame>, nullptr, kListed},
    {"audio-script", "--audio-script-game", "a script that plays a source and logs its state and time", On<demoaudio::SetScriptGame>, nullptr, kListed},
    {"audio-rhythm", "--audio-rhythm-game", "a script that plays the timing rows of a rhythm game on two sources", On<demoaudio::SetRhythmGame>, nullptr, kListed},
    {"audio-generator", "--audio-generator-game", "a script generator on a source without a clip, scheduled and panned, then a looping streamed clip", On<demoaudio::SetGeneratorGame>, nullptr, kListed},
    {"audio-lowpass", "--audio-lowpass-game", "the audio game with a low-pass filter whose cutoff falls over the distance", On<demoaudio::SetLowPassGame>, nullptr, kListed},
    {"audio-effects", "--audio-effects-game", "the audio game with an echo and a high-pass filter", On<demoaudio::SetEffectsGame>, nullptr, kListed},
    {"audio-reverb-zone", "--audio-reverb-zone-game", "the audio game with a reverb zone around the listener", On<demoaudio::SetReverbZoneGame>, nullptr, kListed},
    {"audio-spatializer", "--audio-spatializer-game", "the audio game whose sources a spatializer plug-in places", On<demoaudio::SetSpatializerGame>, nullptr, kListed},
    {"audio-mixer", "--audio-mixer-game", "the low-pass audio game routed through a mixer", On<demoaudio::SetLowPassGame, demomixer::SetMixerGame>, nullptr, kListed},
    {"audio-mixer-reverb", "--audio-mixer-reverb-game", "the mixer game with a reverb zone too", On<demoaudio::SetLowPassGame, demoaudio::SetReverbZoneGame, demomixer::SetMixerGame>, nullptr, kListed},
    {"shader-switch", "--shader-switch", "the demo whose Standard shader's first sub-shader the compiler rejects", On<demoshaderswitch::SetShaderSwitchGame>, nullptr, kListed},
    {"particle", "--particle-game", "particle systems drawn by the GL core device", nullptr, kParticleLevel, kListed},
    {"particle-legacy-gl", "--particle-game --legacy-gl", "the particle game on the legacy desktop GL device", Set<&DemoChoice::legacyGL>, kParticleLevel, kListed},
    {"particle-fx", "--particle-fx-game", "a firework and a spinning flipbook", On<demoparticles::SetFxGame>, Level<demoparticles::WriteParticleFxLevel0, demoparticles::kCaptureFramerate>, kListed},
    {"legacy-particle", "--legacy-particle-game", "the legacy particle emitter, animator and renderer", On<demolegacyparticles::SetLegacyParticleGame, SetPhysicsGame>, Level<demolegacyparticles::WriteLegacyParticleLevel0>, kListed},
    {"physics-motion", "--physics-motion-game", "kinematic bodies moved alone, fast balls at thin walls, limbs in their swing cones and limits", On<demophysicsmotion::SetPhysicsMotionGame>, demophysicsmotion::WritePhysicsMotionLevel0, kListed},
    {"physics-stacks", "--physics-stacks-game", "towers of unit boxes, a wall of 2,000 bodies knocked into a pile that falls asleep, a heavy block driven into a chain of locked joints", On<demophysicsstacks::SetPhysicsStacksGame>, demophysicsstacks::WritePhysicsStacksLevel0, kListed},
    {"cloth-cape", "--cloth-cape-game", "two capes dropped on horizontal capsules rest centred on them, at friction 0.5 and 1", On<democlothcape::SetClothCapeGame>, democlothcape::WriteClothCapeLevel0, kListed},
    {"primitives", "--primitives-game", "a tilted Plane primitive picked by rays over its surface, a ball dropped on a level one, every primitive's mesh read and its collider probed by rays from all round", On<demoassetgames::SetPrimitivesGame>, demoassetgames::WritePrimitivesLevel0, kListed},
    {"batch-colours", "--batch-colours-game", "quads without vertex colours on Sprites/Default and on a colour-and-normal shader, in one batch and one by one, read back", On<demobatchcolours::SetBatchColoursGame>, demobatchcolours::WriteBatchColoursLevel0, kListed},
    {"screenshot", "--screenshot-game", "two cameras' clears of a render texture read back into a default new texture", On<demoassetgames::SetScreenshotGame>, demoassetgames::WriteScreenshotLevel0, kListed},
    {"mod-reload", "--mod-reload-game", "a mod's assembly loaded twice and 200 components of one type of each copy added", On<demoassetgames::SetModReloadGame>, demoassetgames::WriteModReloadLevel0, kListed},
    {"horde", "--horde-game", "waves of up to 5,000 units with trigger sense ranges churned, pooled, deactivated and destroyed; the pairs the kit keeps", On<demohorde::SetHordeGame>, demohorde::WriteHordeLevel0, kListed},
    {"trigger-walls", "--trigger-walls-game", "200 bullets through trigger walls of 1 x 2 x 1000 and of 1 x 2 x 1 boxes, movers in trigger zones; each step's trigger messages in their order", On<demotriggerwalls::SetTriggerWallsGame>, demotriggerwalls::WriteTriggerWallsLevel0, kListed},
    {"physics2d", "--physics2d", "a 2D box falls through a trigger onto an edge", On<demophysics2d::SetPhysics2DGame>, Level<demophysics2d::WritePhysics2DLevel0>, kListed},
    {"legacy-animation", "--legacy-animation", "an Animation plays and cross-fades clips", On<demolegacyanimation::SetLegacyAnimationGame>, nullptr, kListed},
    {"controller-playable", "--controller-playable", "an animator controller played through a playable", On<democontroller::SetControllerPlayableGame>, nullptr, kListed},
    {"animator", "--animator-game", "an Animator moves a cube with the demo controller", On<demoanimator::SetAnimatorGame>, nullptr, kListed},
    {"animator-script", "--animator-script", "a script drives an Animator's parameters", On<demoanimatorscript::SetAnimatorScriptGame>, nullptr, kListed},
    {"curves", "--curves-game", "a script's curve fields read by the binary and the tolerant readers and through ZadiZuzerez", On<democurves::SetCurvesGame>, democurves::WriteCurvesLevel0, kListed},
    {"scene-load-state", "--scene-load-state", "a script changes the physics settings and the quality level, then loads a scene that logs them", On<demosceneloadstate::SetSceneLoadStateGame>, demosceneloadstate::WriteLevels, kListed},
    {"scene-load-state-fresh", "--scene-load-state-fresh", "the scene-load state game's logging scene first, its managers holding what the first scene's script sets", On<demosceneloadstate::SetSceneLoadStateGame, demosceneloadstate::SetFreshStart>, demosceneloadstate::WriteLevels, kListed},
    {"script-events", "--script-events-game", "scene events, component attributes, a stack trace and OnMouse* messages reach scripts", On<demoscriptevents::SetScriptEventsGame, SetPhysicsGame>, demoscriptevents::WriteScriptEventsLevels, kListed},
    {"human-pose", "--human-pose-game", "a script builds a human avatar of a T-pose rig and poses it", On<demohumanpose::SetHumanPoseGame>, demohumanpose::WriteHumanPoseLevel0, kListed},
    {"humanoid", "--humanoid-game", "a humanoid controller: blend trees, a masked layer, an IK pass and a target match", On<demohumanoid::SetHumanoidGame>, demohumanoid::WriteHumanoidLevel0, kListed},
    {"speech", "--speech-game", "keyword, grammar and (-speech-dictation) dictation recognizers log what the microphone hears", On<demospeech::SetSpeechGame>, demospeech::WriteSpeechLevel0, kListed},
    {"web", "--web-game", "a probe that sends a GET and a form POST to -webTestUrl <base URL>", On<demoweb::SetWebGame>, Level<demoweb::WriteWebLevel0>, kListed},
    {"services", "--services-game <base URL>", "the web game's scene with a connected-services probe, in test mode against the given server", Given<demoweb::SetServicesGame>, Level<demoweb::WriteWebLevel0>, kUnlisted},
    {"crash", "--crash-game <base URL>", "the web game's scene with a probe that throws, crash reports going to the given server", Given<demoweb::SetCrashGame>, Level<demoweb::WriteWebLevel0>, kUnlisted},
    {"solid-clear", "--solid-clear", "the main camera clears to its background colour (the Direct3D 11 picture game)", On<demod3d11::SetSolidClearGame>, nullptr, kListed},
    {"d3d12", "--d3d12-game", "the solid-clear game with shaders without GLSL programs", On<demod3d11::SetSolidClearGame, demod3d12::SetD3D12Game>, nullptr, kListed},
    {"d3d12-demo", "--d3d12-demo", "the demo with its shaders' Direct3D programs only", On<demod3d12::SetD3D12Demo>, nullptr, kListed},
    {"d3d12-cpu-skinning", "--d3d12-game-cpu-skinning", "the Direct3D 12 game with the strip skinned by the processor", On<demod3d11::SetSolidClearGame, demod3d12::SetD3D12Game, demoskinningjobs::SetCpuSkinning>, nullptr, kListed},
    {"device-twin", "--device-twin-game", "a GPU-skinned strip, a kernel's buffer and a render texture read back", On<demodevicetwin::SetDeviceTwinGame>, demodevicetwin::WriteDeviceTwinLevel0, kListed},
    {"vr", "--vr-game", "the demo with the split and None VR devices enabled", On<demovr::SetVRGame>, nullptr, kListed},
    {"vr-splash", "--vr-splash-game", "the VR game with the VR device's splash", [](DemoChoice& c, char** w) { return On<demovr::SetVRGame>(c, w) && Set<&DemoChoice::splashScreen>(c, w); }, nullptr, kListed},
    {"vr-single-pass", "--vr-single-pass-game", "the VR game with single-pass stereo rendering on", On<demovr::SetVRGame, demovr::SetSinglePassStereoGame>, nullptr, kListed},
    {"bundle", "--bundle-game", "a loader brings a scene bundle's scene in", On<demobundles::SetBundleGame>, demobundles::WriteBundleLevels, kListed},
    {"crowd-corner", "--crowd-corner-game", "252 agents in two blocks swapping places through the corner of an L-shaped walkway; every agent's position every frame", On<democrowdcorner::SetCrowdCornerGame>, democrowdcorner::WriteCrowdCornerLevel0, kListed},
    {"navigation", "--navigation", "four scenes whose navigation data a loader brings in turn", On<demonavigation::SetNavigationGame>, demonavigation::WriteNavigationLevels, kListed},
    {"canvas", "--canvas-game", "an overlay canvas with two images its script fills", On<democanvas::SetCanvasGame>, Level<democanvas::WriteCanvasLevel0>, kListed},
    {"gui", "--gui-game", "an OnGUI script's label and button", On<demogui::SetGUIGame>, Level<demogui::WriteGUILevel0>, kListed},
    {"gl-matrix", "--gl-matrix-game", "GL immediate-mode quads, lines and triangles under the matrices a script loads, before and after its pass", On<demoglmatrix::SetGLMatrixGame>, Level<demoglmatrix::WriteGLMatrixLevel0>, kListed},
    {"gl-matrix-d3d12", "--gl-matrix-game --d3d12", "the GL matrix game with its shaders' Direct3D programs only, for the Direct3D 12 device", On<demoglmatrix::SetGLMatrixGame, demod3d12::SetD3D12Demo>, Level<demoglmatrix::WriteGLMatrixLevel0>, kListed},
    {"gl-matrix-legacy-gl", "--gl-matrix-game --legacy-gl", "the GL matrix game on the legacy desktop GL device", [](DemoChoice& c, char** w) { return On<demoglmatrix::SetGLMatrixGame>(c, w) && Set<&DemoChoice::legacyGL>(c, w); }, Level<demoglmatrix::WriteGLMatrixLevel0>, kListed},
    {"tessellation", "--tessellation-game", "two triangles drawn three times by shaders whose control stages write 3, 10 and 4 control points, at fixed levels", On<demotessellation::SetTessellationGame>, Level<demotessellation::WriteTessellationLevel0>, kListed},
    {"compute", "--compute-game", "a kernel writes two random-write render textures a camera draws", On<democompute::SetComputeGame>, Level<democompute::WriteComputeLevel0>, kListed},
    {"procedural", "--procedural", "a generated material drawn after its script changed an input", On<demoprocedural::SetProceduralGame>, Level<demoprocedural::WriteProceduralLevel0>, kListed},
    {"procedural-cache", "--procedural-cache", "the procedural game with its cached data", On<demoprocedural::SetProceduralGame, demoprocedural::SetCacheVariant>, Level<demoprocedural::WriteProceduralLevel0>, kListed},
    {"terrain", "--terrain", "a 129 x 129 terrain with two texture layers", On<demoterrain::SetTerrainGame>, kTerrainLevel, kListed},
    // The physics settings the ball falls by are the physics game's.
    {"terrain-physics", "--terrain-physics", "the terrain game whose script raises a hill a ball falls on", On<demoterrain::SetTerrainGame, demoterrain::SetPhysicsGame, SetPhysicsGame>, kTerrainLevel, kListed},
    {"terrain-navigation", "--terrain-navigation", "the terrain game with a navigation mesh over the terrain and an agent on it", On<demoterrain::SetTerrainGame, demoterrain::SetNavigationGame>, kTerrainLevel, kListed},
    {"terrain-basemap", "--terrain-basemap", "the terrain game drawn from its base map", On<demoterrain::SetTerrainGame, demoterrain::SetBaseMapGame>, kTerrainLevel, kListed},
    {"terrain-wind", "--terrain-wind", "the terrain game with two wind zones a script changes", On<demoterrain::SetTerrainGame, demoterrain::SetWindGame>, kTerrainLevel, kListed},
    {"terrain-billboards", "--terrain-billboards", "the terrain game whose far trees are billboards", On<demoterrain::SetTerrainGame, demoterrain::SetBillboardGame>, kTerrainLevel, kListed},
    {"terrain-speedtree", "--terrain-speedtree", "the terrain game with LOD-group trees in a SpeedTree wind", On<demoterrain::SetTerrainGame, demoterrain::SetSpeedTreeGame>, kTerrainLevel, kListed},
    {"terrain-grass", "--terrain-grass", "the terrain game with a grass detail layer", On<demoterrain::SetTerrainGame, demoterrain::SetGrassGame>, kTerrainLevel, kListed},
    {"prefs", "--prefs-game", "a probe that sets and saves preferences every frame, fills the store until a set is refused, or logs what the store holds", On<demoprefs::SetPrefsGame>, nullptr, kListed},
    {"qnet", "--qnet", "a transport probe: a client host, or a server with -qnet-server", On<demoqnet::SetQNetGame>, nullptr, kListed},
    {"cluster", "--cluster <VRPN server address>", "cluster rendering on, with a custom and a VRPN input on the given server", Given<democluster::SetClusterGame>, nullptr, kUnlisted},
    {"legacy-network", "--legacy-network", "a legacy-network probe: a client, or a server with -legacy-network-server; with -legacy-network-kick a server that kicks its two clients", On<demolegacynetwork::SetLegacyNetworkGame>, nullptr, kListed},
    {"lightmaps", "--lightmap-scenes", "two scenes of planes lit only by their baked lightmaps", On<demolightmaps::SetLightmapGame>, WriteLightmapLevels, kListed},
    {"realtime-gi", "--realtime-gi", "one GI system lit by a light the script recolours", On<demorealtimegi::SetRealtimeGIGame>, demorealtimegi::WriteRealtimeGILevel, kListed},
    {"image-effects", "--image-effects", "a camera with three script image effects", On<demoimageeffects::SetImageEffectGame>, demoimageeffects::WriteImageEffectLevel, kListed},
    {"cpu-skinning", "--cpu-skinning", "the demo with its strip skinned by the processor's geometry jobs", On<demoskinningjobs::SetCpuSkinning>, nullptr, kListed},
    {"cameras", "--cameras", "a billboard, a thermal camera's replacement picture and the camera events", On<democameras::SetCameraGame>, democameras::WriteCameraLevel, kListed},
    {"cameras-linear", "--cameras-linear", "the camera game in the linear colour space", On<democameras::SetCameraGame, democameras::SetLinearCameraGame>, democameras::WriteCameraLevel, kListed},
    // The paths are the camera's rendering path numbers: 3 deferred shading, 2 legacy deferred lighting.
    {"main-camera-deferred", "--main-camera-deferred", "the demo with its cameras on the deferred shading path", [](DemoChoice&, char**) { demodeferred::SetDemoCameraPath(3); return true; }, nullptr, kListed},
    {"main-camera-legacy-deferred", "--main-camera-legacy-deferred", "the demo with its cameras on the legacy deferred lighting path", [](DemoChoice&, char**) { demodeferred::SetDemoCameraPath(2); return true; }, nullptr, kListed},
    {"deferred", "--deferred", "a camera on the deferred shading path", On<demodeferred::SetDeferredGame>, WriteDeferredLevel, kListed},
    {"deferred-hdr", "--deferred-hdr", "the deferred game with an HDR camera", On<demodeferred::SetDeferredGame, demodeferred::SetDeferredHDR>, WriteDeferredLevel, kListed},
    {"deferred-reflections", "--deferred-reflections", "the deferred game with deferred reflections", On<demodeferred::SetDeferredGame, demodeferred::SetDeferredReflections>, WriteDeferredLevel, kListed},
    {"legacy-deferred", "--legacy-deferred", "the deferred game on the legacy deferred lighting path", On<demodeferred::SetDeferredGame, demodeferred::SetLegacyDeferred>, WriteDeferredLevel, kListed},
    {"effects", "--effects-game", "a moving object's trail, a projector's footprint, a lens flare and a quad lit through a light probe proxy volume", On<demoeffects::SetEffectsGame>, demoeffects::WriteEffectsLevel, kListed},
};
// Worked out from the array itself, so adding or removing a row needs no second edit. It counts
// the unlisted rows too; a loop that uses it to show games has to check `listed` itself.
const int kTestGameCount = static_cast<int>(sizeof(kTestGames) / sizeof(kTestGames[0]));

namespace
{
// The switches' words; a "<word>" of several words ("<base URL>") is one.
std::vector<std::string> Words(const char* text)
{
    // An empty text gives an empty list, which is how the plain demo's row comes to match a
    // command line with no words.
    std::vector<std::string> words;
    // Reading with >> splits at any run of white space and does not yield an empty word, so taking
    // a word's first or last character below and in MatchSwitches is valid.
    std::istringstream in(text);
    for (std::string word; in >> word;)
    {
        // A placeholder stays open until a piece ending in '>' has been added. "--cluster <VRPN
        // server address>" first splits into four pieces: "<VRPN" opens a word, "server" and
        // "address>" are joined to it, and the result is two words. "<ogg>" is closed from the
        // start, so a piece after it would begin a new word. Without the joining, the word count
        // compared in MatchSwitches would be too high and such a row could not match one argument.
        if (!words.empty() && words.back()[0] == '<' && words.back().back() != '>')
            words.back() += " " + word;
        else
            words.push_back(word);
    }
    return words;
}

std::string Escaped(const char* text)
{
    // Built as a new string, so a caller that wants its characters must use them while the
    // returned string lives; PrintTestGameTable does so within a single fprintf call.
    std::string out;
    for (const char* c = text; *c; ++c)
    {
        // In a Markdown table a bare '|' would end the cell and "<base URL>" could be taken for an
        // HTML tag. The web game's "-webTestUrl <base URL>" therefore comes out as "-webTestUrl
        // \<base URL\>". Backslashes already in the text are passed through as they are.
        if (*c == '<' || *c == '>' || *c == '|')
            out += '\\';
        out += *c;
    }
    return out;
}
}  // namespace

const TestGame* FindTestGame(const char* name)
{
    // The name must match in full and in case. An unlisted name such as "server" is passed over as
    // if it were not in the table, though its switch still works through MatchSwitches. The result
    // points into the static table, so it stays valid and is not to be freed.
    for (const TestGame& game : kTestGames)
        if (game.listed && std::strcmp(game.name, name) == 0)
            return &game;
    // Null covers both an unknown name and the name of an unlisted game; the caller cannot tell
    // them apart from the result.
    return nullptr;
}

const TestGame* MatchSwitches(int count, char** words, char*** given)
{
    // Unlisted rows take part here, unlike in the search by name, since this is the way to start
    // them.
    for (const TestGame& game : kTestGames)
    {
        const std::vector<std::string> switches = Words(game.switches);
        // Finds the first placeholder, or the end when the row has none. The words before it have
        // to be equal to the command line's; those from it on are only counted.
        const auto fixed = std::find_if(switches.begin(), switches.end(), [](const std::string& word) { return word[0] == '<'; });
        // For "--audio-mpeg-game <frames>" this is 1, so `given` becomes words + 1, the frames
        // argument. For a row without placeholders it equals the number of switches, and `given`
        // then points just past the matched words and must not be read.
        const int fixedCount = static_cast<int>(fixed - switches.begin());
        // The count is tested first, which keeps std::equal from reading beyond the words passed
        // in. It also separates rows that begin alike: "--particle-game --legacy-gl" has two
        // words, so the one-word "--particle-game" row is rejected and the later two-word row is
        // found. The caller must pass only the game's words, because one extra argument makes
        // every row fail or selects a different one.
        if (static_cast<int>(switches.size()) == count && std::equal(switches.begin(), fixed, words))
        {
            *given = words + fixedCount;
            return &game;
        }
    }
    // `given` has not been written on this path, so it holds whatever the caller had in it.
    return nullptr;
}

void PrintTestGames(std::FILE* out)
{
    // Measured over the listed names only, so a long unlisted name does not widen the column. The
    // widest listed name is "main-camera-legacy-deferred" with 27 characters, so "demo" is padded
    // with 23 spaces and each description begins after 29 characters.
    size_t width = 0;
    for (const TestGame& game : kTestGames)
        if (game.listed)
            width = std::max(width, std::strlen(game.name));
    // The '*' in the format takes its width from an argument that has to be an int, hence the cast
    // from size_t; the '-' puts the padding to the right of the name.
    for (const TestGame& game : kTestGames)
        if (game.listed)
            std::fprintf(out, "%-*s  %s\n", static_cast<int>(width), game.name, game.description);
}

void PrintTestGameTable(std::FILE* out)
{
    // Three columns are declared here, so the row format below has to keep exactly three cells in
    // the same order.
    std::fprintf(out, "| game | what it shows | switches |\n| --- | --- | --- |\n");
    // The demo has no switches, and its cell is left empty because a pair of backquotes with
    // nothing between them would show up as text. The switches are printed without Escaped, since
    // a backslash inside a code span is shown literally; a listed row's switches must therefore
    // not contain a '|'.
    for (const TestGame& game : kTestGames)
        if (game.listed)
            std::fprintf(out, "| `%s` | %s | %s%s%s |\n", game.name, Escaped(game.description).c_str(), *game.switches ? "`" : "",
                         game.switches, *game.switches ? "`" : "");
}

std::string UsageAlternatives()
{
    std::string alternatives;
    // Unlisted games are included, as their switches are accepted too. The demo's empty switches
    // are skipped, which avoids a blank alternative, and the separator goes only before the second
    // and later entries: "--broken-hierarchy | --broken-objects | ...". A row of several switches
    // stays together as one alternative.
    for (const TestGame& game : kTestGames)
        if (*game.switches)
            alternatives += (alternatives.empty() ? "" : " | ") + std::string(game.switches);
    return alternatives;
}
}  // namespace demogames
