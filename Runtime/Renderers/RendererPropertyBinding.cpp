#include "Renderers/RendererPropertyBinding.h"

#include "Renderers/Renderer.h"

#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

#include <cmath>
#include <cstring>

namespace
{
RendererPropertyBinding* gRendererBinding = nullptr;

uint32_t NameCRC(const char* name)
{
    return ComputeCRC32(name, std::strlen(name));
}

float GetReceiveShadowsValue(Renderer& renderer) { return renderer.GetReceiveShadows() ? 1.0f : 0.0f; }
void SetReceiveShadowsValue(Renderer& renderer, float value) { renderer.SetReceiveShadows(std::fabs(value) > 0.001f); }
} // namespace

void RendererPropertyBinding::Register(const char* name, uint32_t valueTypeCode, Getter getter, Setter setter)
{
    if (m_Count >= kMaxRows)
    {
        ErrorString(Format("Renderer property binding table is full; '%s' is not bound", name));
        return;
    }
    m_Rows[m_Count++] = Row{NameCRC(name), getter, setter, valueTypeCode};
}

int RendererPropertyBinding::FindRow(uint32_t nameCRC) const
{
    for (int i = 0; i < m_Count; ++i)
        if (m_Rows[i].nameCRC == nameCRC)
            return i;
    return -1;
}

Renderer* RendererPropertyBinding::AsRenderer(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(kClassIDRenderer) ? static_cast<Renderer*>(object) : nullptr;
}

float RendererPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    Renderer* renderer = AsRenderer(bound.targetObject);
    if (renderer == nullptr || bound.customBindingIndex >= static_cast<uint32_t>(m_Count))
        return 0.0f;
    return m_Rows[bound.customBindingIndex].getter(*renderer);
}

void RendererPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    Renderer* renderer = AsRenderer(bound.targetObject);
    if (renderer == nullptr || bound.customBindingIndex >= static_cast<uint32_t>(m_Count))
        return;
    m_Rows[bound.customBindingIndex].setter(*renderer, value);
}

bool RendererPropertyBinding::GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& out) const
{
    if (attribute == nullptr || pptrCurve)
        return false;
    const uint32_t crc = NameCRC(attribute);
    if (FindRow(crc) < 0)
        return false;
    out.attribute = crc;
    return true;
}

uint32_t RendererPropertyBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve& bound) const
{
    const int row = FindRow(binding.attribute);
    if (row < 0 || binding.isPPtrCurve != 0)
        return kNotBound;
    bound.customBindingIndex = static_cast<uint32_t>(row);
    return m_Rows[row].valueTypeCode;
}

bool RendererPropertyBinding::BindByName(const char* propertyName, uint32_t& identifier) const
{
    GenericBinding binding;
    if (!GenerateBinding(propertyName, false, binding))
        return false;
    identifier = binding.attribute;
    return true;
}

int RendererPropertyBinding::GetValueType(uint32_t identifier) const
{
    const int row = FindRow(identifier);
    return row < 0 ? -1 : static_cast<int>(m_Rows[row].valueTypeCode);
}

float RendererPropertyBinding::GetFloatValue(Object& object, uint32_t identifier) const
{
    const int row = FindRow(identifier);
    return row < 0 ? 0.0f : GetFloatValue(BoundCurve{&object, static_cast<uint32_t>(row)});
}

void RendererPropertyBinding::SetFloatValue(Object& object, uint32_t identifier, float value) const
{
    const int row = FindRow(identifier);
    if (row >= 0)
        SetFloatValue(BoundCurve{&object, static_cast<uint32_t>(row)}, value);
}

RendererPropertyBinding* GetRendererPropertyBinding()
{
    return gRendererBinding;
}

void InitializeRendererAnimationBindings()
{
    if (gRendererBinding != nullptr)
        return;
    gRendererBinding = QORVA_NEW(RendererPropertyBinding, kMemAnimation)();
    gRendererBinding->Register("m_ReceiveShadows", RendererPropertyBinding::kValueTypeBool, GetReceiveShadowsValue, SetReceiveShadowsValue);
    if (IAnimation* animation = GetIAnimation())
        animation->RegisterAnimationBinding(kClassIDRenderer, RendererPropertyBinding::kRendererBindingKind, gRendererBinding);
}

void CleanupRendererAnimationBindings()
{
    if (gRendererBinding == nullptr)
        return;
    if (IAnimation* animation = GetIAnimation())
        animation->RegisterAnimationBinding(kClassIDRenderer, RendererPropertyBinding::kRendererBindingKind, nullptr);
    QORVA_DELETE(gRendererBinding, kMemAnimation);
    gRendererBinding = nullptr;
}
