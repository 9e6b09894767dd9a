/*
 * Carries the audio kit's memory and file callbacks over to the engine's allocator and file
 * system. The memory hooks are installed once for the process, before a kit system is created; the
 * file hooks are set on a system that already exists. A file's handle is a FileAccessor that the
 * open hook creates, the read and seek hooks use, and the close hook deletes.
 */
#include "Audio/AudioKitHooks.h"

#include "Files/FileSystem/File.h"
#include "Files/FileSystem/FileSystemHandler.h"
#include "Foundation/Memory/MemoryManager.h"

using namespace AudioKit;

namespace
{
MemLabelIdentifier LabelOf(FMOD_MEMORY_TYPE type)
{
    // Stream bits are tested first, so a block marked as both stream decode and sample data counts
    // as stream memory.
    if (type & (FMOD_MEMORY_STREAM_FILE | FMOD_MEMORY_STREAM_DECODE))
        return kMemFMODStream;
    if (type & FMOD_MEMORY_SAMPLEDATA)
        return kMemFMODSample;
    if (type & FMOD_MEMORY_DSP_OUTPUTBUFFER)
        return kMemFMODExtraDSP;
    return kMemFMOD;
}
const size_t kAlignment = 16;
bool gMemoryHooked = false;
}  // namespace

void* AudioKitAlloc(unsigned size, FMOD_MEMORY_TYPE type, const char*)
{
    // With the can-fail option a failed allocation comes back to the kit as null.
    return malloc_internal(size, kAlignment, LabelOf(type), kAllocateOptionsCanFail, __FILE__, __LINE__);
}
void* AudioKitRealloc(void* p, unsigned size, FMOD_MEMORY_TYPE type, const char*)
{
    return realloc_internal(p, size, kAlignment, LabelOf(type), kAllocateOptionsCanFail, __FILE__, __LINE__);
}
void AudioKitFree(void* p, FMOD_MEMORY_TYPE type, const char*) { free_alloc_internal(p, LabelOf(type)); }

void InstallAudioKitMemoryHooks()
{
    if (gMemoryHooked)
        return;
    // The flag records success only, so a failed installation is tried again on the next call.
    gMemoryHooked = Memory_Initialize(nullptr, 0, AudioKitAlloc, AudioKitRealloc, AudioKitFree, FMOD_MEMORY_ALL) == FMOD_OK;
}

FMOD_RESULT AudioKitFileOpen(const char* name, int, unsigned* filesize, void** handle, void**)
{
    if (!name || !handle)
        return FMOD_ERR_FILE_NOTFOUND;
    const QorvaStr path = ResolvePath(name);
    FileSystemEntry entry(path.c_str());
    FileAccessor* accessor = QORVA_NEW(FileAccessor, kMemAudio)();
    if (!accessor)
        return FMOD_ERR_MEMORY;
    if (!accessor->Open(entry, kFilePermissionRead))
    {
        QORVA_DELETE(accessor, kMemAudio);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    const uint64_t size = entry.Size();
    // The kit's size is 32 bits wide: a file of 5 GiB is reported as 4294967295 bytes.
    if (filesize)
        *filesize = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (unsigned)size;
    *handle = accessor;
    return FMOD_OK;
}

FMOD_RESULT AudioKitFileClose(void* handle, void*)
{
    FileAccessor* accessor = static_cast<FileAccessor*>(handle);
    if (!accessor)
        return FMOD_ERR_FILE_BAD;
    const bool closed = accessor->Close();
    // The accessor is deleted even when closing failed, so the handle must not be used again.
    QORVA_DELETE(accessor, kMemAudio);
    return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT AudioKitFileRead(void* handle, void* buffer, unsigned sizebytes, unsigned* bytesread, void*)
{
    FileAccessor* accessor = static_cast<FileAccessor*>(handle);
    if (!accessor)
        return FMOD_ERR_INTERNAL;
    uint64_t read = 0;
    const bool ok = accessor->Read(sizebytes, buffer, &read);
    if (bytesread)
        *bytesread = (unsigned)read;
    if (!ok)
        return FMOD_ERR_FILE_BAD;
    // A short read reports end of file along with its count: 1000 of 4096 bytes gives 1000 and
    // FMOD_ERR_FILE_EOF.
    return read < sizebytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT AudioKitFileSeek(void* handle, unsigned pos, void*)
{
    FileAccessor* accessor = static_cast<FileAccessor*>(handle);
    if (!accessor)
        return FMOD_ERR_INTERNAL;
    return accessor->Seek(pos, kFileSeekBegin) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

void InstallAudioKitFileHooks(System* system)
{
    if (system)
        system->setFileSystem(AudioKitFileOpen, AudioKitFileClose, AudioKitFileRead, AudioKitFileSeek, -1);
}
