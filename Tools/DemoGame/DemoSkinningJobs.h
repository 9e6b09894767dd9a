#pragma once
// The demo's CPU-skinning variant, written when the tool is given "--cpu-skinning": the player
// settings turn GPU skinning off, so the bent strip is skinned on the processor, as geometry jobs
// the device schedules once a frame.

namespace demoskinningjobs
{
void SetCpuSkinning(bool on);
// The player setting "gpuSkinning" of the written game.
bool UsesGpuSkinning();
}  // namespace demoskinningjobs
