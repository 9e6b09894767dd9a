#pragma once
// The demo's audio: the project's AudioManager in "globalgamemanagers" (slot 3) and, for the audio
// test game ("--audio-game"), a clip whose sound bank (a 16-bit 440 Hz sine at 48 kHz) lies in the
// shared assets' resource file, a listener on the main camera, a 2D source panned right at volume
// 0.5 and a 3D source 2 m to the listener's left with linear rolloff from 0 to 4 m (gain 0.5).

#include "Audio/AudioManager.h"

#include <cstdint>
#include <string>
#include <vector>

class DemoFileWriter;
class GameObject;
class PreloadData;
class MonoManager;

// The defaults; "--audio-disabled" games set "m_DisableAudio".
AudioManager* NewDemoAudioManager(bool disableAudio);

namespace demoaudio
{
// The sine the bank holds: round(0.8 x 32768 x sin(2 pi 440 n / 48000)), as sox's "synth sine 440 vol 0.8".
const int kSineRate = 48000;
const int kSineFrequency = 440;
const int kSineFrames = 48000;
const float kSineAmplitude = 0.8f;

bool IsAudioGame();
void SetAudioGame(bool audioGame);
// The audio filter game ("--audio-filter-game"): the audio game with a halving script filter
// (DemoHalfVolume) on the listener's camera and another on the 3D source.
bool IsFilterGame();
void SetFilterGame(bool filterGame);
// The audio tracker game ("--audio-tracker-game"): the audio game whose 2D source plays a tracker
// module clip ("DemoSong", m_IsTrackerFormat) kept after the bank in the same resource file.
bool IsTrackerGame();
void SetTrackerGame(bool trackerGame);
// The audio MPEG game ("--audio-mpeg-game <frames>"): the audio game whose 3D source plays a clip
// kept compressed in memory, a bank of the MPEG-1 Layer III frames in the file given.
void SetMpegGame(const std::string& framesFile);
// A bank of one MPEG sample (mode 11) of the frames; false unless they are whole frames of one rate.
bool MakeMpegBank(const std::vector<uint8_t>& frames, std::vector<uint8_t>& bank, int& channels, int& frequency, unsigned& length);
// A four-channel module of two looped samples and one pattern, by the demo's own small writer.
std::vector<uint8_t> MakeTrackerModule();
// The audio output game ("--audio-output-game"): the audio game with a probe script
// (DemoOutputProbe) on the 2D source that logs its source's and the listener's output and spectrum.
void SetOutputGame(bool outputGame);
// The audio low-pass game ("--audio-lowpass-game"): the audio game whose 3D source plays a noise
// clip through an AudioLowPassFilter whose cutoff curve falls over the distance (11,005 Hz at 2 of 4 m).
void SetLowPassGame(bool lowPassGame);
// The audio effects game ("--audio-effects-game"): the audio game with an AudioEchoFilter on the 2D
// source (20 ms, decay 0.5, wet 0.5) and an AudioHighPassFilter on the 3D source (1 kHz, Q 1).
void SetEffectsGame(bool effectsGame);
// The audio reverb-zone game ("--audio-reverb-zone-game"): the audio game with an AudioReverbZone
// (generic preset, 5 to 10 m) around the listener.
void SetReverbZoneGame(bool reverbZoneGame);
// The audio spatializer game ("--audio-spatializer-game"): the audio game whose project names the
// tests' native spatializer ("TestSpatializer", a plug-in the game preloads from its "Plugins"
// folder as kSpatializerPluginName) and whose 3D source spatializes.
const char* const kSpatializerPluginName = "libaudio_test_effect_plugin";
void SetSpatializerGame(bool spatializerGame);
bool IsSpatializerGame();
// In the spatializer game, copies the plug-in file into the data folder's "Plugins" as
// kSpatializerPluginName; true when there was nothing to copy or the copy is there.
bool CopySpatializerPlugin(const std::string& dataFolder, const char* pluginFile);
// The filter and output games carry scripts of their own.
bool UsesScripts();
// Managers assets: the filter script (listed to preload); global managers: it is a runtime script.
void AddFilterScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddFilterRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
// A bank of one 16-bit mono sample, written by the demo's own small writer.
std::vector<uint8_t> MakeSineBank();
// Shared assets: appends the bank to the resource file and adds the clip (preloaded).
bool AddClip(PreloadData& preload, DemoFileWriter& sharedAssets, const std::string& folder, const char* resourceFile);
// The main camera's game object gets the listener (before it is written).
void AttachListener(GameObject& camera);
// Level: declares the listener and the sources' objects, then (after the other objects) adds them.
void DeclareSceneObjects(DemoFileWriter& scene, const char* sharedAssetsFile);
void AddSceneObjects(DemoFileWriter& scene, const float cameraPosition[3]);
}  // namespace demoaudio
