#pragma once
// Connects the shell's cursors to textures and the device: hardware cursors read a texture's pixels,
// the software cursor draws its texture at the mouse position. The player connects them at start-up.

void ConnectCursorsToTextures();
void DisconnectCursorsFromTextures();
