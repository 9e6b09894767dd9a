#pragma once
// Registration of the game-manager classes: their class hooks and their transfer entry points.

// Enters PlayerSettings and BuildSettings with RegisterInitializeClassCallback (before
// Object::InitializeAllClasses).
void RegisterGameManagersClasses();
// Installs the classes' transfer entry points; call after the classes are registered.
void RegisterGameManagersTransferRedirects();
