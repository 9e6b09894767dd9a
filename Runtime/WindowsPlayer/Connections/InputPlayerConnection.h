#pragma once
// The player's input entries of a frame (axis update, end of frame, reset, text-field focus) run on
// the loaded input manager once this connection is made; disconnecting puts the shell's named
// stubs back.
void ConnectInputManagerToPlayer();
void DisconnectInputManagerFromPlayer();
