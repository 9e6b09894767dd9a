#pragma once
// What runs, each with the device, when the device must let its resources go (lost or reset): the
// registrants free what they made on it and make it again when next used. At most 64 entries; each
// registrant removes its own.
#include "Foundation/Callbacks/CallbackArray.h"

class GfxDevice;

extern CallbackArray1<GfxDevice*> gDeviceResetCallbacks;
