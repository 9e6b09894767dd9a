// The adapter profile reader: the input is a profile document's text; a document it takes must give
// adapters whose names fit the adapter description and whose counts stay in their ranges.
#include "Platform/DXGI/DXGIStandIn.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DXGIStandInProfiles profiles;
    std::string error;
    if (!ParseDXGIProfiles(reinterpret_cast<const char*>(data), size, profiles, error))
        return 0;
    if (profiles.adapters.size() > 16)
        std::abort();
    for (const DXGIAdapterProfile& adapter : profiles.adapters)
        if (adapter.description.size() >= 128 || adapter.outputCount < 0 || adapter.outputCount > 16 || adapter.tiledResourcesTier > 3)
            std::abort();
    return 0;
}
