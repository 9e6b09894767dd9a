// The internal calls of QorvaEngine.Analytics. Each managed object keeps its native object's
// address in its first field: a CustomEventEnvelope for CustomEventData, a reference to the shared
// AnalyticsEventApi for QorvaAnalyticsHandler. The null checks of an argument come before the check
// for the native object; a handler without one answers 1.

#include "Foundation/Memory/MemoryManager.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Web/Analytics/QorvaAnalyticsManager.h"
#include "Web/Cloud/CloudEventEnvelope.h"
#include "CustomEventDataModuleBindings.gen.h"
#include "QorvaAnalyticsHandlerModuleBindings.gen.h"

#include <cstring>

namespace
{
// The native address sits right after the managed object's header.
const size_t kNativeFieldOffset = 16;

// Copies the address out as bytes instead of dereferencing a cast pointer. Null means either no
// managed object or one whose native side was never created or is already destroyed. The type is
// not checked: T must match what the object's create call stored.
template<class T>
T* NativeOf(MonoObject* self)
{
    T* native = nullptr;
    if (self != nullptr)
        std::memcpy(&native, reinterpret_cast<char*>(self) + kNativeFieldOffset, sizeof(native));
    return native;
}

// Unlike NativeOf, this needs a non-null object.
void SetNative(MonoObject* self, void* native) { std::memcpy(reinterpret_cast<char*>(self) + kNativeFieldOffset, &native, sizeof(native)); }

// Used by the Add calls, which cannot go on without an event. The dereference at the end relies on
// the raise not returning.
CustomEventEnvelope& EventOf(MonoObject* self)
{
    CustomEventEnvelope* event = NativeOf<CustomEventEnvelope>(self);
    if (event == nullptr)
        Scripting::RaiseNullException("UserCustomEvent has already been destroyed");
    return *event;
}

// Used where null is an error; texts that may be null go straight to Utf8.
void RequireText(MonoString* text, const char* message)
{
    if (text == nullptr)
        Scripting::RaiseNullException("%s", message);
}

// Null stays empty: the receipt's two texts may be null.
QorvaStr Utf8(MonoString* text) { return text != nullptr ? scripting_cpp_string_for(text) : QorvaStr(); }

// Runs the call only if the handler holds an API and otherwise answers the not-initialized result
// without raising. The call runs before this returns, so the lambdas below can capture their local
// strings by reference.
template<class Call>
int32_t WithApi(MonoObject* self, Call call)
{
    AnalyticsEventApi* api = NativeOf<AnalyticsEventApi>(self);
    return api != nullptr ? call(*api) : kAnalyticsResultNotInitialized;
}
}  // namespace

extern "C" {
// Without a manager or an API the field is left untouched, and later calls on the handler answer
// not initialized if it was empty.
void QorvaAnalyticsHandler_InternalCreate(MonoObject* self)
{
    QorvaAnalyticsManager* manager = GetAnalyticsManager();
    AnalyticsEventApi* api = manager != nullptr ? manager->GetApi() : nullptr;
    if (api == nullptr)
        return;
    // The handler owns this reference, which InternalDestroy gives back; the API is shared, so it
    // is not created or deleted here.
    api->AddRef();
    SetNative(self, api);
}

void QorvaAnalyticsHandler_InternalDestroy(MonoObject* self)
{
    AnalyticsEventApi* api = NativeOf<AnalyticsEventApi>(self);
    if (api == nullptr)
        return;
    // The field is cleared before the release, so a second destroy finds null and returns instead
    // of releasing twice.
    SetNative(self, nullptr);
    api->Release();
}

int32_t QorvaAnalyticsHandler_SetUserId(MonoObject* self, MonoString* userId)
{
    // Checked before the API is looked up, so a null id raises even on a handler that has none.
    RequireText(userId, "userId is null");
    const QorvaStr id = Utf8(userId);
    return WithApi(self, [&](AnalyticsEventApi& api) { return api.SetUserId(id.c_str()); });
}

// The number is passed on unchecked; the API's result is the answer.
int32_t QorvaAnalyticsHandler_SetUserGender(MonoObject* self, int32_t gender)
{
    return WithApi(self, [&](AnalyticsEventApi& api) { return api.SetUserGender(gender); });
}

int32_t QorvaAnalyticsHandler_SetUserBirthYear(MonoObject* self, int32_t birthYear)
{
    return WithApi(self, [&](AnalyticsEventApi& api) { return api.SetUserBirthYear(birthYear); });
}

int32_t QorvaAnalyticsHandler_Transaction(MonoObject* self, MonoString* productId, double amount, MonoString* currency)
{
    // The order decides which error is seen: with both texts null, the product id is the one
    // reported.
    RequireText(productId, "productId is null");
    RequireText(currency, "currency is null");
    const QorvaStr product = Utf8(productId), money = Utf8(currency);
    return WithApi(self, [&](AnalyticsEventApi& api) { return api.Transaction(product.c_str(), amount, money.c_str()); });
}

// Same checks as Transaction, but a null receipt or signature is accepted and reaches the API as
// an empty text.
int32_t QorvaAnalyticsHandler_InternalTransaction(MonoObject* self, MonoString* productId, double amount, MonoString* currency,
                                                  MonoString* receiptPurchaseData, MonoString* signature)
{
    RequireText(productId, "productId is null");
    RequireText(currency, "currency is null");
    const QorvaStr product = Utf8(productId), money = Utf8(currency), receipt = Utf8(receiptPurchaseData), sign = Utf8(signature);
    return WithApi(self, [&](AnalyticsEventApi& api) {
        return api.TransactionWithReceipt(product.c_str(), amount, money.c_str(), receipt.c_str(), sign.c_str());
    });
}

// Sends an event by name alone, with no CustomEventData object needed.
int32_t QorvaAnalyticsHandler_SendCustomEventName(MonoObject* self, MonoString* customEventName)
{
    RequireText(customEventName, "customEventName is null");
    const QorvaStr name = Utf8(customEventName);
    return WithApi(self, [&](AnalyticsEventApi& api) { return api.SendCustomEventName(name.c_str()); });
}

// The event is lent to the API by reference; the managed CustomEventData still owns it and must
// destroy it afterwards.
int32_t QorvaAnalyticsHandler_SendCustomEvent(MonoObject* self, MonoObject* eventData)
{
    CustomEventEnvelope* event = NativeOf<CustomEventEnvelope>(eventData);
    // A null argument and an event already destroyed both end here, as NativeOf gives null for
    // either.
    if (event == nullptr)
        Scripting::RaiseNullException("UserCustomEvent is null");
    return WithApi(self, [&](AnalyticsEventApi& api) { return api.SendCustomEvent(*event); });
}

// A null name is not an error here and becomes an empty one. The managed object owns the new
// envelope until InternalDestroy. An address already in the field would be overwritten without
// being freed, so this belongs to a fresh object.
void CustomEventData_InternalCreate(MonoObject* self, MonoString* name)
{
    const QorvaStr text = Utf8(name);
    SetNative(self, QORVA_NEW(CustomEventEnvelope, kMemDefault)(text.c_str()));
}

void CustomEventData_InternalDestroy(MonoObject* self)
{
    CustomEventEnvelope* event = NativeOf<CustomEventEnvelope>(self);
    if (event == nullptr)
        return;
    // Clearing first makes a repeated destroy harmless and lets a later Add call raise instead of
    // using freed memory.
    SetNative(self, nullptr);
    QORVA_DELETE(event, kMemDefault);
}

// The pattern of all the Add calls: raise if the event is gone, convert the key, and answer 1 or 0
// as the envelope accepted the value or not. A null key or value is passed as empty text.
uint8_t CustomEventData_AddString(MonoObject* self, MonoString* key, MonoString* value)
{
    CustomEventEnvelope& event = EventOf(self);
    // The converted texts are temporaries that live until the end of this statement, so the
    // pointers are good only during the call.
    return event.AddString(Utf8(key).c_str(), Utf8(value).c_str()) ? 1 : 0;
}
uint8_t CustomEventData_AddBool(MonoObject* self, MonoString* key, uint8_t value)
{
    CustomEventEnvelope& event = EventOf(self);
    return event.AddBool(Utf8(key).c_str(), value != 0) ? 1 : 0;
}
// A character is stored as its UTF-16 code unit, not as text: 'A' becomes the number 65.
uint8_t CustomEventData_AddChar(MonoObject* self, MonoString* key, uint16_t value)
{
    CustomEventEnvelope& event = EventOf(self);
    return event.AddInt(Utf8(key).c_str(), int32_t(value)) ? 1 : 0;
}
uint8_t CustomEventData_AddByte(MonoObject* self, MonoString* key, uint8_t value)
{
    CustomEventEnvelope& event = EventOf(self);
    return event.AddInt(Utf8(key).c_str(), int32_t(value)) ? 1 : 0;
}
// The widening keeps the sign, so -1 stays -1.
uint8_t CustomEventData_AddSByte(MonoObject* self, MonoString* key, int8_t value)
{
    CustomEventEnvelope& event = EventOf(self);
    return event.AddInt(Utf8(key).c_str(), int32_t(value)) ? 1 : 0;
}
uint8_t CustomEventData_AddInt16(MonoObject* self, MonoString* key, int16_t value)
{
    CustomEventEnvelope& event = EventOf(self);
    return event.AddInt(Utf8(key).c_str(), int32_t(value)) ? 1 : 0;
}
// The whole unsigned 16-bit range fits in a signed 32-bit value: 65535 stays 65535.
uint8_t CustomEventData_AddUInt16(MonoObject* self, MonoString* key, uint16_t value)
{
    CustomEventEnvelope& event = EventOf(self);
    return event.AddInt(Utf8(key).c_str(), int32_t(value)) ? 1 : 0;
}
uint8_t CustomEventData_AddInt32(MonoObject* self, MonoString* key, int32_t value)
{
    CustomEventEnvelope& event = EventOf(self);
    return event.AddInt(Utf8(key).c_str(), value) ? 1 : 0;
}
// Has its own unsigned call because the upper half of the range does not fit int32_t; 3000000000
// would turn into -1294967296.
uint8_t CustomEventData_AddUInt32(MonoObject* self, MonoString* key, uint32_t value)
{
    CustomEventEnvelope& event = EventOf(self);
    return event.AddUInt(Utf8(key).c_str(), value) ? 1 : 0;
}
uint8_t CustomEventData_AddInt64(MonoObject* self, MonoString* key, int64_t value)
{
    CustomEventEnvelope& event = EventOf(self);
    return event.AddInt64(Utf8(key).c_str(), value) ? 1 : 0;
}
// Kept apart from the signed call for the same reason, for values above the int64_t maximum.
uint8_t CustomEventData_AddUInt64(MonoObject* self, MonoString* key, uint64_t value)
{
    CustomEventEnvelope& event = EventOf(self);
    return event.AddUInt64(Utf8(key).c_str(), value) ? 1 : 0;
}
uint8_t CustomEventData_AddDouble(MonoObject* self, MonoString* key, double value)
{
    CustomEventEnvelope& event = EventOf(self);
    return event.AddDouble(Utf8(key).c_str(), value) ? 1 : 0;
}
}

// Names and functions come from generated tables and are paired by position, handler calls first;
// the sum of both groups is returned.
size_t RegisterQorvaAnalyticsBindings()
{
    size_t count = RegisterBindingGroup(kQorvaAnalyticsHandlerBindingNames, kQorvaAnalyticsHandlerBindingFunctions);
    count += RegisterBindingGroup(kCustomEventDataBindingNames, kCustomEventDataBindingFunctions);
    return count;
}
