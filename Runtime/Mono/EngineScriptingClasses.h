/*
 * Declares the lookup table through a list macro that takes two other macros as arguments, one
 * applied to class entries and one to method entries. Here the list is expanded into the fields of
 * EngineScriptingClasses; the implementation expands it again to count the entries and to fill
 * them. One added line therefore creates the field, its lookup and its share of the count
 * together. Readers go through GetCommonScriptingClasses, which builds the table when first
 * called, and must be ready for a member that was not found.
 */
#pragma once
// The engine assembly's classes and methods that native code uses, looked up once by name into one
// table after each assembly load: a class member is null and a method member empty when the
// assembly lacks it. Most failed lookups are logged; the members marked silent are not.

#include "Mono/ScriptingAPI.h"

// The members in their fixed order: CLASS(member, namespace, class path, logs failure) and
// METHOD(member, namespace, class path, method name, logs failure).
#define QORVA_ENGINE_SCRIPTING_CLASSES(CLASS, METHOD) \
    CLASS(androidJNIHelperInternal, "QorvaEngine", "_AndroidJNIHelper", false) \
    CLASS(androidJNIHelper, "QorvaEngine", "AndroidJNIHelper", false) \
    CLASS(animationCurve, "QorvaEngine", "AnimationCurve", true) \
    CLASS(animator, "QorvaEngine", "Animator", false) \
    METHOD(callLogCallback, "QorvaEngine", "Application", "CallLogCallback", true) \
    CLASS(assemblyIsEditorAssembly, "QorvaEngine", "AssemblyIsEditorAssembly", true) \
    CLASS(assetBundleCreateRequest, "QorvaEngine", "AssetBundleCreateRequest", true) \
    CLASS(assetBundleRequest, "QorvaEngine", "AssetBundleRequest", true) \
    CLASS(asyncOperation, "QorvaEngine", "AsyncOperation", true) \
    METHOD(checkIsEditorScript, "QorvaEngine", "AttributeHelperEngine", "CheckIsEditorScript", true) \
    METHOD(getParentTypeDisallowingMultipleInclusion, "QorvaEngine", "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion", true) \
    METHOD(getRequiredComponents, "QorvaEngine", "AttributeHelperEngine", "GetRequiredComponents", true) \
    METHOD(invokeOnAudioConfigurationChanged, "QorvaEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged", true) \
    CLASS(bitStream, "QorvaEngine", "BitStream", true) \
    CLASS(boneWeight, "QorvaEngine", "BoneWeight", false) \
    CLASS(bounds, "QorvaEngine", "Bounds", false) \
    CLASS(cacheIndex, "QorvaEngine", "CacheIndex", false) \
    CLASS(camera, "QorvaEngine", "Camera", false) \
    METHOD(fireOnPostRender, "QorvaEngine", "Camera", "FireOnPostRender", true) \
    METHOD(fireOnPreCull, "QorvaEngine", "Camera", "FireOnPreCull", true) \
    METHOD(fireOnPreRender, "QorvaEngine", "Camera", "FireOnPreRender", true) \
    CLASS(color, "QorvaEngine", "Color", false) \
    CLASS(color32, "QorvaEngine", "Color32", false) \
    CLASS(component, "QorvaEngine", "Component", true) \
    CLASS(coroutine, "QorvaEngine", "Coroutine", true) \
    METHOD(cullingGroupSendEvents, "QorvaEngine", "CullingGroup", "SendEvents", true) \
    CLASS(display, "QorvaEngine", "Display", false) \
    METHOD(fireDisplaysUpdated, "QorvaEngine", "Display", "FireDisplaysUpdated", true) \
    METHOD(recreateDisplayList, "QorvaEngine", "Display", "RecreateDisplayList", true) \
    CLASS(genericMixerPlayable, "QorvaEngine.Experimental.Director", "GenericMixerPlayable", true) \
    CLASS(playable, "QorvaEngine.Experimental.Director", "Playable", false) \
    CLASS(scriptPlayable, "QorvaEngine.Experimental.Director", "ScriptPlayable", true) \
    CLASS(gradient, "QorvaEngine", "Gradient", true) \
    CLASS(gradientAlphaKey, "QorvaEngine", "GradientAlphaKey", false) \
    CLASS(gradientColorKey, "QorvaEngine", "GradientColorKey", false) \
    CLASS(hideInInspector, "QorvaEngine", "HideInInspector", false) \
    CLASS(hostData, "QorvaEngine", "HostData", true) \
    CLASS(imageEffectOpaque, "QorvaEngine", "ImageEffectOpaque", false) \
    CLASS(imageEffectTransformsToLDR, "QorvaEngine", "ImageEffectTransformsToLDR", false) \
    CLASS(iSerializationCallbackReceiver, "QorvaEngine", "ISerializationCallbackReceiver", true) \
    METHOD(onAfterDeserialize, "QorvaEngine", "ISerializationCallbackReceiver", "OnAfterDeserialize", false) \
    METHOD(onBeforeSerialize, "QorvaEngine", "ISerializationCallbackReceiver", "OnBeforeSerialize", false) \
    CLASS(keyframe, "QorvaEngine", "Keyframe", true) \
    CLASS(layerMask, "QorvaEngine", "LayerMask", false) \
    CLASS(lod, "QorvaEngine", "LOD", false) \
    CLASS(matrix4x4, "QorvaEngine", "Matrix4x4", false) \
    CLASS(monoBehaviour, "QorvaEngine", "MonoBehaviour", true) \
    CLASS(networkMessageInfo, "QorvaEngine", "NetworkMessageInfo", true) \
    CLASS(networkPlayer, "QorvaEngine", "NetworkPlayer", true) \
    CLASS(networkViewID, "QorvaEngine", "NetworkViewID", true) \
    CLASS(object, "QorvaEngine", "Object", true) \
    CLASS(proceduralPropertyDescription, "QorvaEngine", "ProceduralPropertyDescription", false) \
    CLASS(quaternion, "QorvaEngine", "Quaternion", false) \
    CLASS(rect, "QorvaEngine", "Rect", false) \
    CLASS(rectOffset, "QorvaEngine", "RectOffset", false) \
    METHOD(sendReapplyDrivenProperties, "QorvaEngine", "RectTransform", "SendReapplyDrivenProperties", true) \
    CLASS(commandBuffer, "QorvaEngine.Rendering", "CommandBuffer", false) \
    CLASS(graphicsDeviceType, "QorvaEngine.Rendering", "GraphicsDeviceType", false) \
    CLASS(reflectionProbeBlendInfo, "QorvaEngine.Rendering", "ReflectionProbeBlendInfo", false) \
    CLASS(sphericalHarmonicsL2, "QorvaEngine.Rendering", "SphericalHarmonicsL2", false) \
    CLASS(renderTexture, "QorvaEngine", "RenderTexture", false) \
    CLASS(resolution, "QorvaEngine", "Resolution", false) \
    CLASS(resourceRequest, "QorvaEngine", "ResourceRequest", true) \
    CLASS(rpc, "QorvaEngine", "RPC", true) \
    CLASS(sceneManager, "QorvaEngine.SceneManagement", "SceneManager", true) \
    METHOD(internalActiveSceneChanged, "QorvaEngine.SceneManagement", "SceneManager", "Internal_ActiveSceneChanged", true) \
    METHOD(internalSceneLoaded, "QorvaEngine.SceneManagement", "SceneManager", "Internal_SceneLoaded", true) \
    METHOD(internalSceneUnloaded, "QorvaEngine.SceneManagement", "SceneManager", "Internal_SceneUnloaded", true) \
    CLASS(scriptableObject, "QorvaEngine", "ScriptableObject", true) \
    METHOD(doSendMouseEvents, "QorvaEngine", "SendMouseEvents", "DoSendMouseEvents", true) \
    METHOD(setMouseMoved, "QorvaEngine", "SendMouseEvents", "SetMouseMoved", true) \
    CLASS(formerlySerializedAsAttribute, "QorvaEngine.Serialization", "FormerlySerializedAsAttribute", true) \
    CLASS(serializeField, "QorvaEngine", "SerializeField", true) \
    CLASS(serializePrivateVariables, "QorvaEngine", "SerializePrivateVariables", true) \
    CLASS(setupCoroutine, "QorvaEngine", "SetupCoroutine", true) \
    METHOD(invokeMember, "QorvaEngine", "SetupCoroutine", "InvokeMember", true) \
    METHOD(invokeMoveNext, "QorvaEngine", "SetupCoroutine", "InvokeMoveNext", true) \
    CLASS(sharedBetweenAnimatorsAttribute, "QorvaEngine", "SharedBetweenAnimatorsAttribute", true) \
    METHOD(extractStackTrace, "QorvaEngine", "StackTraceUtility", "ExtractStackTrace", true) \
    METHOD(postprocessStacktrace, "QorvaEngine", "StackTraceUtility", "PostprocessStacktrace", true) \
    METHOD(extractStringFromExceptionInternal, "QorvaEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal", true) \
    METHOD(setProjectFolder, "QorvaEngine", "StackTraceUtility", "SetProjectFolder", true) \
    CLASS(stateMachineBehaviour, "QorvaEngine", "StateMachineBehaviour", true) \
    CLASS(qorvaException, "QorvaEngine", "QorvaException", true) \
    CLASS(vector2, "QorvaEngine", "Vector2", false) \
    CLASS(vector3, "QorvaEngine", "Vector3", false) \
    CLASS(vector4, "QorvaEngine", "Vector4", false) \
    CLASS(waitForEndOfFrame, "QorvaEngine", "WaitForEndOfFrame", true) \
    CLASS(waitForFixedUpdate, "QorvaEngine", "WaitForFixedUpdate", true) \
    CLASS(waitForSeconds, "QorvaEngine", "WaitForSeconds", true) \
    METHOD(dictationRecognizerInvokeCompletedEvent, "QorvaEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeCompletedEvent", true) \
    METHOD(dictationRecognizerInvokeErrorEvent, "QorvaEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeErrorEvent", true) \
    METHOD(dictationRecognizerInvokeHypothesisGeneratedEvent, "QorvaEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeHypothesisGeneratedEvent", true) \
    METHOD(dictationRecognizerInvokeResultGeneratedEvent, "QorvaEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeResultGeneratedEvent", true) \
    METHOD(phraseRecognitionSystemInvokeErrorEvent, "QorvaEngine.Windows.Speech", "PhraseRecognitionSystem", "PhraseRecognitionSystem_InvokeErrorEvent", true) \
    METHOD(phraseRecognitionSystemInvokeStatusChangedEvent, "QorvaEngine.Windows.Speech", "PhraseRecognitionSystem", "PhraseRecognitionSystem_InvokeStatusChangedEvent", true) \
    METHOD(invokePhraseRecognizedEvent, "QorvaEngine.Windows.Speech", "PhraseRecognizer", "InvokePhraseRecognizedEvent", true) \
    METHOD(marshalSemanticMeaning, "QorvaEngine.Windows.Speech", "PhraseRecognizer", "MarshalSemanticMeaning", true) \
    CLASS(www, "QorvaEngine", "WWW", false)

// Turns a class entry into a field and ignores the lookup strings and the logging flag, which
// matter when the table is filled. For example, CLASS(camera, "QorvaEngine", "Camera", false)
// becomes "MonoClass* camera;". The semicolon belongs to the macro because the list puts nothing
// between its entries. The parameters must match those of the counting and filling macros in
// number and order, as all of them receive the same entries. The table does not own the class it
// points to: releasing the table frees the pointers alone.
#define QORVA_ENGINE_CLASS_MEMBER(member, nameSpace, classPath, logs) MonoClass* member;
// Turns a method entry into a field held by value, so METHOD(fireOnPreCull, "QorvaEngine",
// "Camera", "FireOnPreCull", true) becomes "ScriptingMethodMono fireOnPreCull;". A user tests
// IsNull() on it before invoking, as the attribute helper calls do. The field name is independent
// of the managed name: internalSceneLoaded is filled from "Internal_SceneLoaded", so renaming the
// field leaves the lookup alone, while changing the string changes which method is found.
#define QORVA_ENGINE_METHOD_MEMBER(member, nameSpace, classPath, methodName, logs) ScriptingMethodMono member;

// Lives in raw memory that is zeroed, filled by assignment and later freed, with no constructor or
// destructor run on it. A member type must therefore accept all-zero bytes as a valid empty state
// and must not own anything that needs a destructor. Each member is looked up separately:
// fireOnPreCull names the class "Camera" itself and does not go through the camera field, so one
// can be missing while the other is present. Code that uses a method together with its class has
// to check both.
struct EngineScriptingClasses
{
    // The fields follow the list order, with classes and methods mixed, and the filling code
    // assigns them in that same order. Moving or inserting an entry shifts the offsets of the
    // fields after it, so everything that includes this header has to be rebuilt together. Member
    // names must be unique across both kinds of entry, since they share one struct. Inside the
    // list, each line but the last needs its trailing backslash, and a line comment there would
    // swallow the entries that follow, because lines are joined before comments are removed.
    QORVA_ENGINE_SCRIPTING_CLASSES(QORVA_ENGINE_CLASS_MEMBER, QORVA_ENGINE_METHOD_MEMBER)
};

#undef QORVA_ENGINE_CLASS_MEMBER
#undef QORVA_ENGINE_METHOD_MEMBER

// The number of members of the table.
int GetEngineScriptingClassesMemberCount();

// The table, built on first use (which also registers the build and release functions as class
// cache callbacks, so it is rebuilt after every assembly load and released before a reload).
const EngineScriptingClasses& GetCommonScriptingClasses();
// Allocates a new table and fills every member in order.
void BuildCommonScriptingClasses();
// Frees the table; the next GetCommonScriptingClasses builds it again.
void ReleaseCommonScriptingClasses();
