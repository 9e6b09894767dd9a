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

float RendererPropertyBinding::GetFloatValue(const CurveTarget& target) const
{
    Renderer* renderer = AsRenderer(target.targetObject);
    const uint32_t row = RowOf(target);
    if (renderer == nullptr || row >= static_cast<uint32_t>(m_Count))
        return 0.0f;
    return m_Rows[row].getter(*renderer);
}

void RendererPropertyBinding::SetFloatValue(const CurveTarget& target, float value) const
{
    Renderer* renderer = AsRenderer(target.targetObject);
    const uint32_t row = RowOf(target);
    if (renderer == nullptr || row >= static_cast<uint32_t>(m_Count))
        return;
    m_Rows[row].setter(*renderer, value);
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

int RendererPropertyBinding::BindValue(Object&, const GenericBinding& binding, CurveTarget& out) const
{
    const int row = FindRow(binding.attribute);
    if (row < 0 || binding.isPPtrCurve != 0)
        return kNotBound;
    out.address = reinterpret_cast<void*>(static_cast<uintptr_t>(row));
    return static_cast<int>(m_Rows[row].valueTypeCode);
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
        animation->RegisterCustomBinding(kClassIDRenderer, RendererPropertyBinding::kRendererBindingKind, gRendererBinding);
}

void CleanupRendererAnimationBindings()
{
    if (gRendererBinding == nullptr)
        return;
    if (IAnimation* animation = GetIAnimation())
        animation->RegisterCustomBinding(kClassIDRenderer, RendererPropertyBinding::kRendererBindingKind, nullptr);
    QORVA_DELETE(gRendererBinding, kMemAnimation);
    gRendererBinding = nullptr;
}
