#pragma once
// Hands a URL to the user's default handler (browser, mail program, file viewer).

#include "Foundation/Strings/QorvaString.h"

// Failures are only logged ("OpenURL failed with error %i").
void OpenURL(const QorvaStr& url);
