#pragma once
// The internal calls of QorvaEngine.Canvas, CanvasGroup, CanvasRenderer and RectTransformUtility.

// Registers the module's table with the managed runtime.
void RegisterUIBindings();
const char* const* GetUIBindingNames();
