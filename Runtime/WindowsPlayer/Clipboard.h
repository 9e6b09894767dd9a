#pragma once
// The system clipboard as UTF-8 text (GUIUtility.systemCopyBuffer). Failures are silent: setting
// leaves the clipboard as it was or empty, getting gives the empty text.

#include "Foundation/Strings/QorvaString.h"

void SetClipboardText(const QorvaStr& text);
QorvaStr GetClipboardText();
