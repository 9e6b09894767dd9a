#pragma once
// The shell's answers to the script bindings (PlayerBindingServices.h of the bindings): URLs and
// files opened by the system, the message loop's background and splash state, the frame pacing's
// target rate, the input manager's quit request, the machine's facts and the cursor manager's
// texture cursor.

// Installs them (ConnectPlayerServices does at the player's start).
void InstallPlayerBindingServices();
