#include "ScriptSerialization/ScriptFieldBuilder.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Thread.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"

#include <cstring>

namespace
{
enum : uint32_t
{
    kFieldAccessMask = 0x7,
    kFieldPublic = 6,
    kFieldStatic = 0x10,
    kFieldInitOnly = 0x20,
    kFieldNotSerialized = 0x80,
    kClassSerializable = 0x2000,
};

bool FieldHasAttribute(MonoClass* klass, MonoClassField* field, MonoClass* attributeClass)
{
    if (attributeClass == nullptr)
        return false;
    MonoCustomAttrInfo* info = mono_custom_attrs_from_field(klass, field);
    if (info == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(info, attributeClass) != 0;
    mono_custom_attrs_free(info);
    return has;
}

bool IsEngineBaseClass(MonoClass* klass, const EngineScriptingClasses& common)
{
    return klass == common.monoBehaviour || klass == common.scriptableObject || klass == common.object;
}

bool DerivesFromEngineObject(MonoClass* klass, const EngineScriptingClasses& common)
{
    return common.object != nullptr && klass != nullptr &&
           (klass == common.object || mono_class_is_subclass_of(klass, common.object, 0));
}

// The element class of an array or list class (null for anything else).
MonoClass* ArrayOrListElementClass(MonoClass* klass)
{
    if (ScriptClassTypeCode(klass) == kScriptTypeSZArray)
        return mono_class_get_element_class(klass);
    if (IsScriptList(klass))
    {
        MonoClassField* items = GetScriptListItemsField(klass);
        MonoClass* arrayClass = items ? mono_class_from_mono_type(mono_field_get_type(items)) : nullptr;
        return arrayClass ? mono_class_get_element_class(arrayClass) : nullptr;
    }
    return nullptr;
}

void FillDescriptor(ScriptFieldCommand& command, const ScriptFieldInfo& info)
{
    command.field = info.field;
    command.name = info.name;
    command.nameLength = info.name != nullptr ? static_cast<uint32_t>(std::strlen(info.name)) : 0;
    command.typeName = mono_class_get_name(info.fieldClass);
    command.fieldClass = info.fieldClass;
    command.typeCode = info.typeCode;
    command.offset = static_cast<int32_t>(mono_field_get_offset(info.field));
    command.metaFlags = info.metaFlags;
    command.valueClass = info.fieldClass;
    command.valueTypeCode = info.typeCode;
}

uint32_t KindMetaFlags(int kind, uint16_t transferKind, bool singleField)
{
    if (kind == kScriptFieldBoolean)
    {
        const uint16_t backEnd = transferKind & 0xFF;
        if (singleField && (backEnd == kScriptTransferJSONWrite || backEnd == kScriptTransferJSONRead))
            return 0;
        return kScriptFieldBooleanMetaFlag;
    }
    if (kind == kScriptFieldChar)
        return kScriptFieldCharMetaFlag;
    return 0;
}

// The enum error is logged by the field builder only (the selection itself logs nothing).
bool IsUnsupportedEnum(MonoClass* klass)
{
    if (klass == nullptr || !mono_class_is_enum(klass))
        return false;
    MonoType* base = mono_class_enum_basetype(klass);
    const int code = base ? mono_type_get_type(base) : 0;
    return code != kScriptTypeByte && code != kScriptTypeInt32;
}

void LogUnsupportedEnum(const ScriptFieldInfo& info, MonoClass* enumClass)
{
    MonoClass* declaring = mono_field_get_parent(info.field);
    DebugStringToFile(Format("Unsupported enum type '%s' used for field '%s' in class '%s'", mono_class_get_name(enumClass),
                             info.name, declaring ? mono_class_get_name(declaring) : "").c_str(),
                      0, "", 195, 1);
}

void AddSerializationCallbackCommand(ScriptingMethodMono method, MonoClass* interfaceClass, MonoClass* klass,
                                     ScriptFieldCommandList& list, uint8_t after, uint8_t before,
                                     const ScriptFieldRoutines& routines)
{
    if (interfaceClass == nullptr || !method || routines.callback == nullptr)
        return;
    if (!mono_class_is_subclass_of(klass, interfaceClass, 1))
        return;
    // The class's implementation, found by virtual dispatch on an instance made without a constructor.
    MonoObject* probe = mono_object_new(mono_domain_get(), klass);
    if (probe == nullptr)
        return;
    MonoMethod* implementation = mono_object_get_virtual_method(probe, method.method);
    if (implementation == nullptr)
        return;
    ScriptFieldCommand& command = AppendScriptFieldCommand(list);
    command.routine = routines.callback;
    command.callbackMethod = scripting_method_handle_for(implementation);
    command.beforeFlag = before;
    command.afterFlag = after;
}

void BuildArrayElementClassCommands(ScriptFieldInfo& element, ScriptFieldCommandList& list, const ScriptFieldInfo& field)
{
    if (!IsSerializableScriptClass(element.elementClass) || element.routines->arrayOfClass == nullptr)
        return;
    ScriptFieldCommandList nested;
    nested.depthWarningGiven = list.depthWarningGiven;
    ScriptFieldBuildContext context{element.elementClass, element.common, element.depth, element.kind, element.routines};
    BuildScriptFieldCommands(context, nested, false, &element);
    if ((element.kind & kScriptTransferReferencesOnly) == 0 || nested.commands.size() != 0)
    {
        ScriptFieldCommand& command = AppendScriptFieldCommand(list);
        FillDescriptor(command, field);
        command.routine = element.routines->array;
        command.valueClass = element.elementClass;
        command.valueTypeCode = element.elementTypeCode;
        command.elementRoutine = element.routines->arrayOfClass;
        command.elementClassName = mono_class_get_name(element.elementClass);
        command.nestedCount = static_cast<int32_t>(nested.commands.size());
        for (size_t i = 0; i < nested.commands.size(); ++i)
            list.commands.push_back(nested.commands[i]);
    }
    list.depthWarningGiven |= nested.depthWarningGiven;
}

void BuildArrayFieldCommand(ScriptFieldInfo& info, ScriptFieldCommandList& list)
{
    ScriptFieldInfo element = info;
    element.elementClass = ArrayOrListElementClass(info.fieldClass);
    if (element.elementClass == nullptr || info.routines->array == nullptr)
        return;
    element.elementTypeCode = ScriptClassTypeCode(element.elementClass);
    element.depth = info.depth + 1;
    const int kind = SelectScriptFieldKind(element.elementClass, element.elementTypeCode, *info.common);
    ScriptFieldElementRoutine routine = kind >= 0 ? info.routines->element[kind] : nullptr;
    if (routine != nullptr)
    {
        if ((info.kind & kScriptTransferReferencesOnly) && !ScriptFieldKindHoldsReferences(kind))
            return;
        ScriptFieldCommand& command = AppendScriptFieldCommand(list);
        FillDescriptor(command, info);
        command.metaFlags |= KindMetaFlags(kind, info.kind, false);
        command.routine = info.routines->array;
        command.valueClass = element.elementClass;
        command.valueTypeCode = element.elementTypeCode;
        command.elementRoutine = routine;
        return;
    }
    if (kind >= 0 || IsUnsupportedEnum(element.elementClass))
        return;
    if (element.elementTypeCode == kScriptTypeValueType || element.elementTypeCode == kScriptTypeClass)
        BuildArrayElementClassCommands(element, list, info);
}

void BuildNestedClassCommands(ScriptFieldInfo& info, ScriptFieldCommandList& list)
{
    if (!IsSerializableScriptClass(info.fieldClass) || info.routines->nested == nullptr)
        return;
    ScriptFieldCommandList nested;
    nested.depthWarningGiven = list.depthWarningGiven;
    ScriptFieldBuildContext context{info.fieldClass, info.common, info.depth + 1, info.kind, info.routines};
    BuildScriptFieldCommands(context, nested, false, &info);
    if ((info.kind & kScriptTransferReferencesOnly) == 0 || nested.commands.size() != 0)
    {
        ScriptFieldCommand& command = AppendScriptFieldCommand(list);
        FillDescriptor(command, info);
        command.routine = info.routines->nested;
        command.nestedCount = static_cast<int32_t>(nested.commands.size());
        for (size_t i = 0; i < nested.commands.size(); ++i)
            list.commands.push_back(nested.commands[i]);
    }
    list.depthWarningGiven |= nested.depthWarningGiven;
}

QorvaTempStr DescribeField(MonoClassField* field)
{
    MonoClass* declaring = mono_field_get_parent(field);
    const char* space = declaring ? mono_class_get_namespace(declaring) : "";
    const char* className = declaring ? mono_class_get_name(declaring) : "";
    if (space != nullptr && space[0] != '\0')
        return QorvaTempStr(Format("%s::%s.%s", space, className, mono_field_get_name(field)).c_str());
    return QorvaTempStr(Format("%s.%s", className, mono_field_get_name(field)).c_str());
}
} // namespace

int ScriptClassTypeCode(MonoClass* klass) { return klass ? mono_type_get_type(mono_class_get_type(klass)) : 0; }

bool IsScriptList(MonoClass* klass)
{
    return klass != nullptr && std::strcmp(mono_class_get_name(klass), "List`1") == 0 &&
           mono_class_get_image(klass) == mono_get_corlib();
}

bool IsScriptArrayOrList(MonoClass* klass)
{
    return klass != nullptr && (ScriptClassTypeCode(klass) == kScriptTypeSZArray || IsScriptList(klass));
}

bool IsSerializableScriptClass(MonoClass* klass)
{
    if (klass == nullptr || (mono_class_get_flags(klass) & kClassSerializable) == 0)
        return false;
    if (mono_qorva_class_is_abstract(klass) || mono_qorva_class_is_interface(klass))
        return false;
    MonoImage* image = mono_class_get_image(klass);
    if (image == mono_get_corlib())
        return false;
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr && manager->GetAssemblyIndexFromImage(image) != -1;
}

int SelectScriptFieldKind(MonoClass* klass, int typeCode, const EngineScriptingClasses& common)
{
    if (typeCode >= kScriptTypeBoolean && typeCode <= kScriptTypeString)
        return kScriptFieldBoolean + (typeCode - kScriptTypeBoolean);
    if (klass == nullptr)
        return -1;
    static const int kValueKinds[] = {kScriptFieldVector3, kScriptFieldVector2,    kScriptFieldVector4,
                                      kScriptFieldRect,    kScriptFieldQuaternion, kScriptFieldMatrix4x4,
                                      kScriptFieldBounds,  kScriptFieldColor,      kScriptFieldColor32,
                                      kScriptFieldLayerMask};
    MonoClass* const valueClasses[] = {common.vector3, common.vector2, common.vector4, common.rect,
                                       common.quaternion, common.matrix4x4, common.bounds, common.color,
                                       common.color32, common.layerMask};
    for (size_t i = 0; i < sizeof(kValueKinds) / sizeof(kValueKinds[0]); ++i)
        if (valueClasses[i] != nullptr && klass == valueClasses[i])
            return kValueKinds[i];
    if (mono_class_is_enum(klass))
    {
        MonoType* base = mono_class_enum_basetype(klass);
        const int code = base ? mono_type_get_type(base) : 0;
        if (code == kScriptTypeByte)
            return kScriptFieldByte;
        if (code == kScriptTypeInt32)
            return kScriptFieldInt32;
        return -1;
    }
    if (common.animationCurve != nullptr && klass == common.animationCurve)
        return kScriptFieldAnimationCurve;
    if (common.gradient != nullptr && klass == common.gradient)
        return kScriptFieldGradient;
    if (common.rectOffset != nullptr && klass == common.rectOffset)
        return kScriptFieldRectOffset;
    if (MonoClass* style = GetScriptGUIStyleClass(); style != nullptr && klass == style)
        return kScriptFieldGUIStyle;
    if (typeCode == kScriptTypeClass && DerivesFromEngineObject(klass, common))
        return kScriptFieldObjectReference;
    return -1;
}

void LogSerializationDepthLimit(const ScriptFieldInfo& info, int limit)
{
    QorvaTempStr hierarchy;
    int number = limit + 1;
    for (const ScriptFieldInfo* f = &info; f != nullptr; f = f->parent)
        hierarchy += Format("%i: %s\n", number--, DescribeField(f->field).c_str()).c_str();
    int instanceID = 0;
    if (Thread::CurrentThreadIsMainThread())
        if (MonoScript* script = FindMonoScriptForClass(mono_field_get_parent(info.field)))
            instanceID = script->GetInstanceID();
    DebugStringToFile(Format("Serialization depth limit %i exceeded at '%s'. There may be an object composition cycle in one "
                             "or more of your serialized classes.\n\nSerialization hierarchy:\n%s",
                             limit, DescribeField(info.field).c_str(), hierarchy.c_str()).c_str(),
                      0, "", 83, 512, instanceID);
}

bool ShouldTransferScriptField(ScriptFieldCommandList& list, MonoClass* klass, int32_t depth, ScriptFieldInfo& info,
                               const EngineScriptingClasses& common)
{
    info.metaFlags = kScriptFieldMetaFlags;
    if (info.attributes & (kFieldStatic | kFieldInitOnly | kFieldNotSerialized))
        return false;
    if (info.typeCode == kScriptTypeClass)
    {
        if (MonoClass* multicast = mono_class_from_name(mono_get_corlib(), "System", "MulticastDelegate");
            multicast != nullptr && mono_class_is_subclass_of(info.fieldClass, multicast, 0))
            return false;
        if (info.fieldClass == mono_field_get_parent(info.field) && !DerivesFromEngineObject(info.fieldClass, common))
            return false;
    }
    if (depth > kScriptSerializationDepthLimit && (info.typeCode == kScriptTypeClass || IsScriptArrayOrList(info.fieldClass)))
    {
        if (!list.depthWarningGiven)
        {
            LogSerializationDepthLimit(info, kScriptSerializationDepthLimit);
            list.depthWarningGiven = 1;
        }
        return false;
    }
    if (std::strchr(info.name, '.') != nullptr)
        return false;
    if ((info.attributes & kFieldAccessMask) == kFieldPublic)
        return true;
    if (scripting_class_has_attribute(klass, common.serializePrivateVariables))
        return true;
    return FieldHasAttribute(klass, info.field, common.serializeField);
}

void BuildScriptFieldCommand(ScriptFieldInfo& info, ScriptFieldCommandList& list)
{
    if (IsScriptArrayOrList(info.fieldClass))
    {
        BuildArrayFieldCommand(info, list);
        return;
    }
    const int kind = SelectScriptFieldKind(info.fieldClass, info.typeCode, *info.common);
    ScriptFieldCommandRoutine routine = kind >= 0 ? info.routines->field[kind] : nullptr;
    if (routine != nullptr)
    {
        if ((info.kind & kScriptTransferReferencesOnly) && !ScriptFieldKindHoldsReferences(kind))
            return;
        info.metaFlags |= KindMetaFlags(kind, info.kind, true);
        ScriptFieldCommand& command = AppendScriptFieldCommand(list);
        FillDescriptor(command, info);
        command.routine = routine;
        return;
    }
    if (kind >= 0)
        return;
    if (IsUnsupportedEnum(info.fieldClass))
    {
        // Such an enum is dropped rather than built as a nested class of its one value field.
        LogUnsupportedEnum(info, info.fieldClass);
        return;
    }
    if (info.typeCode == kScriptTypeValueType || info.typeCode == kScriptTypeClass)
        BuildNestedClassCommands(info, list);
}

void BuildScriptFieldCommands(const ScriptFieldBuildContext& context, ScriptFieldCommandList& list, bool isBase,
                              const ScriptFieldInfo* parent)
{
    const EngineScriptingClasses& common = *context.common;
    if (!isBase)
        AddSerializationCallbackCommand(common.onBeforeSerialize, common.iSerializationCallbackReceiver, context.klass,
                                        list, 0, 1, *context.routines);
    MonoClass* base = mono_class_get_parent(context.klass);
    if (base != nullptr && !IsEngineBaseClass(base, common) && base != mono_get_object_class() &&
        !mono_class_is_valuetype(context.klass))
    {
        ScriptFieldBuildContext baseContext = context;
        baseContext.klass = base;
        BuildScriptFieldCommands(baseContext, list, true, nullptr);
    }
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(context.klass, &iterator))
    {
        ScriptFieldInfo info{};
        info.field = field;
        info.fieldType = mono_field_get_type(field);
        info.fieldClass = mono_class_from_mono_type(info.fieldType);
        info.typeCode = mono_type_get_type(info.fieldType);
        info.attributes = mono_field_get_flags(field);
        info.name = mono_field_get_name(field);
        info.kind = context.kind;
        info.depth = context.depth;
        info.common = context.common;
        info.parent = parent;
        info.routines = context.routines;
        if (ShouldTransferScriptField(list, context.klass, context.depth, info, common))
            BuildScriptFieldCommand(info, list);
    }
    if (!isBase)
        AddSerializationCallbackCommand(common.onAfterDeserialize, common.iSerializationCallbackReceiver, context.klass,
                                        list, 1, 0, *context.routines);
}

void BuildScriptFieldCommandsForClass(MonoClass* klass, uint16_t kind, ScriptFieldCommandList& list)
{
    const ScriptFieldRoutines* routines = GetScriptFieldRoutines(kind);
    if (routines == nullptr || klass == nullptr)
        return;
    ScriptFieldBuildContext context{klass, &GetCommonScriptingClasses(), 0, kind, routines};
    BuildScriptFieldCommands(context, list, false, nullptr);
}
