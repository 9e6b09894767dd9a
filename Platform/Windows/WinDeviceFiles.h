#pragma once
// HID device files, the raw-input device list and device-interface notifications, with Windows
// semantics over Linux hidraw.
//
// A HID device is a hidraw node: its path is "<device folder>/hidrawN" (by default "/dev"), its
// report descriptor, name and ids are read from "<class folder>/hidrawN/device" ("report_descriptor",
// "uevent"; by default "/sys/class/hidraw"), which needs no access to the node, else from the node's
// ioctls. Reads are non-blocking reads of the node; an overlapped read that finds nothing waiting
// stays pending and GetOverlappedResult tries again. A node that is gone (ENODEV, EIO, end of file)
// answers ERROR_DEVICE_NOT_CONNECTED from then on; a node the process may not open
// ERROR_ACCESS_DENIED. Reports of devices without report ids get a 0 id byte in front, as Windows
// delivers them.
//
// Device notifications: a window registered with RegisterDeviceNotificationW receives
// WM_DEVICECHANGE (DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE with a DEV_BROADCAST_DEVICEINTERFACE_W
// of the HID class) when a hidraw node appears in or leaves the device folder (inotify), sent while
// its thread retrieves messages. A node the process may not read when it appears arrives once it
// may (its permissions change).
//
// The environment variables QORVA_HID_DEVICE_FOLDER and QORVA_HID_CLASS_FOLDER replace the two
// folders (read when the first HID call runs); PlatformSetHidFolders does the same at run time.
//
// Devices the kernel gives no hidraw node (game pads of drivers of their own) can join as HID
// devices through a provider (PlatformSetHidDeviceProvider): its devices follow the hidraw nodes in
// the device list, open, read and close through the same calls, and its arrivals and removals are
// announced like those of hidraw nodes.

#include "Platform/Windows/WinHid.h"
#include "Platform/Windows/WinInput.h"
#include "Platform/Windows/WinTypes.h"

#include <string>
#include <utility>
#include <vector>

struct OVERLAPPED
{
    uintptr_t Internal;
    uintptr_t InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};

enum : DWORD
{
    GENERIC_READ = 0x80000000u,
    GENERIC_WRITE = 0x40000000u,
    FILE_SHARE_READ = 1,
    FILE_SHARE_WRITE = 2,
    FILE_SHARE_DELETE = 4,
    OPEN_EXISTING = 3,
    FILE_FLAG_OVERLAPPED = 0x40000000u,
};
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

// HID device paths only; other paths fail with ERROR_FILE_NOT_FOUND.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags, HANDLE templateFile);
// Without an OVERLAPPED the read does not block either: ERROR_IO_PENDING when nothing waits.
BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* read, OVERLAPPED* overlapped);
BOOL GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait);
BOOL CancelIo(HANDLE file);
HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// True when the handle was a device file or an event of this file (and is now closed); CloseHandle
// asks this first.
bool PlatformCloseDeviceHandle(HANDLE handle);

// Raw-input device list: every hidraw node of the device folder, as RIM_TYPEHID.
struct HRAWINPUT_DEVICE__;
struct RAWINPUTDEVICELIST
{
    HANDLE hDevice;
    DWORD dwType;
};
enum : UINT
{
    RIDI_DEVICENAME = 0x20000007,
    RIDI_DEVICEINFO = 0x2000000b,
};
struct RID_DEVICE_INFO_HID
{
    DWORD dwVendorId;
    DWORD dwProductId;
    DWORD dwVersionNumber;
    USHORT usUsagePage;
    USHORT usUsage;
};
struct RID_DEVICE_INFO
{
    DWORD cbSize;
    DWORD dwType;
    union
    {
        RID_DEVICE_INFO_HID hid;
        DWORD raw[6];
    };
};
// With list null: *count receives the number of devices, 0 returned. A list smaller than that fails
// with ERROR_INSUFFICIENT_BUFFER and the count needed. Failures return (UINT)-1.
UINT GetRawInputDeviceList(RAWINPUTDEVICELIST* list, UINT* count, UINT entrySize);
// RIDI_DEVICEINFO: a RID_DEVICE_INFO (usage page and usage of the top-level collection); fails with
// ERROR_INVALID_HANDLE when the node is gone or its descriptor cannot be read. RIDI_DEVICENAME: the
// path in UTF-16 characters with its terminator, *size in characters. Returns the bytes or characters
// written, (UINT)-1 on failure.
UINT GetRawInputDeviceInfoW(HANDLE device, UINT command, void* data, UINT* size);

// Device-interface notifications.
typedef void* HDEVNOTIFY;
enum : DWORD
{
    DBT_DEVICEARRIVAL = 0x8000,
    DBT_DEVICEREMOVECOMPLETE = 0x8004,
    DBT_DEVTYP_DEVICEINTERFACE = 5,
    DEVICE_NOTIFY_WINDOW_HANDLE = 0,
    DEVICE_NOTIFY_ALL_INTERFACE_CLASSES = 4,
};
struct DEV_BROADCAST_DEVICEINTERFACE_W
{
    DWORD dbcc_size;
    DWORD dbcc_devicetype;
    DWORD dbcc_reserved;
    GUID dbcc_classguid;
    WCHAR dbcc_name[1];
};
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, void* filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY notification);
// Sends the device changes seen since the last call to the registered windows of the calling
// thread; the message retrieval of WinUser calls it.
void PlatformPumpDeviceNotifications();

class PlatformHidDeviceProvider
{
public:
    virtual ~PlatformHidDeviceProvider() = default;
    // The paths of its devices present now, in the order they are to be listed.
    virtual std::vector<std::string> ListDevices() = 0;
    // True for a path of this provider's form (whether or not the device is present).
    virtual bool OwnsPath(const std::string& path) = 0;
    // The report descriptor, the product name and the vendor and product ids; false when the device
    // is not present.
    virtual bool DescribeDevice(const std::string& path, std::vector<uint8_t>& descriptor, std::string& productName,
                                DWORD& vendorId, DWORD& productId) = 0;
    // A reader of the device's input reports (each beginning with its id byte); -1 when the device
    // is not present.
    virtual int OpenReader(const std::string& path) = 0;
    // The next report into the buffer: its size, 0 when none waits, -1 when the device is gone.
    virtual long ReadReport(int reader, uint8_t* buffer, size_t size) = 0;
    virtual void CloseReader(int reader) = 0;
    // The arrivals (true) and removals (false) since the last call, in order.
    virtual void TakeChanges(std::vector<std::pair<std::string, bool> >& changes) = 0;
};
// The provider stays the caller's; null removes it.
void PlatformSetHidDeviceProvider(PlatformHidDeviceProvider* provider);

void PlatformSetHidFolders(const char* deviceFolder, const char* classFolder);
std::string PlatformGetHidDeviceFolder();
