/*
 * Named memory mappings and process-shared recursive mutexes, offered through Win32-style calls
 * and built on POSIX shared memory objects. A mapping handle is a slot number in a fixed table
 * local to the process, while a mutex handle is a 64-bit value from which the shared object's name
 * can be rebuilt, so another process can open the mutex from the number alone. A wait finds or
 * opens the mutex, counts the caller as a user, and blocks without holding the table lock; the
 * matching release gives that use back. One process-wide lock guards the mapping, view and mutex
 * tables together with the owner, depth and user counts. Closing a handle removes the object's
 * name only in the process that created it.
 */
#include "Platform/Windows/SharedMemory.h"

#include "Platform/Windows/WinKernel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// g++ defines __SANITIZE_THREAD__; clang tells through __has_feature.
#if defined(__SANITIZE_THREAD__)
#define SHARED_MUTEX_UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// This test has an #if of its own because a compiler without __has_feature could not parse the
// call, even behind a defined() check in the same condition.
#define SHARED_MUTEX_UNDER_THREAD_SANITIZER 1
#endif
#endif
#if defined(SHARED_MUTEX_UNDER_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace
{
constexpr int kMaxMappings = 64;
// A soft limit: reaching it evicts one idle foreign mutex, but when all of them are in use the new
// one is still added.
constexpr size_t kMaxForeignMutexes = 16;
// Bit 62 set with bit 63 clear marks a mutex handle. Mapping handles are 1 to 64, so the two kinds
// cannot collide.
constexpr uint64_t kMutexHandleTag = 1ull << 62;
constexpr uint32_t kSharedMutexMagic = 0x584D5351; // "QSMX"
constexpr uint32_t kMutexLayoutVersion = 1;

struct Mapping
{
    // -1 marks a free slot; the lookup and the slot search both rely on it.
    int fd = -1;
    size_t size = 0;
    std::string shmName;
    // Set when this process made the object, which makes it the one to unlink the name on close.
    bool created = false;
};

// The content of the shared object, read by other processes too. Its layout and size must agree
// between them, so a change here calls for a new kMutexLayoutVersion.
struct SharedMutexBlock
{
    uint32_t magic;
    uint32_t version;
    pthread_mutex_t mutex;
};

struct LocalMutex
{
    SharedMutexBlock* block = nullptr;
    std::string shmName;
    bool creator = false;
    // Raised once per wait and kept while the mutex is held, so a recursive holder counts several
    // times. Above zero, the entry may be neither evicted nor closed, because a thread still uses
    // its pointer outside the table lock.
    int users = 0; // threads of this process waiting on it or holding it
    // The holder in this process and its recursion depth (depth 0: not held here). Checked before
    // an unlock, so that a thread that does not hold it is refused without touching the mutex.
    pthread_t owner{};
    int depth = 0;
};

std::mutex gSharedMemoryLock;
Mapping gMappings[kMaxMappings];
// Start address of a view to its length, which munmap needs and UnmapViewOfFile is not given.
std::map<const void*, size_t> gViews;
// Waiters keep pointers to the entries after dropping the lock. That works because std::map does
// not move its nodes when others are inserted or erased.
std::map<uint64_t, LocalMutex> gMutexes;
uint32_t gMutexSerial = 0;

// Turns a caller's name into a single shm name component. Bytes outside letters, digits, '.' and
// '-' become "_" and two hex digits, so "a b/c" gives "a_20b_2fc". The underscore is escaped as
// well ("_5f"), which keeps different names from meeting in the same result.
std::string ShmName(const char* prefix, const char* name)
{
    std::string out = prefix;
    for (const char* p = name; *p != 0; ++p)
    {
        unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')
            out += static_cast<char>(c);
        else
        {
            char hex[4];
            std::snprintf(hex, sizeof(hex), "_%02x", c);
            out += hex;
        }
    }
    return out;
}

// Splits the handle into the creator's process id (bits 32 to 61) and its serial (low 32 bits).
// Handle 0x400004D200000001 gives "/qorva-mtx-1234-1".
std::string MutexShmName(uint64_t id)
{
    char name[64];
    std::snprintf(name, sizeof(name), "/qorva-mtx-%u-%u", static_cast<unsigned>((id >> 32) & 0x3FFFFFFFu),
                  static_cast<unsigned>(id & 0xFFFFFFFFu));
    return name;
}

// The table index of an open mapping, or -1. It reads gMappings, so the caller must hold
// gSharedMemoryLock.
int MappingIndex(HANDLE handle)
{
    const intptr_t value = reinterpret_cast<intptr_t>(handle);
    if (value < 1 || value > kMaxMappings || gMappings[value - 1].fd < 0)
        return -1;
    return static_cast<int>(value - 1);
}

bool IsMutexHandleValue(HANDLE handle)
{
    const uint64_t value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    // Requiring exactly 1 in the top two bits turns away INVALID_HANDLE_VALUE, whose top bits are
    // both set. A zero process id is refused too.
    return (value >> 62) == 1 && ((value >> 32) & 0x3FFFFFFFu) != 0;
}

// Maps a shared mutex object of another process after checking its size and magic.
SharedMutexBlock* OpenForeignMutex(const std::string& name)
{
    int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    struct stat info;
    void* view = MAP_FAILED;
    // The size must match before mapping: touching pages beyond the object's end raises SIGBUS,
    // and an object its creator has not yet sized still has length 0.
    if (fstat(fd, &info) == 0 && static_cast<size_t>(info.st_size) == sizeof(SharedMutexBlock))
        view = mmap(nullptr, sizeof(SharedMutexBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid without the descriptor.
    close(fd);
    if (view == MAP_FAILED)
        return nullptr;
    SharedMutexBlock* block = static_cast<SharedMutexBlock*>(view);
    if (block->magic != kSharedMutexMagic || block->version != kMutexLayoutVersion)
    {
        munmap(view, sizeof(SharedMutexBlock));
        return nullptr;
    }
    return block;
}

// Drops a foreign mutex no thread of this process uses, to keep the table bounded when another
// process keeps handing out new handle values.
void EvictUnusedForeignMutex()
{
    for (auto it = gMutexes.begin(); it != gMutexes.end(); ++it)
        if (!it->second.creator && it->second.users == 0)
        {
            munmap(it->second.block, sizeof(SharedMutexBlock));
            gMutexes.erase(it);
            return;
        }
}

// The mutex of a handle, opened on first use in this process; counts the caller as a user.
LocalMutex* AcquireMutex(HANDLE handle)
{
    if (!IsMutexHandleValue(handle))
        return nullptr;
    const uint64_t id = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    std::lock_guard<std::mutex> guard(gSharedMemoryLock);
    auto it = gMutexes.find(id);
    if (it == gMutexes.end())
    {
        const std::string name = MutexShmName(id);
        SharedMutexBlock* block = OpenForeignMutex(name);
        if (block == nullptr)
            return nullptr;
        size_t foreign = 0;
        for (const auto& entry : gMutexes)
            foreign += entry.second.creator ? 0 : 1;
        if (foreign >= kMaxForeignMutexes)
            EvictUnusedForeignMutex();
        LocalMutex local;
        local.block = block;
        local.shmName = name;
        it = gMutexes.emplace(id, local).first;
    }
    // Counted under the same lock as the lookup, so no other thread can evict or close the entry
    // before the caller uses it.
    ++it->second.users;
    return &it->second;
}

void ReleaseUser(LocalMutex* local)
{
    std::lock_guard<std::mutex> guard(gSharedMemoryLock);
    --local->users;
}
} // namespace

HANDLE CreateFileMappingA(HANDLE file, void*, DWORD protect, DWORD sizeHigh, DWORD sizeLow, const char* name)
{
    const uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    // Only named, read-write mappings without a backing file are supported, from 1 byte to 16 GiB.
    if (file != INVALID_HANDLE_VALUE || protect != PAGE_READWRITE || name == nullptr || name[0] == 0 ||
        std::strlen(name) > 200 || size == 0 || size > (1ull << 34))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string shmName = ShmName("/qorva-shm-", name);
    bool created = true;
    // O_EXCL tells creating from opening: EEXIST means the object is already there, and it is then
    // opened as it stands.
    int fd = shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST)
    {
        created = false;
        fd = shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0);
    }
    if (fd < 0)
    {
        SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    struct stat info;
    // Only the creator sets the size. For an existing object the requested size is ignored and
    // fstat supplies the real one, which later bounds the views.
    if ((created && ftruncate(fd, static_cast<off_t>(size)) != 0) || fstat(fd, &info) != 0)
    {
        // Saved first, since close and shm_unlink may overwrite errno.
        const int error = errno;
        close(fd);
        if (created)
            shm_unlink(shmName.c_str());
        SetLastError(error == ENOSPC ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(gSharedMemoryLock);
    for (int i = 0; i < kMaxMappings; ++i)
        if (gMappings[i].fd < 0)
        {
            gMappings[i].fd = fd;
            gMappings[i].size = static_cast<size_t>(info.st_size);
            gMappings[i].shmName = shmName;
            gMappings[i].created = created;
            // Success also sets the last error: ERROR_ALREADY_EXISTS is how the caller learns that
            // it opened an existing object and should not initialise it as new.
            SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
            // Offset by one so that slot 0 does not yield a null handle.
            return reinterpret_cast<HANDLE>(static_cast<intptr_t>(i + 1));
        }
    close(fd);
    if (created)
        shm_unlink(shmName.c_str());
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes)
{
    std::lock_guard<std::mutex> guard(gSharedMemoryLock);
    const int index = MappingIndex(mapping);
    const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
    if (index < 0 || access != FILE_MAP_ALL_ACCESS)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const Mapping& m = gMappings[index];
    // Zero bytes means from the offset to the end: with a size of 10000 and an offset of 4096 the
    // view is 5904 bytes long.
    const size_t length = bytes != 0 ? bytes : (offset < m.size ? m.size - offset : 0);
    // mmap needs a page-aligned offset. The offset is compared with the size before the
    // subtraction, which would otherwise wrap around and let an overlong view through.
    if (length == 0 || offset % static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) != 0 || offset > m.size ||
        length > m.size - offset)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    void* view = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, m.fd, static_cast<off_t>(offset));
    if (view == MAP_FAILED)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Recorded apart from the mapping, so a view outlives the closing of its handle and can still
    // be unmapped.
    gViews[view] = length;
    return view;
}

BOOL UnmapViewOfFile(const void* view)
{
    std::lock_guard<std::mutex> guard(gSharedMemoryLock);
    auto it = gViews.find(view);
    if (it == gViews.end())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    munmap(const_cast<void*>(it->first), it->second);
    gViews.erase(it);
    return TRUE;
}

// Makes the mutex in a new shared object named after the handle value. "Unnamed" holds for the
// caller only, who passes the handle's number to other processes.
HANDLE CreateUnnamedSharedMutex(BOOL initialOwner)
{
    uint64_t id;
    {
        std::lock_guard<std::mutex> guard(gSharedMemoryLock);
        // The serial is raised before use, so the first handle of a process ends in 1.
        id = kMutexHandleTag | (static_cast<uint64_t>(getpid() & 0x3FFFFFFF) << 32) | ++gMutexSerial;
    }
    const std::string name = MutexShmName(id);
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    void* view = MAP_FAILED;
    if (ftruncate(fd, sizeof(SharedMutexBlock)) == 0)
        view = mmap(nullptr, sizeof(SharedMutexBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (view == MAP_FAILED)
    {
        shm_unlink(name.c_str());
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    SharedMutexBlock* block = static_cast<SharedMutexBlock*>(view);
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    // Robust, so that when a holder dies the next locker gets EOWNERDEAD instead of waiting
    // forever.
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&block->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    block->version = kMutexLayoutVersion;
    // Written last: the object starts zero-filled, so a process that opens it before
    // initialisation is finished fails the magic check.
    __atomic_store_n(&block->magic, kSharedMutexMagic, __ATOMIC_RELEASE);
    {
        std::lock_guard<std::mutex> guard(gSharedMemoryLock);
        LocalMutex local;
        local.block = block;
        local.shmName = name;
        local.creator = true;
        gMutexes.emplace(id, local);
    }
    HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(id));
    // Goes through the ordinary wait, so that owner, depth and user count are recorded as for any
    // other holder.
    if (initialOwner)
        WaitForSingleObject(handle, INFINITE);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    // From here the entry is pinned by the user count, so the lock below can block without
    // gSharedMemoryLock. Holding that one while waiting would stop the owner from releasing.
    LocalMutex* local = AcquireMutex(handle);
    if (local == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    int result;
    if (milliseconds == INFINITE)
        result = pthread_mutex_lock(&local->block->mutex);
    else
    {
        // pthread_mutex_timedlock (the real-time clock) rather than the monotonic clocklock: the
        // thread sanitizer follows only the former.
        timespec deadline;
        // The deadline is absolute. At 10.7 s, a wait of 2500 ms gives 12 s and 1200000000 ns,
        // which the carry turns into 13.2 s. With 0 ms the deadline has already passed, yet a free
        // mutex is still taken, so the call acts as a poll.
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += milliseconds / 1000;
        deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L)
        {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        result = pthread_mutex_timedlock(&local->block->mutex, &deadline);
    }
    if (result == EOWNERDEAD || result == 0)
    {
        if (result == EOWNERDEAD)
        {
            // Must precede the unlock: a robust mutex released without being marked consistent
            // becomes permanently unusable. The caller hears WAIT_ABANDONED, as the data it guards
            // may be half changed.
            pthread_mutex_consistent(&local->block->mutex);
#if defined(SHARED_MUTEX_UNDER_THREAD_SANITIZER)
            // The thread sanitizer's hook of the timed lock counts only a plain success as taken:
            // an abandoned mutex taken with a timeout is announced to it here, or the owner's
            // release would be reported as the unlock of a mutex it never locked.
            if (milliseconds != INFINITE)
            {
                __tsan_mutex_pre_lock(&local->block->mutex, __tsan_mutex_try_lock);
                __tsan_mutex_post_lock(&local->block->mutex, __tsan_mutex_try_lock, 0);
            }
#endif
        }
        std::lock_guard<std::mutex> guard(gSharedMemoryLock);
        local->owner = pthread_self();
        ++local->depth;
        return result == 0 ? WAIT_OBJECT_0 : WAIT_ABANDONED; // still a user: it is held
    }
    ReleaseUser(local);
    if (result == ETIMEDOUT)
        return WAIT_TIMEOUT;
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

BOOL ReleaseMutex(HANDLE handle)
{
    if (!IsMutexHandleValue(handle))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    LocalMutex* local = nullptr;
    {
        std::lock_guard<std::mutex> guard(gSharedMemoryLock);
        auto it = gMutexes.find(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)));
        if (it == gMutexes.end())
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        local = &it->second;
        // The depth is tested first, since the owner field keeps its last value after a release.
        if (local->depth == 0 || !pthread_equal(local->owner, pthread_self()))
        {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        // Lowered before the unlock: once the mutex is free, another thread may take it and write
        // its own owner and depth. The user count still pins the entry until ReleaseUser.
        --local->depth;
    }
    pthread_mutex_unlock(&local->block->mutex);
    ReleaseUser(local);
    return TRUE;
}

// Judges by the value's form alone, without a table lookup: a closed mapping handle or a mutex not
// opened here also passes.
bool IsSharedMemoryHandle(HANDLE handle)
{
    const intptr_t value = reinterpret_cast<intptr_t>(handle);
    return (value >= 1 && value <= kMaxMappings) || IsMutexHandleValue(handle);
}

BOOL CloseSharedMemoryHandle(HANDLE handle)
{
    std::lock_guard<std::mutex> guard(gSharedMemoryLock);
    const int index = MappingIndex(handle);
    if (index >= 0)
    {
        Mapping& m = gMappings[index];
        close(m.fd);
        // Unlinking removes just the name. Descriptors and views already open keep working, while
        // a later create with that name makes a new object.
        if (m.created)
            shm_unlink(m.shmName.c_str());
        m = Mapping();
        return TRUE;
    }
    if (IsMutexHandleValue(handle))
    {
        auto it = gMutexes.find(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)));
        // A mutex that is held or waited on is not closed: the call fails with
        // ERROR_INVALID_HANDLE and leaves the entry in place.
        if (it != gMutexes.end() && it->second.users == 0)
        {
            if (it->second.creator)
                shm_unlink(it->second.shmName.c_str());
            munmap(it->second.block, sizeof(SharedMutexBlock));
            gMutexes.erase(it);
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
