#include "DemoKit.h"

namespace demokit
{
ManagerAssets& Shared()
{
    static ManagerAssets assets;
    return assets;
}
}  // namespace demokit
