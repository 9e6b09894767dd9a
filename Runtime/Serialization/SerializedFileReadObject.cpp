// Reading one object's data from an opened serialized file: the fast streamed reader when the
// stored layout equals today's (or the file has no type trees), else the tolerant reader through
// the stored tree; the bytes consumed are checked against the stored size.

#include "Foundation/Strings/StringFormat.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/SerializationLog.h"
#include "Serialization/SerializedFile.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/TransferRedirects.h"

namespace
{
// Stays NULL until a function is installed; SizeMismatchMessage then keeps its fallback wording.
SerializedFile::ScriptNameFunction gScriptNameForSizeMismatch = NULL;
}  // namespace

void SerializedFile::SetScriptNameForSizeMismatchFunction(ScriptNameFunction function) { gScriptNameForSizeMismatch = function; }
bool SerializedFile::IsScriptNameForSizeMismatchFunctionInstalled() { return gScriptNameForSizeMismatch != NULL; }

// Only builds the text; ReportSizeMismatch does the logging. The object is needed just for the
// script lookup, so for other classes the class name comes from classID alone.
QorvaStr SerializedFile::SizeMismatchMessage(Object& object, int classID, size_t consumed, size_t expected)
{
    QorvaStr message;
    if (classID == kMonoBehaviourClassID)
    {
        QorvaStr script = "script unknown or not yet loaded";
        if (gScriptNameForSizeMismatch != NULL)
        {
            // An empty name means the script did not resolve, so the fallback text set above stays
            // in the message.
            QorvaStr name = gScriptNameForSizeMismatch(object);
            if (!name.empty())
                script = "probably " + name + "?";
        }
        message = Format("A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes but expected %d bytes)\nDid you #ifdef QORVA_EDITOR a section of your serialized properties in any of your scripts?",
                         script.c_str(), static_cast<int>(consumed), static_cast<int>(expected));
    }
    else
        message = Format("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                         Object::ClassIDToString(classID), static_cast<int>(consumed), static_cast<int>(expected));
    return message;
}

namespace
{
void ReportSizeMismatch(Object& object, int classID, size_t consumed, size_t expected)
{
    SerializationLog(SerializedFile::SizeMismatchMessage(object, classID, consumed, expected), __LINE__, kSerializationLogError,
                     object.GetInstanceID());
}

// Returns the bytes consumed, not a position. The swap choice is a template argument, so the
// caller must pick the instantiation that matches the file's byte order.
template<bool kSwap>
size_t ReadStreamed(Object& object, CacheReaderBase* reader, CacheReaderBase* const* images, uint32_t flags,
                    size_t start, size_t size)
{
    StreamedBinaryRead<kSwap> transfer;
    CachedReader& cache = transfer.Init(flags);
    transfer.SetMemoryLabel(object.GetMemoryLabel());
    cache.BeginRead(reader, start, size);
    // Resource images are attached only when no bytes are swapped; the swapping caller passes NULL
    // for them.
    if (!kSwap && images != NULL)
        for (int i = 0; i < SerializedFile::kResourceImageCount; ++i)
            cache.SetResourceImage(i, images[i]);
    object.VirtualRedirectTransfer(transfer);
    // EndRead gives an absolute position, so start is taken off: a read from 4096 that ends at
    // 4196 consumed 100 bytes.
    return cache.EndRead() - start;
}
}

void SerializedFile::ReadObject(int64_t localID, bool threaded, bool persistent, const TypeTree** outStoredTree,
                                bool* outReadThroughTypeTree, Object& object)
{
    // Cleared before the lookup, so an unknown id still leaves a defined result. On that path the
    // object and outStoredTree are not touched.
    if (outReadThroughTypeTree != NULL)
        *outReadThroughTypeTree = false;
    const SerializedObjectInfo* info = FindObject(localID);
    if (info == NULL)
        return;
    // Held by reference so that the equalState set below is kept for later objects of the same
    // type.
    SerializedType& type = m_Types[info->typeID];

    // The layout is compared once per stored type, for an object of the type's class.
    if (m_HasTypeTrees && type.equalState == -1 && object.GetClassID() == type.classID)
    {
        TypeTree current(kMemTypeTree);
        GenerateTypeTree(object, current, m_Flags | kTransferSkipNonCriticalMetaFlags);
        // A type without a stored tree gets 1 here, yet is still read by the streamed reader,
        // because the branch below tests for a missing tree first. If the object's class differs
        // from the type's, the state stays -1 and a stored tree is read tolerantly.
        type.equalState = type.typeTree != NULL && TypeTreeIterator::Equal(current.Root(), type.typeTree->Root()) ? 0 : 1;
    }

    uint32_t flags = m_Flags | kTransferFileData;
    if (m_SwapBytes)
        flags |= kTransferSwapBytes;
    if (threaded)
        flags |= kTransferThreadedLoad;
    object.SetIsPersistent(persistent);

    // byteStart already includes the data offset, so only the file's own offset within the reader
    // is added.
    const size_t start = m_ReadOffset + info->byteStart;
    const size_t size = info->byteSize;
    if (type.typeTree == NULL || type.equalState == 0)
    {
        const size_t consumed = m_SwapBytes ? ReadStreamed<true>(object, m_Reader, NULL, flags, start, size)
                                            : ReadStreamed<false>(object, m_Reader, m_ResourceImages, flags, start, size);
        // The streamed reader must consume exactly the stored size; the tolerant branch below
        // reports only when more than that was consumed.
        if (consumed != size)
            ReportSizeMismatch(object, info->classID, consumed, size);
    }
    else
    {
        SafeBinaryRead transfer;
        transfer.Init(type.typeTree->Root(), start, size, flags, object.GetMemoryLabel()).BeginRead(m_Reader, start, size);
        // Reset has to come before the transfer, or it would wipe the values just read. The
        // streamed branch does not call it.
        object.Reset();
        object.VirtualRedirectTransfer(transfer);
        const size_t consumed = transfer.GetCachedReader().EndRead() - start;
        if (consumed > size)
            ReportSizeMismatch(object, info->classID, consumed, size);
        if (outReadThroughTypeTree != NULL)
            *outReadThroughTypeTree = true;
    }
    if (outStoredTree != NULL)
        *outStoredTree = type.typeTree;
    // The mask is combined with the flags the object has after the transfer, so hide flags that
    // were read are kept.
    if (m_Flags & kTransferBuiltinResources)
        object.SetHideFlagsObjectOnly(object.GetHideFlags() | Object::kHideFlagsMask);
}
