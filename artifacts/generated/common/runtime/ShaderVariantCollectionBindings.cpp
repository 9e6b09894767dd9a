// Internal calls of QorvaEngine.ShaderVariantCollection: collections made by scripts, variants
// added, removed and looked up by shader, pass type and keyword names, and the warm-up.

#include "RenderingBindingSupport.h"

#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Warmup/ShaderVariantCollection.h"

#include <vector>

namespace
{
ShaderVariantCollection& VariantCollectionSelf(MonoObject* self) { return ReceiverOf<ShaderVariantCollection>(self); }

// The keyword names of a managed string array as one keyword set (trimmed; empty names skipped).
ShaderKeywordSet VariantKeywords(MonoArray* keywords)
{
    std::vector<QorvaStr> names;
    const int count = ScriptingArrayLength(keywords);
    for (int i = 0; i < count; ++i)
        names.push_back(Utf8Of(static_cast<MonoString*>(scripting_array_get_pointer(keywords, static_cast<size_t>(i)))));
    return KeywordSetFromScriptingArray(names);
}
}  // namespace

extern "C" {
void ShaderVariantCollection_Internal_Create(MonoObject* mono)
{
    ShaderVariantCollection* collection = NewObject<ShaderVariantCollection>(kMemBaseObject, kCreateObjectDefault);
    collection->Reset();
    Scripting::AttachWrapperToObject(mono, collection);
    collection->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

int32_t ShaderVariantCollection_get_shaderCount(MonoObject* self) { return VariantCollectionSelf(self).GetShaderCount(); }
int32_t ShaderVariantCollection_get_variantCount(MonoObject* self) { return VariantCollectionSelf(self).GetVariantCount(); }

uint8_t ShaderVariantCollection_AddInternal(MonoObject* self, MonoObject* shader, int32_t passType, MonoArray* keywords)
{
    const ShaderKeywordSet set = VariantKeywords(keywords);
    return VariantCollectionSelf(self).AddVariant(NativeArgumentOf<Shader>(shader), passType, set);
}
uint8_t ShaderVariantCollection_RemoveInternal(MonoObject* self, MonoObject* shader, int32_t passType, MonoArray* keywords)
{
    const ShaderKeywordSet set = VariantKeywords(keywords);
    return VariantCollectionSelf(self).RemoveVariant(NativeArgumentOf<Shader>(shader), passType, set);
}
uint8_t ShaderVariantCollection_ContainsInternal(MonoObject* self, MonoObject* shader, int32_t passType, MonoArray* keywords)
{
    const ShaderKeywordSet set = VariantKeywords(keywords);
    return VariantCollectionSelf(self).ContainsVariant(NativeArgumentOf<Shader>(shader), passType, set);
}

void ShaderVariantCollection_Clear(MonoObject* self) { VariantCollectionSelf(self).Clear(); }
uint8_t ShaderVariantCollection_get_isWarmedUp(MonoObject* self) { return VariantCollectionSelf(self).IsWarmedUp(); }
void ShaderVariantCollection_WarmUp(MonoObject* self) { VariantCollectionSelf(self).WarmUp(); }
}
