#pragma once
// Registers "d3d12.dll" (Direct3D 12 over vkd3d, D3D12Module.h) with RegisterBuiltinModule. Idempotent.
// Kept apart so that the shell registers the module without reading vkd3d's declarations.
void RegisterD3D12Module();
