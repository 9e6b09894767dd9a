// Light probe groups: enabled and active groups sit in the list of groups, the most recently
// enabled first; enabling a listed group moves it to the front; disabling or destroying one takes
// it out; a group that is not listed is left alone.
#include "RenderingTestSupport.h"

#include "Objects/GameObjects/GameObject.h"
#include "Rendering/Lighting/LightProbeGroup.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<LightProbeGroup*> Listed()
{
    std::vector<LightProbeGroup*> groups;
    List<LightProbeGroup>& list = GetLightProbeGroupList();
    for (ListNode<LightProbeGroup>* node = list.First(); node != list.End(); node = node->GetNext())
        groups.push_back(node->GetData());
    return groups;
}

LightProbeGroup& NewGroup(const char* name)
{
    GameObject& go = CreateGameObject(name, "LightProbeGroup", nullptr);
    return *static_cast<LightProbeGroup*>(go.QueryComponentImplementation(kClassIDLightProbeGroup));
}
}  // namespace

TEST(LightProbeGroup, TheMostRecentlyEnabledGroupComesFirst)
{
    ASSERT_TRUE(Listed().empty());
    LightProbeGroup& a = NewGroup("A");
    LightProbeGroup& b = NewGroup("B");
    EXPECT_EQ((std::vector<LightProbeGroup*>{&b, &a}), Listed());
    // Enabled again after being disabled: at the front.
    a.SetEnabled(false);
    EXPECT_EQ((std::vector<LightProbeGroup*>{&b}), Listed());
    a.SetEnabled(true);
    EXPECT_EQ((std::vector<LightProbeGroup*>{&a, &b}), Listed());
    // Added while listed: moved to the front, never listed twice.
    b.AddToManager();
    EXPECT_EQ((std::vector<LightProbeGroup*>{&b, &a}), Listed());
    b.AddToManager();
    EXPECT_EQ((std::vector<LightProbeGroup*>{&b, &a}), Listed());
    // Removing an unlisted group does nothing; an inactive object's group is out.
    b.RemoveFromManager();
    b.RemoveFromManager();
    EXPECT_EQ((std::vector<LightProbeGroup*>{&a}), Listed());
    a.GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_TRUE(Listed().empty());
    a.GetGameObject().Activate();
    EXPECT_EQ((std::vector<LightProbeGroup*>{&a}), Listed());
    DestroyObjectHighLevel(a.GetGameObjectPtr());
    DestroyObjectHighLevel(b.GetGameObjectPtr());
    EXPECT_TRUE(Listed().empty());
}
