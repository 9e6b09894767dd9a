#pragma once
// The Direct3D 11 picture game: the demo with its main camera clearing to its background colour
// instead of the skybox, so that a device that draws nothing (the in-memory Direct3D 11 records its
// draws) still shows the camera's clear colour in the window.

namespace demod3d11
{
void SetSolidClearGame(bool solid);
bool IsSolidClearGame();
}  // namespace demod3d11
