#pragma once
// Registration of the loading classes (PreloadData, ResourceManager, RuntimeInitializeOnLoadManager)
// and their transfer entry points; the scene manager's loads go through the preload manager.

void RegisterLoadingClasses();
void RegisterLoadingTransferRedirects();
