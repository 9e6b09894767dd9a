#pragma once
// The redirect entry points of Object classes: for each back end, a function that runs the
// class's Transfer instantiation with the object as the root field "Base" typed with the
// object's registered class name. Classes whose Transfer lives in a header register theirs with
// RegisterTransferRedirects<T>() once the class is registered; a class without its own entries
// uses its nearest base's.

#include "Objects/BaseClasses/Object.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/RemapPPtrTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferPPtr.h"

template<class T, class Backend>
void RunTransferRedirect(Object& object, void* transfer)
{
    T& typed = static_cast<T&>(object);
    Backend& backend = *static_cast<Backend*>(transfer);
    const char* className = Object::ClassIDToString(object.GetClassID());
    backend.TransferWithTypeString(typed, "Base", className[0] != '\0' ? className : T::GetTypeString());
}

template<class T>
void RegisterTransferRedirects()
{
    const int classID = T::GetClassIDStatic();
    // The big-endian writer's entry is empty in every class of the player.
    Object::SetTransferRedirect(classID, kRedirectStreamedBinaryWriteSwapped, [](Object&, void*) {});
    Object::SetTransferRedirect(classID, kRedirectSafeBinaryRead, &RunTransferRedirect<T, SafeBinaryRead>);
    Object::SetTransferRedirect(classID, kRedirectStreamedBinaryReadSwapped, &RunTransferRedirect<T, StreamedBinaryRead<true> >);
    Object::SetTransferRedirect(classID, kRedirectProxyTransfer, &RunTransferRedirect<T, ProxyTransfer>);
    Object::SetTransferRedirect(classID, kRedirectRemapPPtrTransfer, &RunTransferRedirect<T, RemapPPtrTransfer>);
    Object::SetTransferRedirect(classID, kRedirectStreamedBinaryRead, &RunTransferRedirect<T, StreamedBinaryRead<false> >);
    Object::SetTransferRedirect(classID, kRedirectStreamedBinaryWrite, &RunTransferRedirect<T, StreamedBinaryWrite<false> >);
}

// The registration of a class with its own redirect entries: the class first, then its entries.
template<class T>
void RegisterClassWithRedirects()
{
    T::RegisterClassA();
    RegisterTransferRedirects<T>();
}

// The object model's classes (Object, game objects, components, behaviours, named objects, the
// tag manager). Call after class registration.
void RegisterObjectsTransferRedirects();

// Builds an object's complete type tree: its Transfer through ProxyTransfer over the object's
// registered size.
void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags);
