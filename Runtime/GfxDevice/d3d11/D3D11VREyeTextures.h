#pragma once
// Eye textures of a VR device on Direct3D 11: a render surface that carries the VR-eye flag asks
// the active VR device for its texture before the device makes one, and tells it before the
// surface's objects go.

struct D3D11ColorSurface;
struct ID3D11Device;

// True when the VR device's runtime gave the surface its texture (surface.texture then holds it).
bool CreateVREyeTextureD3D11(D3D11ColorSurface& surface, ID3D11Device* device);
// Before the surface's objects are released: the VR device releases what its runtime made, and
// clears the surface's texture when the runtime took it back (the texture follows the surface's
// common fields, as the VR device expects of Direct3D 11 and 12 records).
void ReleaseVREyeTextureD3D11(D3D11ColorSurface& surface, ID3D11Device* device);
