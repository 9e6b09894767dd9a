/*
 * Fills the redirect table for the object model's classes and uses such a redirect, run with a
 * ProxyTransfer, to describe a live object as a type tree.
 */
#include "Serialization/TransferRedirects.h"

#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Misc/TagManager.h"
#include "Objects/Transform/RectTransform.h"
#include "Serialization/SerializeSharedTypes.h"

void RegisterObjectsTransferRedirects()
{
    RegisterTransferRedirects<Object>();
    RegisterTransferRedirects<EditorExtension>();
    RegisterTransferRedirects<NamedObject>();
    RegisterTransferRedirects<GameManager>();
    RegisterTransferRedirects<GameObject>();
    RegisterTransferRedirects<Qorva::Component>();
    RegisterTransferRedirects<Behaviour>();
    RegisterTransferRedirects<TagManager>();
    RegisterTransferRedirects<Transform>();
    RegisterTransferRedirects<RectTransform>();
    // Older RectTransform data named the anchored position "m_Position".
    RegisterAllowNameConversion("RectTransform", "m_Position", "m_AnchoredPosition");
}

void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags)
{
    // Drops what the tree held before and leaves a single unnamed root, which is all that remains
    // if the class transfers nothing.
    tree.Reset();
    const RTTI* rtti = Object::ClassIDToRTTI(object.GetClassID());
    // An unknown class, or one registered with no positive size, falls back to the size of the
    // base Object.
    const size_t size = rtti != NULL && rtti->size > 0 ? static_cast<size_t>(rtti->size) : sizeof(Object);
    ProxyTransfer proxy(tree, flags, &object, size);
    object.VirtualRedirectTransfer(proxy);
}
