// Event nodes through libevdev, opened at run time.

#include "Platform/XInput/PadLayer.h"

#include "Foundation/Log/Log.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

namespace PadKit
{
// Reads game pad event nodes through libevdev, whose functions are looked up with dlopen and dlsym
// when the first node is opened. The opener turns a path into a non-blocking file descriptor,
// wraps it in a libevdev device and hands both to a PadNode, which owns them from then on. The
// caller then polls NextEvent, which also carries it through the resynchronisation after dropped
// events. Rumble writes to the same descriptor, so it needs a node that could be opened for
// writing.
std::unique_ptr<PadNodeOpener> MakeEvdevOpener();

namespace
{
// libevdev's run-time name (its ABI has kept it since 1.0).
const char kLibevdevName[] = "libevdev.so.2";

// The member types come from the libevdev header through decltype, so the signatures match the
// header while the program needs no link to the library.
struct EvdevFunctions
{
    decltype(&::libevdev_new_from_fd) NewFromFd;
    decltype(&::libevdev_free) Free;
    decltype(&::libevdev_next_event) NextEvent;
    decltype(&::libevdev_has_event_code) HasEventCode;
    decltype(&::libevdev_get_abs_info) GetAbsInfo;
    decltype(&::libevdev_get_event_value) GetEventValue;
    decltype(&::libevdev_get_name) GetName;
    decltype(&::libevdev_get_id_bustype) GetBusType;
    decltype(&::libevdev_get_id_vendor) GetVendor;
    decltype(&::libevdev_get_id_product) GetProduct;
};

// Stores null and answers false for a missing symbol; the caller's chain of && then looks up
// nothing further.
template <typename Function>
bool Find(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Null when the library cannot be opened, said once in the log.
const EvdevFunctions* Libevdev()
{
    // The attempt is made once per process and its outcome kept: after a failure later calls
    // return null without trying again.
    static std::once_flag once;
    static EvdevFunctions functions;
    static bool complete = false;
    std::call_once(once, [] {
        void* library = dlopen(kLibevdevName, RTLD_NOW | RTLD_LOCAL);
        // Filled locally first, so the shared table is assigned as a whole or stays empty.
        EvdevFunctions f{};
        complete = library != nullptr;
        complete = complete && Find(library, "libevdev_new_from_fd", f.NewFromFd);
        complete = complete && Find(library, "libevdev_free", f.Free);
        complete = complete && Find(library, "libevdev_next_event", f.NextEvent);
        complete = complete && Find(library, "libevdev_has_event_code", f.HasEventCode);
        complete = complete && Find(library, "libevdev_get_abs_info", f.GetAbsInfo);
        complete = complete && Find(library, "libevdev_get_event_value", f.GetEventValue);
        complete = complete && Find(library, "libevdev_get_name", f.GetName);
        complete = complete && Find(library, "libevdev_get_id_bustype", f.GetBusType);
        complete = complete && Find(library, "libevdev_get_id_vendor", f.GetVendor);
        complete = complete && Find(library, "libevdev_get_id_product", f.GetProduct);
        if (complete)
            functions = f;
        else
        {
            // Read before dlclose, which could replace the message of the failed dlopen or dlsym.
            const char* reason = dlerror();
            WarningString(std::string("Unable to load ") + kLibevdevName + ": " + (reason != nullptr ? reason : "an entry point is missing") +
                          "; game pads without a HID node are not read.");
            if (library != nullptr)
                dlclose(library);
        }
    });
    return complete ? &functions : nullptr;
}

// Owns the descriptor and the libevdev device. The function table is held by reference, which
// works because Libevdev() keeps it in a static object.
class EvdevPadNode : public PadNode
{
public:
    EvdevPadNode(const EvdevFunctions& f, int fd, libevdev* device, bool writable) : m_F(f), m_Fd(fd), m_Device(device), m_Writable(writable) {}
    ~EvdevPadNode() override
    {
        // The effect is erased while the descriptor is still open; -1 means none was uploaded.
        // libevdev_free leaves the descriptor open, so it is closed separately, last.
        if (m_Effect >= 0)
            ioctl(m_Fd, EVIOCRMFF, m_Effect);
        m_F.Free(m_Device);
        close(m_Fd);
    }
    std::string Name() const override
    {
        const char* name = m_F.GetName(m_Device);
        return name != nullptr ? name : "";
    }
    uint16_t VendorId() const override { return static_cast<uint16_t>(m_F.GetVendor(m_Device)); }
    uint16_t ProductId() const override { return static_cast<uint16_t>(m_F.GetProduct(m_Device)); }
    uint16_t BusType() const override { return static_cast<uint16_t>(m_F.GetBusType(m_Device)); }
    bool HasCode(unsigned type, unsigned code) const override { return m_F.HasEventCode(m_Device, type, code) == 1; }
    // A code the device lacks has no range: the answer is false and info stays as it was.
    bool AxisInfo(unsigned code, PadAxisInfo& info) const override
    {
        const input_absinfo* abs = m_F.GetAbsInfo(m_Device, code);
        if (abs == nullptr)
            return false;
        info = PadAxisInfo{abs->minimum, abs->maximum, abs->fuzz, abs->flat};
        return true;
    }
    // Comes from the state libevdev keeps, which moves on as NextEvent is called; the device
    // itself is not asked.
    int32_t Value(unsigned type, unsigned code) const override { return m_F.GetEventValue(m_Device, type, code); }
    // Returns 1 with an event, 0 when nothing waits and -1 when the node can no longer be read.
    int NextEvent(PadEvent& event) override
    {
        for (;;)
        {
            input_event e{};
            const int rc = m_F.NextEvent(m_Device, m_Syncing ? LIBEVDEV_READ_FLAG_SYNC : LIBEVDEV_READ_FLAG_NORMAL, &e);
            if (rc == -EAGAIN)
            {
                if (!m_Syncing)
                    return 0;
                m_Syncing = false;  // the state is whole again; on with the live events
                continue;
            }
            if (rc == LIBEVDEV_READ_STATUS_SYNC)
            {
                // Events were dropped: the differences to the state now follow (ending with a report).
                if (!m_Syncing)
                {
                    // The event that came with this first status only marks the loss and is not
                    // passed on. Say a button was released meanwhile: the next read, in sync mode,
                    // brings its key event with value 0 and is returned like a live one; -EAGAIN
                    // then ends the sync.
                    m_Syncing = true;
                    continue;
                }
            }
            else if (rc != LIBEVDEV_READ_STATUS_SUCCESS)
                return -1;
            event = PadEvent{e.type, e.code, e.value};
            return 1;
        }
    }
    // Keeps one effect per node. The first call uploads with id -1, which asks the kernel for a
    // new effect, and the id it writes back makes later calls change that same effect. Rumble(0,
    // 0) plays it with value 0, which stops it.
    bool Rumble(uint16_t strong, uint16_t weak) override
    {
        if (!m_Writable || !HasCode(EV_FF, FF_RUMBLE))
            return false;
        ff_effect effect{};
        effect.type = FF_RUMBLE;
        effect.id = static_cast<int16_t>(m_Effect);
        effect.u.rumble.strong_magnitude = strong;
        effect.u.rumble.weak_magnitude = weak;
        effect.replay.length = 0;  // until it is stopped or changed
        if (ioctl(m_Fd, EVIOCSFF, &effect) < 0)
            return false;
        m_Effect = effect.id;
        input_event play{};
        play.type = EV_FF;
        play.code = static_cast<uint16_t>(m_Effect);
        play.value = strong != 0 || weak != 0 ? 1 : 0;
        return write(m_Fd, &play, sizeof(play)) == static_cast<ssize_t>(sizeof(play));
    }

private:
    const EvdevFunctions& m_F;
    int m_Fd;
    libevdev* m_Device;
    bool m_Writable;
    bool m_Syncing = false;
    int m_Effect = -1;
};

class EvdevOpener : public PadNodeOpener
{
public:
    std::unique_ptr<PadNode> Open(const std::string& path) override
    {
        // Force feedback needs the node open for writing; reading alone still gives the pad.
        bool writable = true;
        // Non-blocking, so that NextEvent gets -EAGAIN on an idle pad instead of waiting for its
        // next movement.
        int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        {
            writable = false;
            fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
        if (fd < 0)
            return nullptr;
        const EvdevFunctions* f = Libevdev();
        // Until the node is built the descriptor belongs to this function, which therefore closes
        // it on failure.
        libevdev* device = nullptr;
        if (f == nullptr || f->NewFromFd(fd, &device) < 0)
        {
            close(fd);
            return nullptr;
        }
        return std::unique_ptr<PadNode>(new EvdevPadNode(*f, fd, device, writable));
    }
};
}  // namespace

std::unique_ptr<PadNodeOpener> MakeEvdevOpener() { return std::unique_ptr<PadNodeOpener>(new EvdevOpener()); }
}  // namespace PadKit
