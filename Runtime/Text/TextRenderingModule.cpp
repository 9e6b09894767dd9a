#include "Text/TextRenderingModule.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Modules/ModuleManager.h"
#include "Text/Font.h"
#include "Text/GUIText.h"
#include "Text/TextMesh.h"
#include "Text/TextMeshGenerator.h"
#include "Text/Scripting/TextBindings.h"

namespace
{
FontTextureRebuiltCallback gFontTextureRebuilt = nullptr;

class TextRendering : public ITextRendering
{
public:
    TextMeshGenerator* GetTextMeshGenerator(const uint16_t* text, int length, Font* font, int anchor, int alignment, float wrapWidth,
                                            float tabSize, float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color,
                                            float pixelScale, int fontSize, int fontStyle) override
    {
        return ::GetTextMeshGenerator(text, length, font, anchor, alignment, wrapWidth, tabSize, lineSpacing, richText, pixelCorrect,
                                      color, pixelScale, fontSize, fontStyle);
    }
    Vector2f GetCursorPosition(TextMeshGenerator& entry, const Rectf& rect, int index) override
    {
        return entry.GetCursorPosition(rect, index);
    }
    int GetCursorIndexAtPosition(TextMeshGenerator& entry, const Rectf& rect, const Vector2f& point) override
    {
        return entry.GetCursorIndexAtPosition(rect, point);
    }
    void FlushTextMeshGenerators() override { ::FlushTextMeshGenerators(); }
    int GetCharacterIndexAtWidth(Font& font, const uint16_t* text, int count, float width, int fontSize, int fontStyle) override
    {
        return font.GetCharacterIndexAtWidth(text, count, width, fontSize, fontStyle);
    }
};

void RegisterClasses(ClassRegistrationContext&) { RegisterTextRenderingClasses(); }

// A scene that goes away takes its text with it (an additive load unloads nothing).
void FlushOnSceneUnloading(int) { FlushTextMeshGenerators(); }

// The module's record, filled while the player library initialises.
struct TextRenderingModuleRecord
{
    TextRenderingModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerClasses = RegisterClasses;
        callbacks.registerICalls = RegisterTextBindings;
        callbacks.setup = TextRenderingModuleSetup;
        callbacks.cleanup = TextRenderingModuleCleanup;
        SetModuleCallbacks(kModuleTextRendering, callbacks);
    }
} gTextRenderingModuleRecord;
}  // namespace

void SetFontTextureRebuiltCallback(FontTextureRebuiltCallback callback) { gFontTextureRebuilt = callback; }

void InvokeFontTextureRebuilt(Font& font)
{
    if (gFontTextureRebuilt != nullptr)
        gFontTextureRebuilt(font);
}

void RefreshTextAfterFontRebuild()
{
    FlushTextMeshGenerators();
    dynamic_array<Object*> meshes(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDTextMesh, meshes, false);
    for (Object* object : meshes)
        static_cast<TextMesh*>(object)->ApplyToMesh();
}

void RegisterTextRenderingClasses()
{
    RegisterFontClass();
    RegisterGUITextClass();
    RegisterTextMeshClass();
}

void TextRenderingModuleSetup()
{
    if (GetITextRendering() != nullptr)
        return;
    SetITextRendering(QORVA_NEW_ALIGNED(TextRendering, kMemFont, 16)());
    gPlayerLoopCallbacks.textRendering = GarbageCollectTextMeshGenerators;
    GlobalCallbacks::Get().sceneUnloadingCallbacks.Register(FlushOnSceneUnloading);
}

void TextRenderingModuleCleanup()
{
    if (ITextRendering* text = GetITextRendering())
    {
        QORVA_DELETE(text, kMemFont);
        SetITextRendering(nullptr);
    }
    if (gPlayerLoopCallbacks.textRendering == GarbageCollectTextMeshGenerators)
        gPlayerLoopCallbacks.textRendering = nullptr;
    GlobalCallbacks::Get().sceneUnloadingCallbacks.Unregister(FlushOnSceneUnloading);
    FlushTextMeshGenerators();
    ForgetBuiltinFont();
}
