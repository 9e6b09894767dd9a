#include "WindowsPlayer/ManagedStackCapture.h"

#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"

#include <cstring>

namespace
{
// Appends text to the name at used (at most size - 1 characters in all, always ended).
size_t Append(char* name, size_t size, size_t used, const char* text)
{
    if (text == nullptr)
        return used;
    while (*text != 0 && used + 1 < size)
        name[used++] = *text++;
    name[used] = 0;
    return used;
}

gboolean RecordFrame(MonoMethod* method, MonoDomain* domain, void* codeStart, int offset, void* data)
{
    ManagedStackCapture& capture = *static_cast<ManagedStackCapture*>(data);
    const int index = capture.count.load(std::memory_order_relaxed);
    if (index >= ManagedStackCapture::kMaxFrames)
        return TRUE;
    ManagedStackCapture::Frame& frame = capture.frames[index];
    frame.address = reinterpret_cast<uint64_t>(codeStart) + static_cast<uint64_t>(static_cast<int64_t>(offset));
    frame.codeStart = reinterpret_cast<uint64_t>(codeStart);
    frame.codeSize = 0;
    frame.domain = domain;
    frame.method = method;
    frame.gameCode = false;
    frame.shortName[0] = 0;
    frame.fullName[0] = 0;
    capture.count.store(index + 1, std::memory_order_release);
    return FALSE;
}

// The game's code is what its script assemblies hold; without the manager's list, whatever is not
// the runtime's core library.
bool IsGameImage(MonoImage* image)
{
    if (image == nullptr)
        return false;
    if (const MonoManager* manager = GetMonoManagerPtr(); manager != nullptr && manager->GetImageCount() > 0)
        return manager->GetAssemblyIndexFromImage(image) >= MonoManager::kScriptAssemblies;
    return mono_get_corlib == nullptr || image != mono_get_corlib();
}
} // namespace

void ManagedStackCapture::Reset()
{
    count.store(0);
    shortNamed.store(0);
    fullyNamed.store(0);
}

int ManagedStackCapture::Find(uint64_t address, int first) const
{
    const int found = count.load(std::memory_order_acquire);
    for (int i = first < 0 ? 0 : first; i < found; ++i)
    {
        const Frame& frame = frames[i];
        if (frame.codeSize != 0 ? address >= frame.codeStart && address - frame.codeStart < frame.codeSize
                                : address == frame.address || address == frame.address + 1)
            return i;
    }
    return -1;
}

const char* ManagedStackCapture::NameOf(int index) const
{
    if (index < 0 || index >= count.load(std::memory_order_acquire))
        return nullptr;
    if (index < fullyNamed.load(std::memory_order_acquire) && frames[index].fullName[0] != 0)
        return frames[index].fullName;
    if (index < shortNamed.load(std::memory_order_acquire) && frames[index].shortName[0] != 0)
        return frames[index].shortName;
    return nullptr;
}

void CaptureOwnManagedFrames(void* signalContext, ManagedStackCapture& capture)
{
    capture.Reset();
    // The runtime's walk from a signal's context: it reads the thread's own records and leaves
    // native code through the places where managed code called it. It returns at once on a thread
    // it does not know. Before the runtime starts, while it shuts down, and once it is unloaded,
    // nothing is walked.
    if (signalContext == nullptr || mono_stack_walk_async_safe == nullptr || mono_get_root_domain == nullptr ||
        mono_get_root_domain() == nullptr || (mono_runtime_is_shutting_down != nullptr && mono_runtime_is_shutting_down()))
        return;
    mono_stack_walk_async_safe(RecordFrame, signalContext, &capture);
    // The extent of each frame's code, from the runtime's code table (read without locks, as the
    // walk itself reads it), after the walk, which may hold entries of that table meanwhile.
    if (mono_jit_info_table_find == nullptr || mono_jit_info_get_code_start == nullptr ||
        mono_jit_info_get_code_size == nullptr)
        return;
    const int count = capture.count.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
    {
        ManagedStackCapture::Frame& frame = capture.frames[i];
        if (frame.domain == nullptr)
            continue;
        MonoJitInfo* info = mono_jit_info_table_find(static_cast<MonoDomain*>(frame.domain),
                                                     reinterpret_cast<char*>(static_cast<uintptr_t>(frame.address)));
        if (info == nullptr || reinterpret_cast<uint64_t>(mono_jit_info_get_code_start(info)) != frame.codeStart)
            continue;
        const int size = mono_jit_info_get_code_size(info);
        frame.codeSize = size > 0 ? static_cast<uint64_t>(size) : 0;
    }
}

void NameCapturedManagedFrames(ManagedStackCapture& capture)
{
    const int count = capture.count.load(std::memory_order_acquire);
    if (count == 0 || mono_method_get_name == nullptr || mono_method_get_class == nullptr ||
        mono_class_get_name == nullptr || mono_class_get_namespace == nullptr || mono_class_get_image == nullptr)
        return;
    // The short names only read the runtime's records of the method and its class.
    for (int i = 0; i < count; ++i)
    {
        ManagedStackCapture::Frame& frame = capture.frames[i];
        MonoMethod* method = static_cast<MonoMethod*>(frame.method);
        if (method != nullptr)
        {
            MonoClass* klass = mono_method_get_class(method);
            size_t used = 0;
            if (klass != nullptr)
            {
                const char* nameSpace = mono_class_get_namespace(klass);
                if (nameSpace != nullptr && nameSpace[0] != 0)
                {
                    used = Append(frame.shortName, sizeof(frame.shortName), used, nameSpace);
                    used = Append(frame.shortName, sizeof(frame.shortName), used, ".");
                }
                used = Append(frame.shortName, sizeof(frame.shortName), used, mono_class_get_name(klass));
                frame.gameCode = IsGameImage(mono_class_get_image(klass));
            }
            used = Append(frame.shortName, sizeof(frame.shortName), used, ":");
            Append(frame.shortName, sizeof(frame.shortName), used, mono_method_get_name(method));
        }
        capture.shortNamed.store(i + 1, std::memory_order_release);
    }
    if (mono_method_full_name == nullptr || g_free == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        ManagedStackCapture::Frame& frame = capture.frames[i];
        if (frame.method != nullptr)
            if (char* full = mono_method_full_name(static_cast<MonoMethod*>(frame.method), TRUE))
            {
                Append(frame.fullName, sizeof(frame.fullName), 0, full);
                g_free(full);
            }
        capture.fullyNamed.store(i + 1, std::memory_order_release);
    }
}
