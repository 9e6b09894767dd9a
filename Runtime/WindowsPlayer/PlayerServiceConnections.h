#pragma once
// Connects the services that lower subsystems ask of the layers above them (application names and
// data folder, colour space, screenshots, primitives). Called once at the player's start.

void ConnectPlayerServices();
