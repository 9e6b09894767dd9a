/*
 * Builds mutex handles out of locked files: CreateMutexA turns the name into a path under
 * PlatformRuntimeFolder, opens it and tries to lock it, and the outcome decides the error code.
 * The descriptor lives in a heap MutexHandle until CloseHandle frees it. CloseHandle also takes
 * other kinds of handle and offers them to their owners first. The desktop calls share one
 * constant handle and read the name from the environment at each query.
 */
#include "Platform/Windows/NamedMutex.h"
#include "Platform/Windows/WinDeviceFiles.h"
#include "Platform/Windows/WinSecurity.h"

#include "Platform/Windows/CodePages.h"
#include "Platform/Windows/SharedMemory.h"
#include "Platform/Windows/WinKernel.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/QorvaString.h"
#include "Foundation/Strings/StringFormat.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr uint32_t kMutexMagic = 0x5854554D; // "MUTX"
// Not an address: it is handed out and compared, never dereferenced.
constexpr uintptr_t kDesktopHandle = 0xDE5C;

struct MutexHandle
{
    uint32_t magic;
    int fd;
};

QorvaStr DesktopName()
{
    const char* display = getenv("DISPLAY");
    return display != nullptr && display[0] != 0 ? QorvaStr(display) : QorvaStr("Default");
}

// A file name for the mutex: characters outside [A-Za-z0-9._-] become '_' followed by their hex
// value, so that different names never share a file.
QorvaStr FileNameFor(const char* name)
{
    // The underscore is escaped too, which keeps the mapping one-to-one: "a_b" gives "a_5fb" and
    // "a b" gives "a_20b".
    QorvaStr out = "qorva-mutex-";
    for (const char* p = name; *p != 0; ++p)
    {
        unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')
            out += static_cast<char>(c);
        else
            out += Format("_%02x", c);
    }
    return out;
}
} // namespace

const char* PlatformRuntimeFolder()
{
    static std::mutex lock;
    static char folder[4096];
    std::lock_guard<std::mutex> guard(lock);
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    QorvaStr path;
    if (runtime != nullptr && runtime[0] == '/')
        path = runtime;
    else
    {
        const char* tmp = getenv("TMPDIR");
        path = Format("%s/qorva-%u", tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp", static_cast<unsigned>(getuid()));
        mkdir(path.c_str(), 0700);
    }
    std::snprintf(folder, sizeof(folder), "%s", path.c_str());
    return folder;
}

HANDLE CreateMutexA(void*, BOOL initialOwner, const char* name)
{
    if (name == nullptr)
        return CreateUnnamedSharedMutex(initialOwner);
    if (name[0] == 0 || std::strlen(name) > 200)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    QorvaStr path = QorvaStr(PlatformRuntimeFolder()) + "/" + FileNameFor(name);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // LOCK_NB returns at once instead of waiting for the holder. The lock belongs to the open file
    // description, and each open makes a new one, so a second handle in the same process conflicts
    // too.
    bool created = flock(fd, LOCK_EX | LOCK_NB) == 0;
    MutexHandle* handle = QORVA_NEW(MutexHandle, kMemUtility)();
    handle->magic = kMutexMagic;
    handle->fd = fd;
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

BOOL CloseHandle(HANDLE handle)
{
    // The other kinds must be ruled out before the cast, because the magic test reads through the
    // pointer.
    if (IsSharedMemoryHandle(handle))
        return CloseSharedMemoryHandle(handle);
    if (PlatformCloseTokenHandle(handle))
        return TRUE;
    if (PlatformCloseDeviceHandle(handle))
        return TRUE;
    MutexHandle* mutex = static_cast<MutexHandle*>(handle);
    if (mutex == nullptr || mutex->magic != kMutexMagic)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Closing drops the lock if this handle held it; the file stays on disk for the next creator
    // to lock.
    close(mutex->fd);
    mutex->magic = 0;
    QORVA_DELETE(mutex, kMemUtility);
    return TRUE;
}

HDESK GetThreadDesktop(DWORD)
{
    return reinterpret_cast<HDESK>(kDesktopHandle);
}

BOOL GetUserObjectInformationA(HANDLE object, int index, void* info, DWORD length, DWORD* lengthNeeded)
{
    if (object != reinterpret_cast<HANDLE>(kDesktopHandle) || index != UOI_NAME)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    QorvaStr name = DesktopName();
    // Counts the terminator, so ":0" needs 3 bytes. The size is stored before the buffer test so
    // that a call with null info can ask for it.
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (lengthNeeded != nullptr)
        *lengthNeeded = needed;
    if (info == nullptr || length < needed)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(info, name.c_str(), needed);
    return TRUE;
}
