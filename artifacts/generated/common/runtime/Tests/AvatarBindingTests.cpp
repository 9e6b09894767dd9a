// The avatar, human trait and avatar builder bindings called from C# (Tests/Scripts/AvatarChecks.cs):
// a generic avatar built by a script is valid and not human, a missing game object raises the
// null-reference exception "go is null", the trait answers, and a human avatar built from a
// script's description takes muscle limits in radians and ignores an unknown body parameter; a pose
// handler made by a script sets and reads poses and refuses a generic avatar and a short array.

#include "Animation/Avatar.h"
#include "Animation/HumanTrait.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
MonoObject* Call(const char* method)
{
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("AvatarChecks", "", "BindingTestScripts.dll");
    EXPECT_NE(nullptr, klass);
    ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, method, 0));
    EXPECT_TRUE(invocation.method) << method;
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    EXPECT_EQ(nullptr, exception) << method;
    return result;
}

std::string Text(MonoObject* result) { return result ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : ""; }
}  // namespace

TEST(AvatarBindings, ScriptsBuildAndQueryAvatars)
{
    EXPECT_EQ("valid True human False", Text(Call("Generic")));
    EXPECT_EQ("NullReferenceException go is null", Text(Call("NullGameObject")));
    EXPECT_EQ("92 54 15 Left Thumb Spread|Left Little Distal|56 -1 False -25", Text(Call("Traits")));
}

TEST(AvatarBindings, HumanAvatarTakesLimitsInRadiansAndKnownParametersOnly)
{
    MonoObject* managed = Call("Human");
    Avatar* avatar = managed ? dynamic_cast<Avatar*>(Scripting::GetCachedPtrFromScriptingWrapper(managed)) : nullptr;
    ASSERT_NE(nullptr, avatar);
    ASSERT_TRUE(avatar->IsHuman());
    const AvatarConstant& constant = *avatar->GetConstant();
    const Skeleton& skeleton = *constant.m_Human->m_Skeleton;
    const int node = avatar->HumanBoneToSkeletonIndex(1);  // LeftUpperLeg; muscle 19 is its y
    ASSERT_GE(node, 0);
    const Axes& axes = skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId];
    EXPECT_FLOAT_EQ(-0.52359879f, axes.m_Limit.m_Min.y);
    EXPECT_FLOAT_EQ(1.04719758f, axes.m_Limit.m_Max.y);
    EXPECT_FLOAT_EQ(0.2f, constant.m_Human->m_FeetSpacing);
    EXPECT_FLOAT_EQ(0.0f, constant.m_Human->m_ArmTwist);  // from the description, untouched by 7
    EXPECT_FLOAT_EQ(0.0f, constant.m_Human->m_LegStretch);
}

TEST(AvatarBindings, PoseHandlerSetsAndReadsPosesAndRefusesWhatItCannotUse)
{
    EXPECT_EQ("muscle19 0.50 muscle36 -0.25 y 0.90; HumanPose.muscles must hold at least 60 values; "
              "HumanPoseHandler avatar is not human",
              Text(Call("Pose")));
}
