#pragma once
// The reference visitor: runs an object's Transfer only for its object references, handing each
// one with its meta flags to a GenerateIDFunctor; with write-back the field takes the answer.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Serialization/SerializeTraits.h"
#include "Serialization/StreamingInfo.h"

#include <set>

class Object;

class GenerateIDFunctor
{
public:
    virtual ~GenerateIDFunctor() {}
    virtual int GenerateInstanceID(int oldInstanceID, TransferMetaFlags metaFlags) = 0;
};

class RemapPPtrTransfer : public TransferBase
{
public:
    RemapPPtrTransfer(uint32_t flags, bool readPPtrs);

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }

    void PushMetaFlag(TransferMetaFlags flags);
    void PopMetaFlag();
    void AddMetaFlag(TransferMetaFlags flags);
    TransferMetaFlags GetCurrentMetaFlags() const { return m_CurrentMetaFlags; }
    int GetNewInstanceIDforOldInstanceID(int oldInstanceID);

    bool IsReadingPPtr() const { return m_ReadPPtrs; }
    bool IsWritingPPtr() const { return true; }
    bool IsRemapPPtrTransfer() const { return true; }
    bool DidReadLastProperty() const { return true; }
    bool DidReadLastPPtrProperty() const { return true; }

    template<class T>
    void Transfer(T& data, const char*, int metaFlags = 0)
    {
        if constexpr (IsBasicSerializeType<T>())
            return;
        PushMetaFlag(static_cast<TransferMetaFlags>(metaFlags));
        SerializeTraits<T>::Transfer(data, *this);
        PopMetaFlag();
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, int metaFlags = 0)
    {
        Transfer(data, name, metaFlags);
    }
    template<class T>
    void TransferRoot(T& object)
    {
        SerializeTraits<T>::Transfer(object, *this);
    }

    template<class T>
    void TransferBasicData(T&) {}
    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags = kNoTransferFlags)
    {
        typedef typename Container::value_type Element;
        if constexpr (!IsBasicSerializeType<Element>())
            for (auto& element : data)
                Transfer(element, "data");
    }
    // Map values are visited and may be rewritten; keys are only visited.
    template<class Container>
    void TransferSTLStyleMap(Container& data, TransferMetaFlags = kNoTransferFlags);

    void TransferPPtr(int32_t& instanceID)
    {
        const int newID = GetNewInstanceIDforOldInstanceID(instanceID);
        if (m_ReadPPtrs)
            instanceID = newID;
    }

    void Align() {}
    void TransferTypeless(unsigned*, const char*, TransferMetaFlags = kNoTransferFlags) {}
    void TransferTypelessData(unsigned, void*, TransferMetaFlags = kNoTransferFlags) {}
    void TransferResourceImage(ActiveResourceImage, const char*, StreamingInfo&, void*, unsigned) {}

private:
    GenerateIDFunctor* m_Functor;
    dynamic_array<TransferMetaFlags> m_MetaFlagStack;
    TransferMetaFlags m_CurrentMetaFlags;
    bool m_ReadPPtrs;
};

template<class T>
struct IsStdPair : std::false_type {};
template<class A, class B>
struct IsStdPair<std::pair<A, B> > : std::true_type {};

template<class Container>
void RemapPPtrTransfer::TransferSTLStyleMap(Container& data, TransferMetaFlags)
{
    typedef typename Container::value_type Entry;
    for (auto& entry : data)
    {
        if constexpr (IsStdPair<Entry>::value)
        {
            auto key = entry.first;
            Transfer(key, "first");
            Transfer(entry.second, "second");
        }
        else
        {
            auto key = entry;
            Transfer(key, "data");
        }
    }
}

// Adds `object` and every object reachable from it through references marked
// kMetaFollowReference to `instanceIDs`, visiting objects depth first.
void CollectReferencedObjects(Object* object, std::set<int>& instanceIDs);
