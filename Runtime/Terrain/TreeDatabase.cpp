#include "Terrain/TreeDatabase.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>
#include <set>

void TreeDatabase::ValidateTrees(const Object* context)
{
    std::set<int> removed;
    const int prototypes = static_cast<int>(m_TreePrototypes.size());
    size_t kept = 0;
    for (size_t i = 0; i < m_TreeInstances.size(); ++i)
    {
        TreeInstance tree = m_TreeInstances[i];
        if (tree.index < 0 || tree.index >= prototypes)
        {
            removed.insert(tree.index);
            continue;
        }
        for (int k = 0; k < 3; ++k)
            if (tree.position[k] == tree.position[k])
                tree.position[k] = std::min(std::max(tree.position[k], 0.0f), 1.0f);
        m_TreeInstances[kept++] = tree;
    }
    m_TreeInstances.resize(kept);
    for (int index : removed)
        ErrorStringObject(Format("Tree removed: invalid prototype %d", index), context);
}
