#pragma once
// The text rendering module: its ITextRendering interface, the maintenance of the text mesh cache
// (per-frame drop of stale entries, flushes on scene loads, shutdown and font rebuilds).

class Font;

// The text meshes of the old glyph coordinates go: the cache is flushed and every TextMesh rebuilds.
void RefreshTextAfterFontRebuild();

// Scripts learn that a font's texture was rebuilt. The scripting side installs the call; until
// then nothing listens and nothing is told.
typedef void (*FontTextureRebuiltCallback)(Font& font);
void SetFontTextureRebuiltCallback(FontTextureRebuiltCallback callback);
void InvokeFontTextureRebuilt(Font& font);

// The module's class registration, setup (which sets player-loop hook 48 to the cache's per-frame
// drop of stale entries) and cleanup (the module manager calls them).
void TextRenderingModuleSetup();
void TextRenderingModuleCleanup();
void RegisterTextRenderingClasses();
