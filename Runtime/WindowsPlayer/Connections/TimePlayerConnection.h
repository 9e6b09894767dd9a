#pragma once
// The time manager's place in the running player: the shell's frame pacing, time update, fixed
// steps, pause marks and first-scene reset, the delayed calls' clocks and the scene load's
// level-loaded call all reach the manager in slot 7 once connected. The player connects at start-up
// (with the class registration); tests connect and disconnect around their frames.

void ConnectTimeManagerToPlayer();
void DisconnectTimeManagerFromPlayer();
