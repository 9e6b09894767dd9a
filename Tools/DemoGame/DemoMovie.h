#pragma once
// The movie game ("--movie-game <ogg>"): the audio game with a MovieTexture of the Ogg Theora file
// given (its sound, when it has one, in the clip "DemoMovieSound" that the 3D source plays) on a
// quad in front of the main camera that fills its view, drawn unlit; the 2D source's script
// (DemoMovieScript) plays the movie and logs it through the MovieTexture bindings.
#include <string>

class AudioClip;
class DemoFileWriter;
class GameObject;
class PreloadData;

namespace demoaudio
{
void SetMovieGame(const std::string& movieFile);
bool IsMovieGame();
// Shared assets: the movie texture, its clip, the quad's mesh, shader and material.
bool AddMovieAssets(PreloadData& preload, DemoFileWriter& sharedAssets);
AudioClip* MovieClip();
// The quad, a child of the main camera (before the camera is written).
void AttachMovieQuad(GameObject& camera);
// Level: the quad's objects, declared then added, with ids of their own.
void DeclareMovieObjects(DemoFileWriter& scene, const char* sharedAssetsFile);
void AddMovieObjects(DemoFileWriter& scene);
}  // namespace demoaudio
