// libFuzzer target over what a VRPN server sends: the bytes, cut into two deliveries at a point the
// first byte picks, go to a connection whose analog, button and tracker remotes are registered, as
// if its stream had delivered them (cookie, descriptions, reports, any length fields).
// scripts/fuzz.sh vrpn_stream.
#include "Cluster/VRPNRemotes.h"

#include <cstddef>
#include <cstdint>

namespace
{
void Analog(void*, const vrpn_AnalogReport&) {}
void Button(void*, const vrpn_ButtonReport&) {}
void Tracker(void*, const vrpn_TrackerReport&) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t cut = size_t(data[0]) * (size - 1) / 255;
    vrpn_Analog_Remote analog("Wand@fuzz.invalid:1");
    vrpn_Button_Remote buttons("Wand@fuzz.invalid:1");
    vrpn_Tracker_Remote tracker("Head@fuzz.invalid:1");
    analog.register_change_handler(nullptr, Analog);
    buttons.register_change_handler(nullptr, Button);
    tracker.register_change_handler(nullptr, Tracker, 2);
    VRPNConnection* connection = analog.connectionPtr();
    if (connection->TakeStreamBytes(data + 1, cut))
        connection->TakeStreamBytes(data + 1 + cut, size - 1 - cut);
    return 0;
}
