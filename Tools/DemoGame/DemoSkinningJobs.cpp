/*
 * Holds one switch, initially off, whose inverse UsesGpuSkinning reports to callers.
 */
#include "DemoSkinningJobs.h"

namespace demoskinningjobs
{
namespace
{
bool gCpuSkinning = false;
}  // namespace

void SetCpuSkinning(bool on) { gCpuSkinning = on; }
bool UsesGpuSkinning() { return !gCpuSkinning; }
}  // namespace demoskinningjobs
