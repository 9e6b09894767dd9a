#pragma once
// The player services the device's platform layer takes from the shell (GfxDevice/GfxDevicePlatform.h):
// the fatal-error details, the player's module and window classes, the quality level's vSync and
// anti-aliasing, the registry's video memory, the physical memory and the operating-system text.

// Installs them (ConnectPlayerServices does at the player's start).
void InstallGfxPlatformServices();
