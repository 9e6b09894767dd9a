/*
 * Keeps the installed service table in one atomic pointer, so setting and reading it need no lock.
 */
#include "GameManagers/Downloads/AssetBundleLoadServices.h"

#include <atomic>

namespace
{
std::atomic<const AssetBundleLoadServices*> gServices{nullptr};
}

void SetAssetBundleLoadServices(const AssetBundleLoadServices* services) { gServices.store(services); }

const AssetBundleLoadServices* GetAssetBundleLoadServices() { return gServices.load(); }
