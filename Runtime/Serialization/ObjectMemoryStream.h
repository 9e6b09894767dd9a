#pragma once
// Copying an object's serialized state through memory: written with StreamedBinaryWrite<0> into
// a byte array, read back with StreamedBinaryRead<0>.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Serialization/TransferBase.h"

class Object;

void WriteObjectToBytes(Object& object, dynamic_array<uint8_t>& bytes, uint32_t flags);
void ReadObjectFromBytes(Object& object, const dynamic_array<uint8_t>& bytes, uint32_t flags);
// Copies the state of `source` into `destination` of the same class; logs and copies nothing
// when the classes (or, for classes with per-object layouts, the type trees) differ.
void CopySerializedState(Object& source, Object& destination);
