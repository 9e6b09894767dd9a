/*
 * Builds events as rapidjson objects and turns them into text. JsonObjectWriter is a thin view of
 * an object and its allocator, and its setters end in Add, which refuses a name already present.
 * An envelope collects members through such a writer; Serialize copies them into a temporary
 * document, lets Complete append the late ones and wraps the result if a version is given. A value
 * moved into another must come from the same allocator, so writers hand theirs on.
 */
#include "Web/Cloud/CloudEventEnvelope.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <cmath>

bool JsonObjectWriter::Has(const char* name) const
{
    const size_t length = std::strlen(name);
    // A linear scan; comparing the lengths as well keeps a name from matching a longer one that
    // starts with it.
    for (auto it = m_Object->MemberBegin(); it != m_Object->MemberEnd(); ++it)
        if (it->name.GetStringLength() == length && std::memcmp(it->name.GetString(), name, length) == 0)
            return true;
    return false;
}

bool JsonObjectWriter::Add(const char* name, rapidjson::Value& value)
{
    if (!m_Object->IsObject() || Has(name))
        return false;
    // The key is copied with the allocator, so the name need not outlive the call.
    rapidjson::Value key(name, rapidjson::SizeType(std::strlen(name)), *m_Allocator);
    m_Object->AddMember(key, value, *m_Allocator);
    return true;
}

bool JsonObjectWriter::SetInt(const char* name, int32_t value)
{
    rapidjson::Value v(value);
    return Add(name, v);
}
bool JsonObjectWriter::SetUInt(const char* name, uint32_t value)
{
    rapidjson::Value v(value);
    return Add(name, v);
}
bool JsonObjectWriter::SetInt64(const char* name, int64_t value)
{
    rapidjson::Value v(value);
    return Add(name, v);
}
bool JsonObjectWriter::SetUInt64(const char* name, uint64_t value)
{
    rapidjson::Value v(value);
    return Add(name, v);
}
bool JsonObjectWriter::SetBool(const char* name, bool value)
{
    rapidjson::Value v(value);
    return Add(name, v);
}
bool JsonObjectWriter::SetDouble(const char* name, double value)
{
    // NaN and the infinities are no JSON numbers: the writer would stop at them and leave the
    // event's text cut off.
    if (!std::isfinite(value))
        return false;
    rapidjson::Value v(value);
    return Add(name, v);
}
bool JsonObjectWriter::SetString(const char* name, const char* value)
{
    // The text is copied too. Its length comes from strlen, so the value must be a terminated
    // string and not null.
    rapidjson::Value v(value, rapidjson::SizeType(std::strlen(value)), *m_Allocator);
    return Add(name, v);
}
bool JsonObjectWriter::SetObject(const char* name, rapidjson::Value& value)
{
    if (Has(name))
        return false;
    return Add(name, value);  // AddMember moves the value and leaves the source null
}

QorvaStr WriteJson(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return QorvaStr(buffer.GetString(), buffer.GetSize());
}

// m_Inner points to m_Outer's allocator, so the class must keep declaring m_Outer before
// m_InnerValue and m_Inner. Setting the type here makes it the first member, and a later attempt
// to set it again is refused.
CloudEventEnvelope::CloudEventEnvelope(const char* typeName, int32_t dispatchFlags)
    : m_TypeName(typeName), m_InnerValue(rapidjson::kObjectType), m_Inner(m_InnerValue, m_Outer.GetAllocator()),
      m_DispatchFlags(dispatchFlags)
{
    m_Outer.SetObject();
    m_Inner.SetString("type", typeName);
}

void CloudEventEnvelope::Serialize(QorvaStr& out, uint32_t version, const char* prefix) const
{
    rapidjson::Document document;
    rapidjson::Value inner(m_InnerValue, document.GetAllocator());
    JsonObjectWriter innerWriter(inner, document.GetAllocator());
    Complete(innerWriter);
    if (version == 0)
    {
        out = WriteJson(inner);
        return;
    }
    document.SetObject();
    JsonObjectWriter outer(document, document.GetAllocator());
    // Prefix ab, type custom and version 1 give ab.custom.v1; a null prefix gives custom.v1. The
    // inner object keeps its plain type.
    const QorvaStr type = prefix != nullptr ? Format("%s.%s.v%u", prefix, m_TypeName.c_str(), version)
                                            : Format("%s.v%u", m_TypeName.c_str(), version);
    outer.SetString("type", type.c_str());
    outer.SetObject("msg", inner);
    out = WriteJson(document);
}

CustomEventEnvelope::CustomEventEnvelope(const char* eventName)
    : CloudEventEnvelope("custom", 0), m_ParamsValue(rapidjson::kObjectType), m_Params(m_ParamsValue, m_Outer.GetAllocator()),
      m_ParamsSize(0)
{
    m_Inner.SetString("name", eventName);
}

// Runs during Serialize, so custom_params follows the members set before. Without parameters no
// member is written, and one already put in through Inner is kept.
void CustomEventEnvelope::Complete(JsonObjectWriter& inner) const
{
    if (m_ParamsValue.MemberCount() == 0 || inner.Has("custom_params"))
        return;
    // SetObject moves its source, so a copy is handed over and m_ParamsValue survives for the next
    // Serialize.
    rapidjson::Value params(m_ParamsValue, inner.Allocator());
    inner.SetObject("custom_params", params);
}

bool CustomEventEnvelope::AddInt(const char* name, int32_t value)
{
    // The size adds the bytes of the name and a fixed width for the value, not the length of the
    // JSON text: the name level with an int32 counts 5 + 4 = 9.
    m_ParamsSize += std::strlen(name) + 4;
    return m_Params.SetInt(name, value);
}
bool CustomEventEnvelope::AddUInt(const char* name, uint32_t value)
{
    m_ParamsSize += std::strlen(name) + 4;
    return m_Params.SetUInt(name, value);
}
bool CustomEventEnvelope::AddInt64(const char* name, int64_t value)
{
    m_ParamsSize += std::strlen(name) + 8;
    return m_Params.SetInt64(name, value);
}
bool CustomEventEnvelope::AddUInt64(const char* name, uint64_t value)
{
    m_ParamsSize += std::strlen(name) + 8;
    return m_Params.SetUInt64(name, value);
}
bool CustomEventEnvelope::AddBool(const char* name, bool value)
{
    m_ParamsSize += std::strlen(name) + 1;
    return m_Params.SetBool(name, value);
}
bool CustomEventEnvelope::AddDouble(const char* name, double value)
{
    if (!std::isfinite(value))
        return false;  // refused by SetDouble: nothing is added, nothing counts
    m_ParamsSize += std::strlen(name) + 8;
    return m_Params.SetDouble(name, value);
}
bool CustomEventEnvelope::AddString(const char* name, const char* value)
{
    m_ParamsSize += std::strlen(name) + std::strlen(value);
    return m_Params.SetString(name, value);
}

// The virtual destructor lets derived envelopes be deleted through the base pointer. The memory
// label has to match the one used by the makers.
void CloudEnvelopeDeleter::operator()(CloudEventEnvelope* envelope) const { QORVA_DELETE(envelope, kMemCloudService); }

CustomEventEnvelope* MakeCustomEvent(const char* eventName) { return QORVA_NEW(CustomEventEnvelope, kMemCloudService)(eventName); }

UserInfoEnvelope* MakeUserInfo() { return QORVA_NEW(UserInfoEnvelope, kMemCloudService)(); }

// The caller owns the result. productId and currency must not be null, since SetString measures
// them; receiptData and signature may be.
CloudEventEnvelope* MakeTransaction(const char* productId, double amount, const char* currency, const char* receiptData,
                                    const char* signature, uint64_t transactionId)
{
    CloudEventEnvelope* envelope = QORVA_NEW(CloudEventEnvelope, kMemCloudService)("transaction", 1);
    JsonObjectWriter& inner = envelope->Inner();
    inner.SetString("productid", productId);
    // A NaN or infinite amount is refused, and the transaction then has no amount member.
    inner.SetDouble("amount", amount);
    inner.SetString("currency", currency);
    inner.SetUInt64("transactionid", transactionId);
    const bool hasData = receiptData != nullptr && receiptData[0] != '\0';
    const bool hasSignature = signature != nullptr && signature[0] != '\0';
    if (hasData || hasSignature)
    {
        // Uses the envelope's allocator so that SetObject can move the receipt in. With a
        // signature but no data, it holds the signature alone.
        rapidjson::Value receipt(rapidjson::kObjectType);
        JsonObjectWriter writer(receipt, inner.Allocator());
        if (hasData)
            writer.SetString("data", receiptData);
        if (hasSignature)
            writer.SetString("signature", signature);
        inner.SetObject("receipt", receipt);
    }
    return envelope;
}
