// Internal calls of QorvaEngine.Ping: a handle class over the legacy networking's ping (the native
// handle holds the script's reference). The echo runs on the network manager's ping thread, or on a
// thread of its own in a game without one; a ping whose echo found no answer stays not done, time -1.

#include "BindingSupport.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Networking/Ping.h"

#include <cstring>

namespace
{
const size_t kPingHandleOffset = 16;

Ping* PingOf(MonoObject* self)
{
    Ping* ping = nullptr;
    if (self != nullptr)
        std::memcpy(&ping, reinterpret_cast<char*>(self) + kPingHandleOffset, sizeof(ping));
    return ping;
}

void SetPingHandle(MonoObject* self, Ping* ping) { std::memcpy(reinterpret_cast<char*>(self) + kPingHandleOffset, &ping, sizeof(ping)); }

Ping& PingRefOf(MonoObject* self)
{
    Ping* ping = PingOf(self);
    if (ping == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *ping;
}
}  // namespace

extern "C" {
void Ping_ctor(MonoObject* self, MonoString* address)
{
    Ping* ping = QORVA_NEW(Ping, kMemNetwork)(Utf8Of(address));
    SetPingHandle(self, ping);
    StartPing(*ping);
}

// The handle is cleared before the script's reference is dropped.
void Ping_DestroyPing(MonoObject* self)
{
    Ping* ping = PingOf(self);
    if (ping == nullptr)
        return;
    SetPingHandle(self, nullptr);
    ping->Release();
}

uint8_t Ping_get_isDone(MonoObject* self)
{
    Ping* ping = PingOf(self);
    return ping != nullptr && ping->IsDone() ? 1 : 0;
}

int32_t Ping_get_time(MonoObject* self) { return PingRefOf(self).GetTime(); }

MonoString* Ping_get_ip(MonoObject* self)
{
    const QorvaStr ip = PingRefOf(self).GetIP();
    return scripting_string_new_len(ip.c_str(), static_cast<uint32_t>(ip.size()));
}
}
