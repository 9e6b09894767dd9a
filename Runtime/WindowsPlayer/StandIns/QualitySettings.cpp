// STAND-IN until the renderers' quality settings land (see QualitySettings.h).
#include "WindowsPlayer/StandIns/QualitySettings.h"

#include "Foundation/Memory/MemoryManager.h"

namespace
{
QualitySettings* gQualitySettings = nullptr;
}

void CreateQualitySettings()
{
    if (gQualitySettings != nullptr)
        return;
    gQualitySettings = QORVA_NEW(QualitySettings, kMemManager)();
    gQualitySettings->SetLevelNames({"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"});
    gQualitySettings->SetCurrentIndex(3);
}

void ReleaseQualitySettings()
{
    QORVA_DELETE(gQualitySettings, kMemManager);
    gQualitySettings = nullptr;
}

QualitySettings* GetQualitySettingsPtr() { return gQualitySettings; }
