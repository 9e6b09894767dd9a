// The internal calls of QorvaEngine.Connect: the four settings classes read and write the fields
// of the one QorvaConnectSettings manager. Without the manager the getters answer false or an
// empty string and the setters do nothing.

#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Web/Connect/QorvaConnectSettings.h"
#include "CrashReportingSettingsModuleBindings.gen.h"
#include "QorvaAnalyticsSettingsModuleBindings.gen.h"
#include "QorvaConnectSettingsModuleBindings.gen.h"
#include "QorvaPurchasingSettingsModuleBindings.gen.h"

namespace
{
// The length goes along with the pointer, so the conversion doesn't depend on a terminator. An
// empty text gives an empty managed string, not null.
MonoString* ConnectString(const QorvaStr& text) { return scripting_string_new_len(text.c_str(), uint32_t(text.size())); }


// Looks the manager up on each call and runs write before returning. That is why the string
// setters can capture their local text by reference.
template<class Write>
void Change(Write write)
{
    if (QorvaConnectSettings* settings = GetConnectSettings())
        write(*settings);
}

// Takes a plain function pointer, so only lambdas without captures can be passed. The null test
// comes first in the condition, so read never runs without a manager. The answer is narrowed to
// exactly 1 or 0 for the script side.
uint8_t Read(bool (*read)(QorvaConnectSettings&))
{
    QorvaConnectSettings* settings = GetConnectSettings();
    return settings != nullptr && read(*settings) ? 1 : 0;
}

// read returns a reference into the manager, but the other branch is a temporary, so the
// conditional yields a copy. That copy lives until ConnectString has built the managed string.
MonoString* ReadText(const QorvaStr& (*read)(QorvaConnectSettings&))
{
    QorvaConnectSettings* settings = GetConnectSettings();
    return ConnectString(settings != nullptr ? read(*settings) : QorvaStr());
}
}  // namespace

extern "C" {
uint8_t QorvaConnectSettings_get_enabled() { return Read([](QorvaConnectSettings& s) { return s.GetEnabled(); }); }
// A nonzero byte counts as true, so 2 is stored as true just as 1 is. The other bool setters here
// convert in the same way.
void QorvaConnectSettings_set_enabled(uint8_t value) { Change([=](QorvaConnectSettings& s) { s.SetEnabled(value != 0); }); }
uint8_t QorvaConnectSettings_get_testMode() { return Read([](QorvaConnectSettings& s) { return s.GetTestMode(); }); }
void QorvaConnectSettings_set_testMode(uint8_t value) { Change([=](QorvaConnectSettings& s) { s.SetTestMode(value != 0); }); }
MonoString* QorvaConnectSettings_get_testEventUrl()
{
    // The return type has to be spelled out: a deduced one would be QorvaStr by value, and the
    // lambda would no longer convert to the pointer type ReadText takes.
    return ReadText([](QorvaConnectSettings& s) -> const QorvaStr& { return s.GetTestEventUrl(); });
}
void QorvaConnectSettings_set_testEventUrl(MonoString* value)
{
    // Converted before the manager is looked up, so the managed string is read even when there is
    // no manager to store it in.
    const QorvaStr text = scripting_cpp_string_for(value);
    Change([&](QorvaConnectSettings& s) { s.SetTestEventUrl(text); });
}
MonoString* QorvaConnectSettings_get_testConfigUrl()
{
    return ReadText([](QorvaConnectSettings& s) -> const QorvaStr& { return s.GetTestConfigUrl(); });
}
void QorvaConnectSettings_set_testConfigUrl(MonoString* value)
{
    const QorvaStr text = scripting_cpp_string_for(value);
    Change([&](QorvaConnectSettings& s) { s.SetTestConfigUrl(text); });
}

uint8_t QorvaAnalyticsSettings_get_enabled() { return Read([](QorvaConnectSettings& s) { return s.GetAnalyticsSettings().m_Enabled; }); }
void QorvaAnalyticsSettings_set_enabled(uint8_t value)
{
    // Writes the field of the nested settings directly; the manager has no setter call in between
    // that could react to the change.
    Change([=](QorvaConnectSettings& s) { s.GetAnalyticsSettings().m_Enabled = value != 0; });
}

uint8_t QorvaPurchasingSettings_get_enabled() { return Read([](QorvaConnectSettings& s) { return s.GetPurchasingSettings().m_Enabled; }); }
void QorvaPurchasingSettings_set_enabled(uint8_t value)
{
    Change([=](QorvaConnectSettings& s) { s.GetPurchasingSettings().m_Enabled = value != 0; });
}
// A test mode of its own: this reads the purchasing settings' field, not the value behind
// QorvaConnectSettings_get_testMode.
uint8_t QorvaPurchasingSettings_get_testMode() { return Read([](QorvaConnectSettings& s) { return s.GetPurchasingSettings().m_TestMode; }); }
void QorvaPurchasingSettings_set_testMode(uint8_t value)
{
    Change([=](QorvaConnectSettings& s) { s.GetPurchasingSettings().m_TestMode = value != 0; });
}

uint8_t CrashReportingSettings_get_enabled() { return Read([](QorvaConnectSettings& s) { return s.GetCrashReportingSettings().m_Enabled; }); }
void CrashReportingSettings_set_enabled(uint8_t value)
{
    Change([=](QorvaConnectSettings& s) { s.GetCrashReportingSettings().m_Enabled = value != 0; });
}
MonoString* CrashReportingSettings_get_eventUrl()
{
    return ReadText([](QorvaConnectSettings& s) -> const QorvaStr& { return s.GetCrashReportingSettings().m_EventUrl; });
}
void CrashReportingSettings_set_eventUrl(MonoString* value)
{
    const QorvaStr text = scripting_cpp_string_for(value);
    // The assignment copies text into the settings, so nothing refers to the local once the setter
    // returns.
    Change([&](QorvaConnectSettings& s) { s.GetCrashReportingSettings().m_EventUrl = text; });
}
}

size_t RegisterQorvaConnectBindings()
{
    // Each group passes its name table together with its function table. The total returned is the
    // sum of what the four calls report.
    size_t count = RegisterBindingGroup(kQorvaConnectSettingsBindingNames, kQorvaConnectSettingsBindingFunctions);
    count += RegisterBindingGroup(kQorvaAnalyticsSettingsBindingNames, kQorvaAnalyticsSettingsBindingFunctions);
    count += RegisterBindingGroup(kQorvaPurchasingSettingsBindingNames, kQorvaPurchasingSettingsBindingFunctions);
    count += RegisterBindingGroup(kCrashReportingSettingsBindingNames, kCrashReportingSettingsBindingFunctions);
    return count;
}
