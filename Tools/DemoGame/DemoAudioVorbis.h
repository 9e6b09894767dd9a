#pragma once
// The audio Vorbis game ("--audio-vorbis-game <ogg>"): the audio game whose 3D source plays a clip
// from a Vorbis sound bank (mode 15) that the tool repacks from the Ogg Vorbis file given: its audio
// packets behind 2-byte sizes, the setup named by its CRC when the kit's setup table has it (the
// newer layout), else stored inline (the older layout).
#include <cstdint>
#include <string>
#include <vector>

class AudioClip;
class DemoFileWriter;
class PreloadData;

namespace demoaudio
{
void SetVorbisGame(const std::string& oggFile);
bool IsVorbisGame();
// A bank of the Ogg file's one Vorbis stream; false unless it is one with 256/2048-sample blocks.
bool MakeVorbisBank(const std::vector<uint8_t>& ogg, std::vector<uint8_t>& bank, int& channels, int& frequency, unsigned& length);
// Shared assets: appends the bank to the resource file and adds the clip "DemoVorbis" (preloaded,
// decompressed on load).
bool AddVorbisClip(PreloadData& preload, DemoFileWriter& sharedAssets, const std::string& resourcePath, const char* resourceFile);
// The clip, once added (null otherwise), and its declaration in the level.
AudioClip* VorbisClip();
void DeclareVorbisClip(DemoFileWriter& scene, const char* sharedAssetsFile);
}  // namespace demoaudio
