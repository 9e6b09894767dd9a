#pragma once
// The hardware-statistics reports: a form-encoded description of the machine sent once per user
// account when the player's graphics are ready, and a short session update sent on a resume after
// a long pause. Both go to the services address (none without one); no answer is read.

#include "Foundation/Strings/QorvaString.h"

#include <cstdint>

class PlayerSessionTracker;
class WWW;

// Space "+", the sixteen reserved characters, control bytes and bytes from 0x7F "%xx".
QorvaStr FormUrlEncode(const QorvaStr& text);

namespace hwstats
{
const char* const kReportPath = "/HWStats.cgi";
const char* const kUpdatePath = "/HWStatsUpdate.cgi";
const char* const kDoneFlag = "StandaloneStatsDone";

// The report key heading the hashed text: "-hwstats-key <key>", else QORVA_HWSTATS_KEY, else the
// project's default (28 characters).
QorvaStr ReportKey();
// 32 lower-case hex digits of the MD5 of the key and the five raw texts.
QorvaStr ReportHash(const QorvaStr& key, const QorvaStr& os, const QorvaStr& cpu, const QorvaStr& gfxName, const QorvaStr& gfxVendor,
                    const QorvaStr& gfxVersion);
// The one-time report's text and the session update's, from this player's values.
QorvaStr BuildReport();
QorvaStr BuildUpdate(const QorvaStr& advertisingId, bool trackingEnabled);

// Posts a form to the services address + path; null (nothing sent) without an address.
WWW* Post(const char* path, const QorvaStr& form);
// The one-time report when the session is interactive, analytics are submitted and the flag is
// not yet set (it is set before sending). The download object goes to *holder (released first).
void SendReport(WWW** holder);
// The session update: releases the previous download object, posts, answers the new one (or null).
WWW* SendUpdate(WWW* previous, const QorvaStr& advertisingId, bool trackingEnabled);
}  // namespace hwstats
