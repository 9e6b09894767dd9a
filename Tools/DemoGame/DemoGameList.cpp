#include "DemoGameList.h"

#include <algorithm>
#include <cstring>

namespace demogames
{
const TestGame kTestGames[] = {
    {"demo", "the demo: a spinning cube, a sphere, a bent strip and the ground under a main and a monitor camera", ""},
    {"physics", "the demo with a cube that falls onto the ground", "--physics"},
    {"text", "a GUIText and a TextMesh in the built-in font under an orthographic camera", "--text-game"},
    {"audio", "the demo with a clip, a listener and two sources", "--audio-game"},
    {"audio-filter", "the audio game with script filters on the listener and a source", "--audio-filter-game"},
    {"audio-tracker", "the audio game whose 2D source plays a tracker module", "--audio-tracker-game"},
    {"audio-output", "the audio game with a probe that logs the output and spectrum", "--audio-output-game"},
    {"audio-script", "a script that plays a source and logs its state and time", "--audio-script-game"},
    {"audio-lowpass", "the audio game with a low-pass filter whose cutoff falls over the distance", "--audio-lowpass-game"},
    {"audio-effects", "the audio game with an echo and a high-pass filter", "--audio-effects-game"},
    {"audio-reverb-zone", "the audio game with a reverb zone around the listener", "--audio-reverb-zone-game"},
    {"audio-mixer", "the low-pass audio game routed through a mixer", "--audio-mixer-game"},
    {"audio-mixer-reverb", "the mixer game with a reverb zone too", "--audio-mixer-reverb-game"},
    {"shader-switch", "the demo whose Standard shader's first sub-shader the compiler rejects", "--shader-switch"},
    {"particle", "particle systems drawn by the GL core device", "--particle-game"},
    {"particle-legacy-gl", "the particle game on the legacy desktop GL device", "--particle-game --legacy-gl"},
    {"particle-fx", "a firework and a spinning flipbook", "--particle-fx-game"},
    {"legacy-particle", "the legacy particle emitter, animator and renderer", "--legacy-particle-game"},
    {"physics2d", "a 2D box falls through a trigger onto an edge", "--physics2d"},
    {"legacy-animation", "an Animation plays and cross-fades clips", "--legacy-animation"},
    {"controller-playable", "an animator controller played through a playable", "--controller-playable"},
    {"animator", "an Animator moves a cube with the demo controller", "--animator-game"},
    {"animator-script", "a script drives an Animator's parameters", "--animator-script"},
    {"human-pose", "a script builds a human avatar of a T-pose rig and poses it", "--human-pose-game"},
    {"web", "a probe that sends a GET and a form POST to -webTestUrl <base URL>", "--web-game"},
    {"solid-clear", "the main camera clears to its background colour (the Direct3D 11 picture game)", "--solid-clear"},
    {"d3d12", "the solid-clear game with shaders without GLSL programs", "--d3d12-game"},
    {"d3d12-demo", "the demo with its shaders' Direct3D programs only", "--d3d12-demo"},
    {"d3d12-cpu-skinning", "the Direct3D 12 game with the strip skinned by the processor", "--d3d12-game-cpu-skinning"},
    {"device-twin", "a GPU-skinned strip, a kernel's buffer and a render texture read back", "--device-twin-game"},
    {"vr", "the demo with the split and None VR devices enabled", "--vr-game"},
    {"vr-splash", "the VR game with the VR device's splash", "--vr-splash-game"},
    {"bundle", "a loader brings a scene bundle's scene in", "--bundle-game"},
    {"navigation", "four scenes whose navigation data a loader brings in turn", "--navigation"},
    {"canvas", "an overlay canvas with two images its script fills", "--canvas-game"},
    {"gui", "an OnGUI script's label and button", "--gui-game"},
    {"compute", "a kernel writes two random-write render textures a camera draws", "--compute-game"},
    {"procedural", "a generated material drawn after its script changed an input", "--procedural"},
    {"procedural-cache", "the procedural game with its cached data", "--procedural-cache"},
    {"terrain", "a 129 x 129 terrain with two texture layers", "--terrain"},
    {"terrain-physics", "the terrain game whose script raises a hill a ball falls on", "--terrain-physics"},
    {"terrain-basemap", "the terrain game drawn from its base map", "--terrain-basemap"},
    {"terrain-wind", "the terrain game with two wind zones a script changes", "--terrain-wind"},
    {"terrain-billboards", "the terrain game whose far trees are billboards", "--terrain-billboards"},
    {"terrain-speedtree", "the terrain game with LOD-group trees in a SpeedTree wind", "--terrain-speedtree"},
    {"terrain-grass", "the terrain game with a grass detail layer", "--terrain-grass"},
    {"qnet", "a transport probe: a client host, or a server with -qnet-server", "--qnet"},
    {"legacy-network", "a legacy-network probe: a client, or a server with -legacy-network-server", "--legacy-network"},
    {"lightmaps", "two scenes of planes lit only by their baked lightmaps", "--lightmap-scenes"},
    {"realtime-gi", "one GI system lit by a light the script recolours", "--realtime-gi"},
    {"image-effects", "a camera with three script image effects", "--image-effects"},
    {"cpu-skinning", "the demo with its strip skinned by the processor's geometry jobs", "--cpu-skinning"},
    {"cameras", "a billboard, a thermal camera's replacement picture and the camera events", "--cameras"},
    {"cameras-linear", "the camera game in the linear colour space", "--cameras-linear"},
    {"main-camera-deferred", "the demo with its cameras on the deferred shading path", "--main-camera-deferred"},
    {"main-camera-legacy-deferred", "the demo with its cameras on the legacy deferred lighting path", "--main-camera-legacy-deferred"},
    {"deferred", "a camera on the deferred shading path", "--deferred"},
    {"deferred-hdr", "the deferred game with an HDR camera", "--deferred-hdr"},
    {"deferred-reflections", "the deferred game with deferred reflections", "--deferred-reflections"},
    {"legacy-deferred", "the deferred game on the legacy deferred lighting path", "--legacy-deferred"},
};
const int kTestGameCount = static_cast<int>(sizeof(kTestGames) / sizeof(kTestGames[0]));

const TestGame* FindTestGame(const char* name)
{
    for (const TestGame& game : kTestGames)
        if (std::strcmp(game.name, name) == 0)
            return &game;
    return nullptr;
}

void PrintTestGames(std::FILE* out)
{
    size_t width = 0;
    for (const TestGame& game : kTestGames)
        width = std::max(width, std::strlen(game.name));
    for (const TestGame& game : kTestGames)
        std::fprintf(out, "%-*s  %s\n", static_cast<int>(width), game.name, game.description);
}
}  // namespace demogames
