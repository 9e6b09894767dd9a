#pragma once
// The audio kit's memory goes through the engine allocator (labels by the kit's memory type) and
// its file access through the engine file system (archive mounts included).
#include "Platform/AudioKit/AudioKit.h"

void InstallAudioKitMemoryHooks();
void InstallAudioKitFileHooks(AudioKit::System* system);

// The hooks themselves (tests call them directly).
void* AudioKitAlloc(unsigned size, AudioKit::FMOD_MEMORY_TYPE type, const char* source);
void* AudioKitRealloc(void* p, unsigned size, AudioKit::FMOD_MEMORY_TYPE type, const char* source);
void AudioKitFree(void* p, AudioKit::FMOD_MEMORY_TYPE type, const char* source);
AudioKit::FMOD_RESULT AudioKitFileOpen(const char* name, int unicode, unsigned* filesize, void** handle, void** userdata);
AudioKit::FMOD_RESULT AudioKitFileClose(void* handle, void* userdata);
AudioKit::FMOD_RESULT AudioKitFileRead(void* handle, void* buffer, unsigned sizebytes, unsigned* bytesread, void* userdata);
AudioKit::FMOD_RESULT AudioKitFileSeek(void* handle, unsigned pos, void* userdata);
