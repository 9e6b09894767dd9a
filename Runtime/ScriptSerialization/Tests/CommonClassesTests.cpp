/*
 * Checks the shared table of engine classes and methods that GetCommonScriptingClasses returns:
 * its member count, sampled entries against a direct lookup by assembly, namespace and name, and
 * its release and rebuild. Both tests work on that one table, so the second builds it again after
 * releasing it and leaves it usable for later tests.
 */
#include "ScriptSerialization/Tests/ScriptSerializationTestSupport.h"

#include "Mono/CommonScriptingClasses.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoFunctions.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(CommonScriptingClasses, TheTableHoldsItsMembersInOrderAndIsBuiltOnce)
{
    // Adding or removing a table member fails here until this number is changed with it.
    EXPECT_EQ(GetEngineScriptingClassesMemberCount(), 99);
    const EngineScriptingClasses& table = GetCommonScriptingClasses();
    EXPECT_EQ(&GetCommonScriptingClasses(), &table);
    EXPECT_EQ(table.vector3, FindScriptingClassInAssembly("QorvaEngine.dll", "QorvaEngine", "Vector3"));
    EXPECT_EQ(table.monoBehaviour, FindScriptingClassInAssembly("QorvaEngine.dll", "QorvaEngine", "MonoBehaviour"));
    EXPECT_EQ(table.serializeField, FindScriptingClassInAssembly("QorvaEngine.dll", "QorvaEngine", "SerializeField"));
    ASSERT_TRUE(table.onBeforeSerialize);
    EXPECT_STREQ(mono_method_get_name(table.onBeforeSerialize.method), "OnBeforeSerialize");
    // Compares the method's declaring class with the table's own interface entry, which ties two
    // separately stored members together.
    EXPECT_EQ(mono_method_get_class(table.onAfterDeserialize.method), table.iSerializationCallbackReceiver);
    // The speech classes' eight callbacks, which the native side invokes, are found by name.
    const std::pair<const ScriptingMethodMono*, const char*> speech[] = {
        {&table.dictationRecognizerInvokeCompletedEvent, "DictationRecognizer_InvokeCompletedEvent"},
        {&table.dictationRecognizerInvokeErrorEvent, "DictationRecognizer_InvokeErrorEvent"},
        {&table.dictationRecognizerInvokeHypothesisGeneratedEvent, "DictationRecognizer_InvokeHypothesisGeneratedEvent"},
        {&table.dictationRecognizerInvokeResultGeneratedEvent, "DictationRecognizer_InvokeResultGeneratedEvent"},
        {&table.phraseRecognitionSystemInvokeErrorEvent, "PhraseRecognitionSystem_InvokeErrorEvent"},
        {&table.phraseRecognitionSystemInvokeStatusChangedEvent, "PhraseRecognitionSystem_InvokeStatusChangedEvent"},
        {&table.invokePhraseRecognizedEvent, "InvokePhraseRecognizedEvent"},
        {&table.marshalSemanticMeaning, "MarshalSemanticMeaning"},
    };
    for (const auto& entry : speech)
    {
        // Asserted first because mono_method_get_name needs a real method; the streamed name tells
        // which entry is missing.
        ASSERT_NE(entry.first->method, nullptr) << entry.second;
        EXPECT_STREQ(mono_method_get_name(entry.first->method), entry.second);
    }
}

TEST(CommonScriptingClasses, ReleaseAndRebuildGiveAFreshTableWithTheSameClasses)
{
    // Keeps the class pointer across the release, not a reference to the table: the MonoClass
    // belongs to the loaded image, so the rebuilt table must hold the same one.
    MonoClass* vector3 = GetCommonScriptingClasses().vector3;
    ReleaseCommonScriptingClasses();
    BuildCommonScriptingClasses();
    EXPECT_EQ(GetCommonScriptingClasses().vector3, vector3);
    EXPECT_NE(GetCommonScriptingClasses().object, nullptr);
}
