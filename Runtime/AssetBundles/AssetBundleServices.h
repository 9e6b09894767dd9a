#pragma once
// What the asset bundles give the lower floors at start-up: the loads that legacy cached downloads
// drive, the scene manager's lookup of scenes in loaded bundles, the order of a scene load's
// preload list, and the objects of finished asset requests kept by unused-asset collections.

void InstallAssetBundleServices();
void UninstallAssetBundleServices();
