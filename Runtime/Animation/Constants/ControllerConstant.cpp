#include "Animation/Constants/ControllerConstant.h"

#include "Serialization/SafeBinaryRead.h"

void StateConstant::RenumberLeafClips(const LeafInfoConstant* leaves, uint32_t leafCount)
{
    for (const OffsetPtr<BlendTreeConstant>& tree : m_BlendTreeConstantArray)
    {
        if (tree.IsNull())
            continue;
        for (const OffsetPtr<BlendTreeNodeConstant>& node : tree->m_NodeArray)
        {
            if (node.IsNull())
                continue;
            const uint32_t original = node->m_ClipID;
            for (uint32_t leaf = 0; leaf < leafCount; ++leaf)
                for (uint32_t position = 0; position < leaves[leaf].m_IDArray.size(); ++position)
                    if (leaves[leaf].m_IDArray[position] == original)
                        node->m_ClipID = position + leaves[leaf].m_IndexOffset;
        }
    }
}

void RegisterControllerConstantNameConversions(AllowNameConversions& table)
{
    RegisterAllowNameConversion(table, "ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterAllowNameConversion(table, "ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
    RegisterAllowNameConversion(table, "StateConstant", "m_ID", "m_PathID");
}

void RegisterControllerConstantNameConversions() { RegisterControllerConstantNameConversions(GetGlobalAllowNameConversions()); }
