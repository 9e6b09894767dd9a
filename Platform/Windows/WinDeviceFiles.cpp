// HID device files over hidraw, the raw-input device list and device-interface notifications.

#include "Platform/Windows/WinDeviceFiles.h"

#include "Platform/Windows/CodePages.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/hidraw.h>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace
{
// Presents Linux hidraw nodes, and devices supplied by an optional provider, through Win32-style
// calls. CreateFileW turns a path into a heap-allocated DeviceFile; ReadFile and
// GetOverlappedResult both fetch reports through ReadNode, and PlatformCloseDeviceHandle frees the
// object. No thread reads in the background: a pending read moves on when GetOverlappedResult is
// called, and hot-plug news is delivered when PlatformPumpDeviceNotifications runs on a registered
// window's thread. The raw-input calls use separate number handles that stand for paths and need
// no open device. Folder settings, known paths and registrations are process-wide, each group
// behind its own mutex.
constexpr uint32_t kDeviceMagic = 0x48494446;  // "HIDF"
constexpr uint32_t kEventMagic = 0x45564E54;   // "EVNT"
constexpr uint32_t kNotifyMagic = 0x444E4F54;  // "DNOT"

// {4D1E55B2-F16F-11CF-88CB-001111000030}, the HID device-interface class.
constexpr GUID kHidGuid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// Not owned. An open DeviceFile keeps the provider it was opened with, so replacing this pointer
// affects later lookups only, and the old provider must outlive the files opened through it.
std::atomic<PlatformHidDeviceProvider*> gProvider{nullptr};

// The provider when it owns the path.
PlatformHidDeviceProvider* ProviderOf(const std::string& path)
{
    // Loaded once into a local, so the null test, the OwnsPath call and the returned pointer all
    // concern the same provider even if another thread stores a new one meanwhile.
    PlatformHidDeviceProvider* provider = gProvider.load();
    return provider != nullptr && provider->OwnsPath(path) ? provider : nullptr;
}

// Guards the flag and both folder strings below. It is not recursive, so ReadFolders has to
// release it before its callers lock it again.
std::mutex gFolderLock;
bool gFoldersRead = false;
std::string gDeviceFolder = "/dev";
std::string gClassFolder = "/sys/class/hidraw";

// Takes the environment overrides once, on first use; later changes to the environment have no
// effect. An unset or empty variable leaves the default folder in place.
void ReadFolders()
{
    std::lock_guard<std::mutex> guard(gFolderLock);
    if (gFoldersRead)
        return;
    gFoldersRead = true;
    if (const char* dev = std::getenv("QORVA_HID_DEVICE_FOLDER"); dev != nullptr && *dev != 0)
        gDeviceFolder = dev;
    if (const char* cls = std::getenv("QORVA_HID_CLASS_FOLDER"); cls != nullptr && *cls != 0)
        gClassFolder = cls;
}

std::string DeviceFolder()
{
    ReadFolders();
    std::lock_guard<std::mutex> guard(gFolderLock);
    return gDeviceFolder;
}

std::string ClassFolder()
{
    ReadFolders();
    std::lock_guard<std::mutex> guard(gFolderLock);
    return gClassFolder;
}

// Null or unconvertible text gives an empty string, which CreateFileW then reports as a file not
// found unless the provider claims it.
std::string ToUtf8(LPCWSTR text)
{
    if (text == nullptr)
        return std::string();
    // A length of -1 makes the count include the terminator: "/dev/hidraw3" needs 13 bytes, and
    // the final resize drops the string to 12 so no stray zero ends up inside it.
    int needed = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return std::string();
    std::string out(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), needed, nullptr, nullptr);
    out.resize(static_cast<size_t>(needed - 1));
    return out;
}

std::u16string ToUtf16(const std::string& text)
{
    int needed = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (needed <= 0)
        return std::u16string();
    std::u16string out(static_cast<size_t>(needed), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), needed);
    out.resize(static_cast<size_t>(needed - 1));
    return out;
}

// Accepts "hidraw" followed by at least one digit and nothing else. "hidraw12" passes; "hidraw",
// "hidraw1a" and "hidraw1/x" do not, which also keeps further path parts out of names built from
// user paths.
bool IsHidrawName(const char* name)
{
    if (std::strncmp(name, "hidraw", 6) != 0 || name[6] == 0)
        return false;
    for (const char* c = name + 6; *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

// The node name ("hidraw3") of a path in the device folder, empty for anything else.
std::string NodeNameOfPath(const std::string& path)
{
    // With folder "/dev", the path "/dev/hidraw3" has a slash at index 4 and the name starts at
    // index 5. Testing the size first keeps path[folder.size()] within the string, and testing the
    // slash rejects a sibling such as "/device/hidraw3".
    const std::string folder = DeviceFolder();
    if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 || path[folder.size()] != '/')
        return std::string();
    std::string name = path.substr(folder.size() + 1);
    return IsHidrawName(name.c_str()) ? name : std::string();
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // An empty file still counts as success and leaves out empty, so callers that need content
    // have to check for it.
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// "KEY=value" of the node's uevent file.
std::string UeventValue(const std::string& node, const char* key)
{
    std::ifstream in(ClassFolder() + "/" + node + "/device/uevent");
    std::string line;
    // The equals sign is part of the prefix, so asking for HID_ID cannot match a longer key that
    // merely starts the same way. The first matching line wins; a missing file or key gives an
    // empty string.
    const std::string prefix = std::string(key) + "=";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line.substr(prefix.size());
    return std::string();
}

// The report descriptor from the class folder, else from the open node; false when neither has one.
bool ReadDescriptor(const std::string& node, int fd, std::vector<uint8_t>& out)
{
    // The class folder comes first because it can describe a node this process may not open. That
    // is also why fd may be -1 here.
    if (ReadWholeFile(ClassFolder() + "/" + node + "/device/report_descriptor", out))
        return true;
    if (fd < 0)
        return false;
    int size = 0;
    if (ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE)
        return false;
    hidraw_report_descriptor descriptor{};
    // The kernel reads this field to learn how many bytes to copy, so it must be set before the
    // second ioctl. The check above keeps it within the fixed value array.
    descriptor.size = static_cast<uint32_t>(size);
    if (ioctl(fd, HIDIOCGRDESC, &descriptor) < 0)
        return false;
    out.assign(descriptor.value, descriptor.value + size);
    return true;
}

// State behind one device handle. Either provider and providerReader are set, or fd and node are;
// provider being non-null is the test used throughout. The fields are plain and unlocked, so one
// handle must not be used from two threads at once.
struct DeviceFile
{
    // Must stay the first member, as in EventObject: AsDevice and AsEvent read it before they know
    // which of the two types the handle points to.
    uint32_t magic = kDeviceMagic;
    int fd = -1;
    // A provider's device reads through its reader instead of a node.
    int providerReader = -1;
    PlatformHidDeviceProvider* provider = nullptr;
    std::string node;
    std::string path;
    bool overlapped = false;
    // True until a parsed descriptor says otherwise, so a node whose descriptor cannot be read
    // passes its bytes through unchanged.
    bool numberedReports = true;
    // Set when a read finds the device missing and never cleared. A device that comes back under
    // the same path needs a new CreateFileW.
    bool gone = false;
    // The outstanding overlapped read.
    bool pending = false;
    // The buffer and the OVERLAPPED belong to the caller and must stay alive until the read
    // completes or CancelIo forgets them. There is room for one outstanding read per handle.
    uint8_t* pendingBuffer = nullptr;
    DWORD pendingSize = 0;
    OVERLAPPED* pendingOverlapped = nullptr;
};

struct EventObject
{
    uint32_t magic = kEventMagic;
    bool manualReset = false;
    bool signalled = false;
};

// Checks the handle by reading through it, so anything other than null or INVALID_HANDLE_VALUE
// must point to a live object. The small numbers handed out by GetRawInputDeviceList are not
// pointers and must not reach this function.
DeviceFile* AsDevice(HANDLE handle)
{
    DeviceFile* file = static_cast<DeviceFile*>(handle);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && file->magic == kDeviceMagic ? file : nullptr;
}

EventObject* AsEvent(HANDLE handle)
{
    EventObject* event = static_cast<EventObject*>(handle);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && event->magic == kEventMagic ? event : nullptr;
}

// One non-blocking read into the buffer (with the 0 id byte for unnumbered reports). Returns the
// bytes read, 0 with ERROR_IO_PENDING when nothing waits, -1 with the error set otherwise.
long ReadNode(DeviceFile& file, uint8_t* buffer, DWORD size)
{
    if (file.gone)
    {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return -1;
    }
    if (size == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (file.provider != nullptr)
    {
        // The provider's result maps directly: positive is a byte count, zero means nothing is
        // waiting, and negative means the device has gone. Its reports are passed on as they are,
        // without the id byte handling below.
        const long got = file.provider->ReadReport(file.providerReader, buffer, size);
        if (got > 0)
            return got;
        if (got == 0)
        {
            SetLastError(ERROR_IO_PENDING);
            return 0;
        }
        file.gone = true;
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return -1;
    }
    // hidraw delivers unnumbered reports without an id, while Windows callers expect a leading 0.
    // An 8-byte report read into a 9-byte buffer lands at buffer + 1 with capacity 8, buffer[0]
    // becomes 0, and the function returns 9.
    uint8_t* target = file.numberedReports ? buffer : buffer + 1;
    const size_t capacity = file.numberedReports ? size : size - 1;
    ssize_t got;
    // A signal can interrupt the read before any data arrives; that is not a device error, so the
    // read is simply tried again.
    do
        got = read(file.fd, target, capacity);
    while (got < 0 && errno == EINTR);
    if (got > 0)
    {
        if (!file.numberedReports)
            buffer[0] = 0;
        return file.numberedReports ? got : got + 1;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
    {
        SetLastError(ERROR_IO_PENDING);
        return 0;
    }
    // got == 0 is tested before errno because a read that returns 0 does not set errno, which may
    // still hold an older value.
    if (got == 0 || errno == ENODEV || errno == EIO || errno == ENXIO)
    {
        file.gone = true;
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return -1;
    }
    SetLastError(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_FUNCTION);
    return -1;
}

// Records the outcome where GetOverlappedResult looks for it. The event is set last, after both
// result fields are filled, and an OVERLAPPED without an event is still completed.
void Complete(OVERLAPPED* overlapped, DWORD bytes, DWORD status)
{
    if (overlapped == nullptr)
        return;
    overlapped->Internal = status;
    overlapped->InternalHigh = bytes;
    if (EventObject* event = AsEvent(overlapped->hEvent))
        event->signalled = true;
}
}  // namespace

void PlatformSetHidFolders(const char* deviceFolder, const char* classFolder)
{
    // Forces the environment to be read now. Otherwise the first later DeviceFolder call would do
    // it and overwrite the folders set here.
    ReadFolders();
    std::lock_guard<std::mutex> guard(gFolderLock);
    gDeviceFolder = deviceFolder != nullptr ? deviceFolder : "/dev";
    gClassFolder = classFolder != nullptr ? classFolder : "/sys/class/hidraw";
}

std::string PlatformGetHidDeviceFolder() { return DeviceFolder(); }

void PlatformSetHidDeviceProvider(PlatformHidDeviceProvider* provider) { gProvider.store(provider); }

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, void*, DWORD disposition, DWORD flags, HANDLE)
{
    const std::string utf8 = ToUtf8(path);
    // The provider is asked before the device folder, so it can claim paths that do not look like
    // hidraw nodes. Only OPEN_EXISTING succeeds on either route, since devices cannot be created.
    if (PlatformHidDeviceProvider* provider = ProviderOf(utf8))
    {
        const int reader = disposition == OPEN_EXISTING ? provider->OpenReader(utf8) : -1;
        if (reader < 0)
        {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        DeviceFile* file = new DeviceFile();
        file->provider = provider;
        file->providerReader = reader;
        file->path = utf8;
        file->overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
        SetLastError(ERROR_SUCCESS);
        return file;
    }
    const std::string node = NodeNameOfPath(utf8);
    if (node.empty() || disposition != OPEN_EXISTING)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Asking for neither read nor write access, as callers do to query a device, still needs a
    // descriptor for the ioctls and so opens read-only.
    const int mode = (access & GENERIC_WRITE) != 0 ? ((access & GENERIC_READ) != 0 ? O_RDWR : O_WRONLY) : O_RDONLY;
    // O_NONBLOCK is what lets ReadNode report "nothing waiting"; without it ReadFile would block
    // inside read. O_CLOEXEC keeps the descriptor from leaking into programs this process starts.
    int fd = open(utf8.c_str(), mode | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        SetLastError(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED
                     : errno == ENOENT                 ? ERROR_FILE_NOT_FOUND
                                                       : ERROR_DEVICE_NOT_CONNECTED);
        return INVALID_HANDLE_VALUE;
    }
    DeviceFile* file = new DeviceFile();
    file->fd = fd;
    file->node = node;
    file->path = utf8;
    file->overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
    // The descriptor is parsed here just to learn whether reports carry an id byte, then freed.
    // Failure does not fail the open; numberedReports keeps its default.
    std::vector<uint8_t> descriptor;
    if (ReadDescriptor(node, fd, descriptor))
        if (PHIDP_PREPARSED_DATA parsed = PlatformParseReportDescriptor(descriptor.data(), descriptor.size()))
        {
            file->numberedReports = PlatformReportDescriptorNumbersReports(parsed);
            HidD_FreePreparsedData(parsed);
        }
    SetLastError(ERROR_SUCCESS);
    return file;
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD size, DWORD* read, OVERLAPPED* overlapped)
{
    DeviceFile* file = AsDevice(handle);
    if (file == nullptr || buffer == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (read != nullptr)
        *read = 0;
    if (overlapped != nullptr)
    {
        // Marks the operation unfinished and resets the event before trying the read, so a signal
        // or byte count left from an earlier use cannot be mistaken for this result.
        overlapped->Internal = ERROR_IO_PENDING;
        overlapped->InternalHigh = 0;
        if (EventObject* event = AsEvent(overlapped->hEvent))
            event->signalled = false;
    }
    long got = ReadNode(*file, static_cast<uint8_t*>(buffer), size);
    if (got > 0)
    {
        if (read != nullptr)
            *read = static_cast<DWORD>(got);
        Complete(overlapped, static_cast<DWORD>(got), ERROR_SUCCESS);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    // A read is left outstanding only if the file was opened with FILE_FLAG_OVERLAPPED and an
    // OVERLAPPED was passed. FALSE with ERROR_IO_PENDING then means the caller should poll
    // GetOverlappedResult with the same OVERLAPPED.
    if (got == 0 && overlapped != nullptr && file->overlapped)
    {
        file->pending = true;
        file->pendingBuffer = static_cast<uint8_t*>(buffer);
        file->pendingSize = size;
        file->pendingOverlapped = overlapped;
        SetLastError(ERROR_IO_PENDING);
    }
    return FALSE;
}

// Drives the outstanding read and then reports what is stored in the OVERLAPPED. The wait argument
// is ignored: with no report ready it returns FALSE with ERROR_IO_INCOMPLETE at once.
BOOL GetOverlappedResult(HANDLE handle, OVERLAPPED* overlapped, DWORD* transferred, BOOL)
{
    DeviceFile* file = AsDevice(handle);
    if (file == nullptr || overlapped == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (transferred != nullptr)
        *transferred = 0;
    // Matching the pointer stops a query about another OVERLAPPED from consuming a report meant
    // for the outstanding one. Once pending is false, repeated calls return the stored result
    // without reading again.
    if (file->pending && file->pendingOverlapped == overlapped)
    {
        long got = ReadNode(*file, file->pendingBuffer, file->pendingSize);
        if (got == 0)
        {
            SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        file->pending = false;
        // GetLastError still holds the error ReadNode has just set, so a lost device is stored in
        // Internal and reported below as ERROR_DEVICE_NOT_CONNECTED.
        Complete(overlapped, got > 0 ? static_cast<DWORD>(got) : 0, got > 0 ? ERROR_SUCCESS : GetLastError());
    }
    if (overlapped->Internal == ERROR_IO_PENDING)
    {
        SetLastError(ERROR_IO_INCOMPLETE);
        return FALSE;
    }
    if (transferred != nullptr)
        *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    if (overlapped->Internal != ERROR_SUCCESS)
    {
        SetLastError(static_cast<DWORD>(overlapped->Internal));
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CancelIo(HANDLE handle)
{
    DeviceFile* file = AsDevice(handle);
    if (file == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Forgets the caller's buffer and OVERLAPPED, after which GetOverlappedResult no longer writes
    // a report through them. Data waiting in the node stays there for the next read.
    file->pending = false;
    file->pendingBuffer = nullptr;
    file->pendingOverlapped = nullptr;
    return TRUE;
}

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, LPCWSTR)
{
    EventObject* event = new EventObject();
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    return event;
}

BOOL SetEvent(HANDLE handle)
{
    EventObject* event = AsEvent(handle);
    if (event == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->signalled = true;
    return TRUE;
}

BOOL ResetEvent(HANDLE handle)
{
    EventObject* event = AsEvent(handle);
    if (event == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->signalled = false;
    return TRUE;
}

// Returns false for a handle that is neither a device nor an event. The object is deleted here, so
// the handle must not be used again, and an outstanding read is dropped with it.
bool PlatformCloseDeviceHandle(HANDLE handle)
{
    if (DeviceFile* file = AsDevice(handle))
    {
        // A reader goes back to the provider that issued it, not to the one currently installed; a
        // provider file has fd -1 and nothing to close.
        if (file->provider != nullptr)
            file->provider->CloseReader(file->providerReader);
        else
            close(file->fd);
        file->magic = 0;
        delete file;
        return true;
    }
    if (EventObject* event = AsEvent(handle))
    {
        event->magic = 0;
        delete event;
        return true;
    }
    return false;
}

// Reads the descriptor afresh on each call. On success the caller owns the parsed data and
// releases it with HidD_FreePreparsedData.
BOOLEAN HidD_GetPreparsedData(HANDLE handle, PHIDP_PREPARSED_DATA* data)
{
    DeviceFile* file = AsDevice(handle);
    if (file == nullptr || data == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::vector<uint8_t> descriptor;
    std::string name;
    DWORD vendor = 0, product = 0;
    if (file->provider != nullptr ? !file->provider->DescribeDevice(file->path, descriptor, name, vendor, product)
                                  : !ReadDescriptor(file->node, file->fd, descriptor))
    {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    *data = PlatformParseReportDescriptor(descriptor.data(), descriptor.size());
    if (*data == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOLEAN HidD_GetProductString(HANDLE handle, void* buffer, ULONG bufferLength)
{
    DeviceFile* file = AsDevice(handle);
    if (file == nullptr || buffer == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::string name;
    if (file->provider != nullptr)
    {
        std::vector<uint8_t> descriptor;
        DWORD vendor = 0, product = 0;
        file->provider->DescribeDevice(file->path, descriptor, name, vendor, product);
    }
    else
        name = UeventValue(file->node, "HID_NAME");
    if (name.empty() && file->provider == nullptr)
    {
        // The ioctl is offered 255 of the 256 zeroed bytes, so the last one remains a terminator
        // even when the name is cut short.
        char raw[256] = {};
        if (ioctl(file->fd, HIDIOCGRAWNAME(sizeof(raw) - 1), raw) > 0)
            name = raw;
    }
    const std::u16string wide = ToUtf16(name);
    // bufferLength counts bytes, not characters: the name "Pad" needs (3 + 1) * 2 = 8. A buffer
    // that is too small is left untouched, and a device without a name yields an empty string and
    // success.
    if ((wide.size() + 1) * sizeof(char16_t) > bufferLength)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return TRUE;
}

void HidD_GetHidGuid(GUID* guid)
{
    if (guid != nullptr)
        *guid = kHidGuid;
}

// --- raw-input device list ---------------------------------------------------------------------

namespace
{
std::mutex gDeviceListLock;
// Handles are 1-based positions in this list of paths, which only grows.
std::vector<std::string> gKnownPaths;

// The same path gets the same handle for the life of the process, even after being unplugged and
// plugged in again. Positions start at 1 so that no device gets a null handle.
HANDLE HandleForPath(const std::string& path)
{
    std::lock_guard<std::mutex> guard(gDeviceListLock);
    auto found = std::find(gKnownPaths.begin(), gKnownPaths.end(), path);
    if (found == gKnownPaths.end())
    {
        gKnownPaths.push_back(path);
        // push_back may move the vector's storage and invalidate iterators, so the position is
        // taken again from the new end.
        found = gKnownPaths.end() - 1;
    }
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(found - gKnownPaths.begin()) + 1);
}

bool PathForHandle(HANDLE handle, std::string& path)
{
    std::lock_guard<std::mutex> guard(gDeviceListLock);
    uintptr_t position = reinterpret_cast<uintptr_t>(handle);
    if (position == 0 || position > gKnownPaths.size())
        return false;
    path = gKnownPaths[position - 1];
    return true;
}

// The hidraw nodes of the device folder in number order.
std::vector<std::string> ListNodes()
{
    // Sorting on the parsed number puts hidraw2 before hidraw10, which sorting the names as text
    // would reverse. Provider devices follow in the provider's own order, and a folder that cannot
    // be opened just adds no nodes.
    std::vector<std::pair<long, std::string> > nodes;
    const std::string folder = DeviceFolder();
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (IsHidrawName(entry->d_name))
                nodes.emplace_back(std::strtol(entry->d_name + 6, nullptr, 10), folder + "/" + entry->d_name);
        closedir(dir);
    }
    std::sort(nodes.begin(), nodes.end());
    std::vector<std::string> paths;
    for (auto& node : nodes)
        paths.push_back(node.second);
    if (PlatformHidDeviceProvider* provider = gProvider.load())
        for (std::string& path : provider->ListDevices())
            paths.push_back(std::move(path));
    return paths;
}

// For the sample below, index 1 gives 0x45E (1118) and index 2 gives 0x28E (654). A missing field
// or empty text gives 0, so a node without a readable uevent file reports both ids as 0.
DWORD HexField(const std::string& text, size_t index)
{
    // HID_ID=0003:0000045E:0000028E
    std::stringstream in(text);
    std::string part;
    for (size_t i = 0; std::getline(in, part, ':'); ++i)
        if (i == index)
            return static_cast<DWORD>(std::strtoul(part.c_str(), nullptr, 16));
    return 0;
}
}  // namespace

UINT GetRawInputDeviceList(RAWINPUTDEVICELIST* list, UINT* count, UINT entrySize)
{
    if (count == nullptr || entrySize != sizeof(RAWINPUTDEVICELIST))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<UINT>(-1);
    }
    // Listed anew on each call, so the number of devices may grow between a sizing call and the
    // filling call. The caller must be ready to see ERROR_INSUFFICIENT_BUFFER and try again with
    // the updated count.
    const std::vector<std::string> paths = ListNodes();
    if (list == nullptr)
    {
        *count = static_cast<UINT>(paths.size());
        return 0;
    }
    if (*count < paths.size())
    {
        *count = static_cast<UINT>(paths.size());
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return static_cast<UINT>(-1);
    }
    for (size_t i = 0; i < paths.size(); ++i)
        list[i] = RAWINPUTDEVICELIST{HandleForPath(paths[i]), RIM_TYPEHID};
    return static_cast<UINT>(paths.size());
}

// Works from the path behind the handle, so the device need not be open. With null data both
// commands store the needed size and return 0; a size too small stores it too, but fails.
UINT GetRawInputDeviceInfoW(HANDLE device, UINT command, void* data, UINT* size)
{
    std::string path;
    if (size == nullptr || !PathForHandle(device, path))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<UINT>(-1);
    }
    if (command == RIDI_DEVICENAME)
    {
        const std::u16string wide = ToUtf16(path);
        // For the name, size counts characters including the terminator: "/dev/hidraw3" needs 13.
        // For RIDI_DEVICEINFO below it counts bytes.
        const UINT needed = static_cast<UINT>(wide.size() + 1);
        if (data == nullptr || *size < needed)
        {
            *size = needed;
            if (data == nullptr)
                return 0;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return static_cast<UINT>(-1);
        }
        std::memcpy(data, wide.c_str(), needed * sizeof(char16_t));
        return needed;
    }
    if (command != RIDI_DEVICEINFO)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<UINT>(-1);
    }
    if (data == nullptr || *size < sizeof(RID_DEVICE_INFO))
    {
        *size = sizeof(RID_DEVICE_INFO);
        if (data == nullptr)
            return 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return static_cast<UINT>(-1);
    }
    const std::string node = NodeNameOfPath(path);
    std::vector<uint8_t> descriptor;
    bool read = false;
    DWORD providerVendor = 0, providerProduct = 0;
    PlatformHidDeviceProvider* provider = ProviderOf(path);
    if (provider != nullptr)
    {
        std::string name;
        read = provider->DescribeDevice(path, descriptor, name, providerVendor, providerProduct);
    }
    else
    {
        int fd = -1;
        // The node is opened only when the class folder has no descriptor, so a device this
        // process may not open can still be described. If the open fails too, fd stays -1 and
        // ReadDescriptor returns false.
        if (!ReadWholeFile(ClassFolder() + "/" + node + "/device/report_descriptor", descriptor))
            fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        read = !descriptor.empty() || ReadDescriptor(node, fd, descriptor);
        if (fd >= 0)
            close(fd);
    }
    PHIDP_PREPARSED_DATA parsed = read ? PlatformParseReportDescriptor(descriptor.data(), descriptor.size()) : nullptr;
    if (parsed == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<UINT>(-1);
    }
    HIDP_CAPS caps;
    HidP_GetCaps(parsed, &caps);
    HidD_FreePreparsedData(parsed);
    RID_DEVICE_INFO info{};
    info.cbSize = sizeof(info);
    info.dwType = RIM_TYPEHID;
    // A provider reports its ids through DescribeDevice and has no uevent file, so this text is
    // left empty for it and not consulted.
    const std::string ids = provider != nullptr ? std::string() : UeventValue(node, "HID_ID");
    info.hid.dwVendorId = provider != nullptr ? providerVendor : HexField(ids, 1);
    info.hid.dwProductId = provider != nullptr ? providerProduct : HexField(ids, 2);
    info.hid.usUsagePage = caps.UsagePage;
    info.hid.usUsage = caps.Usage;
    std::memcpy(data, &info, sizeof(info));
    return sizeof(info);
}

// --- device notifications ----------------------------------------------------------------------

namespace
{
// Its address is the HDEVNOTIFY given to the caller. gRegistrations holds it until
// UnregisterDeviceNotification deletes it.
struct NotificationRegistration
{
    uint32_t magic = kNotifyMagic;
    HWND window = nullptr;
    DWORD threadId = 0;
};

// Guards the registrations and the watch state below. UpdateWatch takes gFolderLock while holding
// this one, so code holding gFolderLock must never lock this.
std::mutex gNotifyLock;
std::vector<NotificationRegistration*> gRegistrations;
int gInotifyFd = -1;
int gWatch = -1;
std::string gWatchedFolder;
// Nodes of the watched folder the process may not read yet: announced once it may (udev gives a
// new node its permissions just after it appears).
std::set<std::string> gUnreadableNodes;

bool Readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// Watches the device folder while registrations exist (called with the lock held).
void UpdateWatch()
{
    if (gRegistrations.empty())
    {
        if (gInotifyFd >= 0)
            close(gInotifyFd);
        gInotifyFd = gWatch = -1;
        gWatchedFolder.clear();
        return;
    }
    const std::string folder = DeviceFolder();
    // An existing watch is kept while the folder is unchanged, so a further registration does not
    // lose queued events. After PlatformSetHidFolders the new folder is picked up at the next
    // registration or removal.
    if (gInotifyFd >= 0 && folder == gWatchedFolder)
        return;
    if (gInotifyFd >= 0)
        close(gInotifyFd);
    gInotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    gWatchedFolder = folder;
    // The watch starts before the scan below, so a node that appears between the two still
    // produces an event. IN_ATTRIB is needed to notice permissions being granted later.
    gWatch = gInotifyFd >= 0 ? inotify_add_watch(gInotifyFd, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB)
                             : -1;
    gUnreadableNodes.clear();
    // Remembers the nodes that already exist but cannot be read, so that a later permission change
    // announces them as arrivals. Nodes readable now are not announced; callers find them through
    // GetRawInputDeviceList.
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (IsHidrawName(entry->d_name) && !Readable(folder + "/" + entry->d_name))
                gUnreadableNodes.insert(folder + "/" + entry->d_name);
        closedir(dir);
    }
}

struct DeviceChange
{
    std::string path;
    bool arrived;
};
}  // namespace

HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, void*, DWORD flags)
{
    // The low two bits of flags select the kind of recipient, and only a window is accepted.
    // Higher bits and the filter argument are ignored, so every registration receives changes of
    // the HID class.
    if ((flags & 3) != DEVICE_NOTIFY_WINDOW_HANDLE || !IsWindow(static_cast<HWND>(recipient)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    NotificationRegistration* registration = new NotificationRegistration();
    registration->window = static_cast<HWND>(recipient);
    // Recorded now so that the pump can send to the windows of its own thread only.
    registration->threadId = GetWindowThreadProcessId(registration->window, nullptr);
    std::lock_guard<std::mutex> guard(gNotifyLock);
    gRegistrations.push_back(registration);
    UpdateWatch();
    return registration;
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY notification)
{
    std::lock_guard<std::mutex> guard(gNotifyLock);
    // The pointer is looked up in the list before it is dereferenced, so a handle that was already
    // unregistered fails with ERROR_INVALID_HANDLE.
    auto found = std::find(gRegistrations.begin(), gRegistrations.end(), static_cast<NotificationRegistration*>(notification));
    if (found == gRegistrations.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    (*found)->magic = 0;
    delete *found;
    gRegistrations.erase(found);
    UpdateWatch();
    return TRUE;
}

// Collects the changes first and sends them afterwards. Messages go out with gNotifyLock released,
// because a window procedure may register or unregister in response and would otherwise deadlock
// on it.
void PlatformPumpDeviceNotifications()
{
    std::vector<DeviceChange> changes;
    std::vector<HWND> windows;
    {
        std::lock_guard<std::mutex> guard(gNotifyLock);
        const DWORD thread = GetCurrentThreadId();
        for (NotificationRegistration* registration : gRegistrations)
            if (registration->threadId == thread)
                windows.push_back(registration->window);
        // Leaves before reading anything, so a thread without registered windows does not use up
        // events that another thread should deliver.
        if (windows.empty())
            return;
        alignas(inotify_event) char buffer[4096];
        // Reads until the non-blocking descriptor is empty. If inotify could not be started the
        // descriptor is -1, the loop is skipped, and provider changes are still delivered.
        for (; gInotifyFd >= 0;)
        {
            ssize_t got = read(gInotifyFd, buffer, sizeof(buffer));
            if (got <= 0)
                break;
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;)
            {
                const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events about the folder itself carry no name, so len is checked before name is
                // read. Other entries in the folder are dropped by the name test.
                if (event->len > 0 && IsHidrawName(event->name))
                {
                    const std::string path = gWatchedFolder + "/" + event->name;
                    // A rename counts as a removal of the old name and an arrival of the new one.
                    // Erasing the path here keeps a later node with the same name from inheriting
                    // the unreadable mark.
                    if (event->mask & (IN_DELETE | IN_MOVED_FROM))
                    {
                        gUnreadableNodes.erase(path);
                        changes.push_back(DeviceChange{path, false});
                    }
                    else if (event->mask & (IN_CREATE | IN_MOVED_TO))
                    {
                        // An arrival is held back while the node cannot be read, since a window
                        // told about it would typically try to open it at once. The IN_ATTRIB
                        // branch announces it when access is granted.
                        if (Readable(path))
                            changes.push_back(DeviceChange{path, true});
                        else
                            gUnreadableNodes.insert(path);
                    }
                    else if ((event->mask & IN_ATTRIB) && gUnreadableNodes.count(path) != 0 && Readable(path))
                    {
                        gUnreadableNodes.erase(path);
                        changes.push_back(DeviceChange{path, true});
                    }
                }
                // Records vary in length: the header is followed by len bytes of name and padding,
                // so the step has to include both.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
    if (PlatformHidDeviceProvider* provider = gProvider.load())
    {
        std::vector<std::pair<std::string, bool> > provided;
        provider->TakeChanges(provided);
        for (auto& change : provided)
            changes.push_back(DeviceChange{std::move(change.first), change.second});
    }
    for (const DeviceChange& change : changes)
    {
        const std::u16string name = ToUtf16(change.path);
        // The structure already contains one name element, which makes room for the terminator.
        // "/dev/hidraw3" has 12 characters, so 24 bytes are added and 26 are copied below.
        std::vector<unsigned char> storage(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) + name.size() * sizeof(WCHAR));
        DEV_BROADCAST_DEVICEINTERFACE_W* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.data());
        broadcast->dbcc_size = static_cast<DWORD>(storage.size());
        broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        broadcast->dbcc_classguid = kHidGuid;
        std::memcpy(broadcast->dbcc_name, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
        for (HWND window : windows)
            if (IsWindow(window))
                SendMessageW(window, WM_DEVICECHANGE, change.arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                             reinterpret_cast<LPARAM>(broadcast));
    }
}
