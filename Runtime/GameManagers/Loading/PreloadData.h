#pragma once
// PreloadData (class 150): the assets that must be loaded, in order, before the objects of a file
// can be used, and the names of the asset bundles they come from. A scene's shared-assets file
// holds one at local id 1.

#include "Foundation/Containers/DynamicArray.h"
#include "Objects/BaseClasses/ConstantString.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Serialization/TransferPPtr.h"

#include <vector>

class PreloadData : public NamedObject
{
    DECLARE_OBJECT_CLASS(PreloadData, NamedObject)
public:
    PreloadData(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    // The asset ids in load order.
    void GetAssetInstanceIDs(dynamic_array<int32_t>& ids) const;
    const std::vector<ConstantString>& GetDependencies() const { return m_Dependencies; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Assets, "m_Assets");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }

    dynamic_array<PPtr<Object> > m_Assets{kMemDynamicArray};
    std::vector<ConstantString> m_Dependencies;
};
