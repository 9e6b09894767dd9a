#pragma once
// What the asset bundles give the lower floors at start-up: the loads that legacy cached downloads
// drive, the scene manager's lookup of scenes in loaded bundles, and the order of a scene load's
// preload list.

void InstallAssetBundleServices();
void UninstallAssetBundleServices();
