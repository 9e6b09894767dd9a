#include "GameManagers/Loading/PreloadData.h"

IMPLEMENT_OBJECT_CLASS(PreloadData, "PreloadData", false, false)

void PreloadData::GetAssetInstanceIDs(dynamic_array<int32_t>& ids) const
{
    ids.resize_uninitialized(m_Assets.size());
    for (size_t i = 0; i < m_Assets.size(); ++i)
        ids[i] = m_Assets[i].GetInstanceID();
}
