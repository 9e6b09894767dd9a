#pragma once
// The connected services' events: an inner JSON object with the event's own members, wrapped for
// versioned protocols in an outer object {"type": "<prefix>.<type>.v<version>", "msg": inner}.
// Members keep their insertion order; a name is added once (a repeated name is refused).

#include "Foundation/Strings/QorvaString.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <memory>

class JsonObjectWriter
{
public:
    JsonObjectWriter(rapidjson::Value& object, rapidjson::Document::AllocatorType& allocator) : m_Object(&object), m_Allocator(&allocator) {}

    bool SetInt(const char* name, int32_t value);
    bool SetUInt(const char* name, uint32_t value);
    bool SetInt64(const char* name, int64_t value);
    bool SetUInt64(const char* name, uint64_t value);
    bool SetBool(const char* name, bool value);
    bool SetDouble(const char* name, double value);
    bool SetString(const char* name, const char* value);
    // Moves the value into the member; the source is left null.
    bool SetObject(const char* name, rapidjson::Value& value);

    bool Has(const char* name) const;
    rapidjson::Value& Value() { return *m_Object; }
    rapidjson::Document::AllocatorType& Allocator() { return *m_Allocator; }

private:
    bool Add(const char* name, rapidjson::Value& value);
    rapidjson::Value* m_Object;
    rapidjson::Document::AllocatorType* m_Allocator;
};

// Writes a value as compact JSON text.
QorvaStr WriteJson(const rapidjson::Value& value);

class CloudEventEnvelope
{
public:
    CloudEventEnvelope(const char* typeName, int32_t dispatchFlags);
    virtual ~CloudEventEnvelope() {}
    // Adds the members that must come last to a copy of the inner object; only missing ones.
    virtual void Complete(JsonObjectWriter& inner) const { (void)inner; }

    // Version 0: the inner object. Otherwise the outer object with "type" and "msg". Written from
    // a copy of the members, so an envelope can be serialized (and posted) again.
    void Serialize(QorvaStr& out, uint32_t version, const char* prefix) const;
    JsonObjectWriter& Inner() { return m_Inner; }
    const QorvaStr& GetTypeName() const { return m_TypeName; }
    int32_t GetDispatchFlags() const { return m_DispatchFlags; }

protected:
    QorvaStr m_TypeName;
    rapidjson::Document m_Outer;
    rapidjson::Value m_InnerValue;
    JsonObjectWriter m_Inner;
    int32_t m_DispatchFlags;
};

class CustomEventEnvelope : public CloudEventEnvelope
{
public:
    explicit CustomEventEnvelope(const char* eventName);
    void Complete(JsonObjectWriter& inner) const override;

    bool AddInt(const char* name, int32_t value);
    bool AddUInt(const char* name, uint32_t value);
    bool AddInt64(const char* name, int64_t value);
    bool AddUInt64(const char* name, uint64_t value);
    bool AddBool(const char* name, bool value);
    bool AddDouble(const char* name, double value);
    bool AddString(const char* name, const char* value);
    uint64_t GetParamsSize() const { return m_ParamsSize; }
    size_t GetParamsCount() const { return m_ParamsValue.MemberCount(); }

private:
    rapidjson::Value m_ParamsValue;
    JsonObjectWriter m_Params;
    uint64_t m_ParamsSize;
};

// "transaction" (flags 1): productid, amount, currency, transactionid, and "receipt" with its data
// and signature when either is not empty.
CloudEventEnvelope* MakeTransaction(const char* productId, double amount, const char* currency, const char* receiptData,
                                    const char* signature, uint64_t transactionId);

// "userInfo" (flags 2) with exactly one member.
class UserInfoEnvelope : public CloudEventEnvelope
{
public:
    UserInfoEnvelope() : CloudEventEnvelope("userInfo", 2) {}
    void SetBirthYear(uint32_t year) { m_Inner.SetUInt("birth_year", year); }
    void SetCustomUserId(const char* id) { m_Inner.SetString("custom_userid", id); }
    // "M", "F" or "U".
    void SetSex(const char* sex) { m_Inner.SetString("sex", sex); }
};

CustomEventEnvelope* MakeCustomEvent(const char* eventName);

// Frees an envelope made by the makers above (memory label "CloudService").
struct CloudEnvelopeDeleter
{
    void operator()(CloudEventEnvelope* envelope) const;
};
template<class T = CloudEventEnvelope>
using CloudEnvelopePtr = std::unique_ptr<T, CloudEnvelopeDeleter>;
UserInfoEnvelope* MakeUserInfo();
