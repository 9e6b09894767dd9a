#include "Platform/Windows/SharedWindows.h"

#include "Platform/Windows/CodePages.h"
#include "Platform/Windows/NamedMutex.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/QorvaString.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/ThreadStart.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr uint32_t kRequestMagic = 0x514D5347; // "QMSG"
constexpr uint32_t kMaxMessageName = 255;
constexpr uintptr_t kRemoteHandleBase = 0x40000002;

enum RequestKind : uint32_t
{
    kSendMessage = 0,
    kActivate = 1,
};

struct Request
{
    uint32_t magic;
    uint32_t kind;
    uint32_t timeoutMs;
    uint32_t nameLength;
    uint64_t wParam;
    int64_t lParam;
};

struct Reply
{
    int32_t ok;
    int32_t resultIsMessageId;
    int64_t result;
};

typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemUtility>> Text;

std::mutex gSharedWindowsLock;
typedef std::map<UINT, Text, std::less<UINT>, stl_allocator<std::pair<const UINT, Text>, kMemUtility>> MessageNames;
typedef std::vector<Text, stl_allocator<Text, kMemUtility>> TextList;
MessageNames* gMessageNames = nullptr;
TextList* gRemoteWindows = nullptr; // socket paths; handle = base + 4 * index

struct SharedWindow
{
    HWND window;
    int listenFd;
    Text path;
    std::thread thread;
};
typedef std::vector<SharedWindow*, stl_allocator<SharedWindow*, kMemUtility>> SharedList;
SharedList* gShared = nullptr;

Text WindowsFolder()
{
    Text folder = Text(PlatformRuntimeFolder()) + "/qorva-windows";
    mkdir(folder.c_str(), 0700);
    return folder;
}

bool ReadFully(int fd, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0)
    {
        ssize_t n = recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteFully(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void SetTimeouts(int fd, UINT timeoutMs)
{
    timeval tv;
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = static_cast<suseconds_t>((timeoutMs % 1000) * 1000);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

bool FillAddress(sockaddr_un& address, const Text& path)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Answers one request on the owner's side: the message runs on the window's own thread.
void Serve(SharedWindow* shared, int fd)
{
    SetTimeouts(fd, 1000);
    Request request;
    if (!ReadFully(fd, &request, sizeof(request)) || request.magic != kRequestMagic || request.nameLength > kMaxMessageName)
        return;
    char name[kMaxMessageName + 1] = {};
    if (!ReadFully(fd, name, request.nameLength))
        return;
    Reply reply{0, 0, 0};
    if (request.kind == kSendMessage)
    {
        UINT local = RegisterWindowMessageA(name);
        uintptr_t result = 0;
        if (local != 0 && SendMessageTimeoutW(shared->window, local, static_cast<WPARAM>(request.wParam),
                                              static_cast<LPARAM>(request.lParam), SMTO_BLOCK, request.timeoutMs, &result))
        {
            reply.ok = 1;
            reply.result = static_cast<int64_t>(result);
            reply.resultIsMessageId = result == local ? 1 : 0;
        }
    }
    else if (request.kind == kActivate)
    {
        // The restore runs on the window's thread through its own system-command handling.
        reply.ok = IsWindow(shared->window) ? 1 : 0;
        if (reply.ok && IsIconic(shared->window))
            reply.ok = PostMessageW(shared->window, WM_SYSCOMMAND, SC_RESTORE, 0) ? 1 : 0;
    }
    WriteFully(fd, &reply, sizeof(reply));
}

void ServeLoop(SharedWindow* shared)
{
    for (;;)
    {
        int fd = accept4(shared->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
        {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // the listening socket was shut down
        }
        Serve(shared, fd);
        close(fd);
    }
}

// Sends one request to a window of another process; false on no answer.
bool Exchange(HWND window, const Request& request, const char* name, Reply& reply)
{
    Text path;
    {
        std::lock_guard<std::mutex> guard(gSharedWindowsLock);
        uintptr_t v = reinterpret_cast<uintptr_t>(window);
        if (gRemoteWindows == nullptr || v < kRemoteHandleBase || (v - kRemoteHandleBase) % 4 != 0)
            return false;
        size_t index = (v - kRemoteHandleBase) / 4;
        if (index >= gRemoteWindows->size())
            return false;
        path = (*gRemoteWindows)[index];
    }
    sockaddr_un address;
    if (!FillAddress(address, path))
        return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The owner's answer may take the time-out on its side; the socket waits a little longer.
    SetTimeouts(fd, request.timeoutMs + 100);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
              WriteFully(fd, &request, sizeof(request)) && WriteFully(fd, name, request.nameLength) &&
              ReadFully(fd, &reply, sizeof(reply)) && reply.ok != 0;
    close(fd);
    return ok;
}
} // namespace

UINT RegisterWindowMessageA(const char* name)
{
    if (name == nullptr || name[0] == 0 || std::strlen(name) > kMaxMessageName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WCHAR wide[kMaxMessageName + 1];
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, kMaxMessageName + 1) == 0)
        return 0;
    UINT id = RegisterWindowMessageW(wide);
    if (id != 0)
    {
        std::lock_guard<std::mutex> guard(gSharedWindowsLock);
        if (gMessageNames == nullptr)
            gMessageNames = QORVA_NEW(MessageNames, kMemUtility)();
        (*gMessageNames)[id] = name;
    }
    return id;
}

bool IsOtherProcessWindow(HWND window)
{
    std::lock_guard<std::mutex> guard(gSharedWindowsLock);
    uintptr_t v = reinterpret_cast<uintptr_t>(window);
    return gRemoteWindows != nullptr && v >= kRemoteHandleBase && (v - kRemoteHandleBase) % 4 == 0 &&
           (v - kRemoteHandleBase) / 4 < gRemoteWindows->size();
}

LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            uintptr_t* result)
{
    if (!IsOtherProcessWindow(window))
        return SendMessageTimeoutW(window, message, wParam, lParam, flags, timeoutMs, result);
    Text name;
    {
        std::lock_guard<std::mutex> guard(gSharedWindowsLock);
        // Only registered messages without pointers can reach another process.
        if (gMessageNames == nullptr || gMessageNames->find(message) == gMessageNames->end())
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        name = (*gMessageNames)[message];
    }
    Request request{kRequestMagic, kSendMessage, timeoutMs, static_cast<uint32_t>(name.size()), static_cast<uint64_t>(wParam),
                    static_cast<int64_t>(lParam)};
    Reply reply;
    if (!Exchange(window, request, name.c_str(), reply))
    {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    if (result != nullptr)
        *result = reply.resultIsMessageId ? static_cast<uintptr_t>(message) : static_cast<uintptr_t>(reply.result);
    return 1;
}

BOOL EnumOtherProcessWindows(WNDENUMPROC proc, LPARAM param)
{
    if (proc == nullptr)
        return FALSE;
    const Text folder = WindowsFolder();
    const Text ownPrefix = Format("%d-", static_cast<int>(getpid())).c_str();
    std::vector<HWND, stl_allocator<HWND, kMemTempAlloc>> found;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            Text file = entry->d_name;
            if (file.size() < 6 || file.compare(file.size() - 5, 5, ".sock") != 0 || file.rfind(ownPrefix, 0) == 0)
                continue;
            const int pid = std::atoi(file.c_str());
            Text path = folder + "/" + file;
            if (pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH))
            {
                unlink(path.c_str()); // left by a process that is gone
                continue;
            }
            std::lock_guard<std::mutex> guard(gSharedWindowsLock);
            if (gRemoteWindows == nullptr)
                gRemoteWindows = QORVA_NEW(TextList, kMemUtility)();
            size_t index = 0;
            while (index < gRemoteWindows->size() && (*gRemoteWindows)[index] != path)
                index++;
            if (index == gRemoteWindows->size())
                gRemoteWindows->push_back(path);
            found.push_back(reinterpret_cast<HWND>(kRemoteHandleBase + 4 * index));
        }
        closedir(dir);
    }
    for (HWND window : found)
        if (!proc(window, param))
            break;
    return TRUE;
}

BOOL PlatformShareWindow(HWND window)
{
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(gSharedWindowsLock);
    if (gShared == nullptr)
        gShared = QORVA_NEW(SharedList, kMemUtility)();
    for (SharedWindow* s : *gShared)
        if (s->window == window)
            return TRUE;
    Text path = WindowsFolder() + Format("/%d-%llx.sock", static_cast<int>(getpid()),
                                         static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window))).c_str();
    sockaddr_un address;
    if (!FillAddress(address, path))
        return FALSE;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return FALSE;
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 8) != 0)
    {
        close(fd);
        return FALSE;
    }
    SharedWindow* shared = QORVA_NEW(SharedWindow, kMemUtility)();
    shared->window = window;
    shared->listenFd = fd;
    shared->path = path;
    shared->thread = StartEngineThread("Shared Window Server", [shared] { ServeLoop(shared); });
    gShared->push_back(shared);
    return TRUE;
}

void PlatformUnshareWindow(HWND window)
{
    SharedWindow* shared = nullptr;
    {
        std::lock_guard<std::mutex> guard(gSharedWindowsLock);
        if (gShared == nullptr)
            return;
        for (auto it = gShared->begin(); it != gShared->end(); ++it)
            if ((*it)->window == window)
            {
                shared = *it;
                gShared->erase(it);
                break;
            }
    }
    if (shared == nullptr)
        return;
    unlink(shared->path.c_str());
    shutdown(shared->listenFd, SHUT_RDWR);
    shared->thread.join();
    close(shared->listenFd);
    QORVA_DELETE(shared, kMemUtility);
}

BOOL PlatformActivateOtherProcessWindow(HWND window)
{
    Request request{kRequestMagic, kActivate, 200, 0, 0, 0};
    Reply reply;
    return Exchange(window, request, "", reply) ? TRUE : FALSE;
}
