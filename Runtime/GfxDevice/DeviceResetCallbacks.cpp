#include "GfxDevice/DeviceResetCallbacks.h"

// The one list that all registrants and the device share.
CallbackArray1<GfxDevice*> gDeviceResetCallbacks;
