// The managed human description's layout as the runtime lays it out (Marshal.OffsetOf and SizeOf
// in Tests/Scripts/HumanDescriptionLayout.cs), against the offsets the native conversion reads.

#include "Animation/HumanDescription.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingStrings.h"

#include <gtest/gtest.h>

#include <string>

// The managed method returns its whole layout as one line of text, so a moved field or changed
// size on either side fails a single string comparison that prints both layouts.
TEST(HumanDescriptionLayout, ManagedStructuresMatchTheNativeReader)
{
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("HumanDescriptionLayout", "", "BindingTestScripts.dll");
    ASSERT_NE(nullptr, klass);
    ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, "Describe", 0));
    ASSERT_TRUE(invocation.method);
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    // Checked before the result is used, since a call that threw has no string to convert.
    ASSERT_EQ(nullptr, exception);
    const std::string text = scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str();
    // Offsets assume 8-byte references: two names put limit at 16. In SkeletonBone, position takes
    // 8 to 20, rotation 20 to 36 and scale 36 to 48. Constants follow the native reader, while
    // literal numbers must be edited here when the managed fields change.
    const std::string expected =
        "HumanBone " + std::to_string(kManagedHumanBoneSize) + " m_BoneName@0 m_HumanName@8 limit@16; "
        "HumanLimit 44 m_Min@0 m_Max@12 m_Center@24 m_AxisLength@36 m_UseDefaultValues@40; "
        "SkeletonBone " + std::to_string(kManagedSkeletonBoneSize) + " name@0 position@8 rotation@20 scale@36 transformModified@48; "
        "HumanDescription 48 human@" + std::to_string(kManagedHumanDescriptionHumanOffset) +
        " skeleton@" + std::to_string(kManagedHumanDescriptionSkeletonOffset) +
        " m_ArmTwist@" + std::to_string(kManagedHumanDescriptionFloatsOffset) +
        " m_FeetSpacing@40 m_HasTranslationDoF@" + std::to_string(kManagedHumanDescriptionTranslationDoFOffset);
    EXPECT_EQ(expected, text);
}
