#pragma once
// What the GUI asks of the system: the text cursor's flash speed and the clipboard's text.

#include <string>

// Flashes per second: 1000 over the caret blink time; a blink time of 0 gives the default (530 ms).
float GetGUICursorFlashSpeed();
// The clipboard's Unicode text; empty when it holds none or cannot be opened.
std::u16string GetGUIClipboardText();
// Puts the text on the clipboard as Unicode text; nothing when the clipboard cannot be opened.
void SetGUIClipboardText(const std::u16string& text);
