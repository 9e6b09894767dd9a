#pragma once
// STAND-IN until the renderers' quality settings land: the level names and the current level
// (manager slot 11) that the screen selector lists and preselects.

#include "Foundation/Strings/QorvaString.h"

#include <vector>

class QualitySettings
{
public:
    int GetCurrentIndex() const { return m_CurrentQuality; }
    void SetCurrentIndex(int index) { m_CurrentQuality = index; }
    int GetQualitySettingsCount() const { return static_cast<int>(m_LevelNames.size()); }
    const QorvaStr& GetLevelName(int index) const { return m_LevelNames[static_cast<size_t>(index)]; }
    void SetLevelNames(std::vector<QorvaStr> names) { m_LevelNames = std::move(names); }

private:
    std::vector<QorvaStr> m_LevelNames;
    int m_CurrentQuality = 0;
};

// Made with the six levels a new project has, "Fastest" to "Fantastic", level 3 current.
void CreateQualitySettings();
void ReleaseQualitySettings();
QualitySettings* GetQualitySettingsPtr();
