#include "Serialization/SafeBinaryRead.h"
#include "Serialization/SafeBinaryReadTablesEntry.h"

#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/SerializationLog.h"

#include <cstring>

namespace
{
typedef std::map<std::pair<std::string, std::string>, ConversionFunction*> ConverterTable;

// The two engine-wide tables live from the start-up table's first run until its stop, so that they
// are freed while the memory manager still runs (a use outside that time creates them on demand).
ConverterTable* gConverterTable = NULL;
AllowNameConversions* gGlobalAllowNameConversions = NULL;

ConverterTable& GetConverterTable()
{
    if (gConverterTable == NULL)
        gConverterTable = QORVA_NEW(ConverterTable, kMemSerialization)();
    return *gConverterTable;
}

StartupTableRegistration gSafeBinaryReadTablesEntry(StartSafeBinaryReadTables, StopSafeBinaryReadTables);

bool HasAlignment(const TypeTreeNode* node) { return (node->m_MetaFlag & (kMetaAlignAfter | kMetaChildAligns)) != 0; }
}

// ---------------------------------------------------------------------------------------------
// Renames

const AllowNameConversions::NameSet* AllowNameConversions::Find(const char* typeName, const char* fieldName) const
{
    auto it = m_Table.find(std::make_pair(std::string(typeName), std::string(fieldName)));
    return it == m_Table.end() ? NULL : &it->second;
}

void AllowNameConversions::Add(const char* typeName, const char* oldName, const char* newName)
{
    m_Table[std::make_pair(std::string(typeName), std::string(newName))].insert(oldName);
}

AllowNameConversions& GetGlobalAllowNameConversions()
{
    if (gGlobalAllowNameConversions == NULL)
        gGlobalAllowNameConversions = QORVA_NEW(AllowNameConversions, kMemSerialization)();
    return *gGlobalAllowNameConversions;
}

void StartSafeBinaryReadTables(void*)
{
    GetConverterTable();
    GetGlobalAllowNameConversions();
}

void StopSafeBinaryReadTables(void*)
{
    QORVA_DELETE(gConverterTable, kMemSerialization);
    gConverterTable = NULL;
    QORVA_DELETE(gGlobalAllowNameConversions, kMemSerialization);
    gGlobalAllowNameConversions = NULL;
}

void RegisterAllowNameConversion(AllowNameConversions& table, const char* typeName, const char* oldName,
                                 const char* newName)
{
    table.Add(typeName, oldName, newName);
}

void RegisterAllowNameConversion(const char* typeName, const char* oldName, const char* newName)
{
    GetGlobalAllowNameConversions().Add(typeName, oldName, newName);
}

void RegisterAllowNameConversionInDerivedTypes(const char* className, const char* oldName, const char* newName)
{
    const int classID = Object::StringToClassID(className);
    dynamic_array<int> classes(kMemTempAlloc);
    if (classID != -1)
        Object::FindAllDerivedClasses(classID, classes, false);
    if (classes.empty())
    {
        // Not a registered class (or no class ranges yet): the name alone.
        RegisterAllowNameConversion(className, oldName, newName);
        return;
    }
    for (int derived : classes)
        RegisterAllowNameConversion(Object::ClassIDToString(derived), oldName, newName);
}

// ---------------------------------------------------------------------------------------------
// Converters

void SafeBinaryRead::RegisterConverter(const char* storedType, const char* requestedType, ConversionFunction* function)
{
    GetConverterTable()[std::make_pair(std::string(storedType), std::string(requestedType))] = function;
}

void SafeBinaryRead::CleanupConverterTable()
{
    if (gConverterTable != NULL)  // after the table's stop there is nothing to clear
        gConverterTable->clear();
}

ConversionFunction* SafeBinaryRead::FindConverter(const char* storedType, const char* requestedType)
{
    const ConverterTable& table = GetConverterTable();
    auto it = table.find(std::make_pair(std::string(storedType), std::string(requestedType)));
    return it == table.end() ? NULL : it->second;
}

namespace
{
// Reads the stored integer with its width, widened with its sign or with zeros, and writes the
// requested integer type (narrower types keep the low bytes, bool is value != 0).
template<class Stored, class Requested>
bool ConvertInteger(void* destination, SafeBinaryRead& transfer)
{
    Stored stored;
    transfer.ReadAtActivePosition(&stored, sizeof(Stored));
    if (transfer.ConvertEndianess())
        SwapEndianBytes(stored);
    Requested result;
    if constexpr (std::is_same<Requested, bool>::value)
        result = stored != 0;
    else if constexpr (std::is_signed<Stored>::value)
        result = static_cast<Requested>(static_cast<int64_t>(stored));
    else
        result = static_cast<Requested>(static_cast<uint64_t>(stored));
    std::memcpy(destination, &result, sizeof(Requested));
    return true;
}

template<class Stored, class Requested>
bool ConvertFloating(void* destination, SafeBinaryRead& transfer)
{
    Stored stored;
    transfer.ReadAtActivePosition(&stored, sizeof(Stored));
    if (transfer.ConvertEndianess())
        SwapEndianBytes(stored);
    const Requested result = static_cast<Requested>(stored);
    std::memcpy(destination, &result, sizeof(Requested));
    return true;
}

template<class Stored>
void RegisterIntegerConvertersFrom(const char* storedName)
{
    struct Target { const char* name; ConversionFunction* function; };
    const Target targets[] = {
        {"UInt64", &ConvertInteger<Stored, uint64_t>}, {"SInt64", &ConvertInteger<Stored, int64_t>},
        {"int", &ConvertInteger<Stored, int32_t>},     {"unsigned int", &ConvertInteger<Stored, uint32_t>},
        {"UInt16", &ConvertInteger<Stored, uint16_t>}, {"SInt16", &ConvertInteger<Stored, int16_t>},
        {"UInt8", &ConvertInteger<Stored, uint8_t>},   {"SInt8", &ConvertInteger<Stored, int8_t>},
        {"bool", &ConvertInteger<Stored, bool>}};
    for (const Target& target : targets)
        if (std::strcmp(target.name, storedName) != 0)
            SafeBinaryRead::RegisterConverter(storedName, target.name, target.function);
}
}

void RegisterBuiltinSafeBinaryReadConverters()
{
    RegisterIntegerConvertersFrom<int32_t>("int");
    RegisterIntegerConvertersFrom<uint32_t>("unsigned int");
    RegisterIntegerConvertersFrom<uint16_t>("UInt16");
    RegisterIntegerConvertersFrom<int16_t>("SInt16");
    RegisterIntegerConvertersFrom<uint8_t>("UInt8");
    RegisterIntegerConvertersFrom<int8_t>("SInt8");
    RegisterIntegerConvertersFrom<uint8_t>("bool");
    RegisterIntegerConvertersFrom<uint64_t>("UInt64");
    SafeBinaryRead::RegisterConverter("float", "double", &ConvertFloating<float, double>);
    SafeBinaryRead::RegisterConverter("double", "float", &ConvertFloating<double, float>);
    SafeBinaryRead::RegisterConverter("int", "float", &ConvertFloating<int32_t, float>);
}

// ---------------------------------------------------------------------------------------------
// Reader

SafeBinaryRead::SafeBinaryRead()
    : m_BasePosition(0), m_ByteSize(0), m_DidReadLastProperty(false), m_AllowNameConversions(NULL)
{
    m_Stack.reserve(64);
    m_ArrayStack.reserve(64);
}

CachedReader& SafeBinaryRead::Init(const TypeTreeIterator& storedRoot, size_t basePosition, size_t byteSize,
                                   uint32_t flags, int memLabel)
{
    m_OldBaseType = storedRoot;
    m_BasePosition = basePosition;
    m_ByteSize = byteSize;
    m_Flags = flags;
    m_MemLabel = memLabel;
    m_Stack.clear();
    m_ArrayStack.clear();
    m_DidReadLastProperty = false;
    m_AllowNameConversions = NULL;
    return m_Cache;
}

void SafeBinaryRead::Init(SafeBinaryRead& other)
{
    const size_t position = other.GetActiveBytePosition();
    const size_t end = other.ObjectEnd();
    Init(other.GetActiveOldTypeTreeIterator(), position, end > position ? end - position : 0, other.m_Flags,
         other.m_MemLabel);
    m_AllowNameConversions = other.m_AllowNameConversions;
    m_Cache.BeginRead(other.m_Cache.GetCacheProvider(), m_BasePosition, m_ByteSize);
}

void SafeBinaryRead::OverrideRootTypeName(const char* typeName)
{
    // Callers pass a name they may not keep (a script's class name made for the call): the stack
    // entry points at the reader's copy, which lives as long as the read.
    if (m_Stack.empty())
        return;
    m_RootTypeNameOverride = typeName != NULL ? typeName : "";
    m_Stack.back().currentTypeName = m_RootTypeNameOverride.c_str();
}

void SafeBinaryRead::PushStack(const TypeTreeIterator& type, const char* typeName, size_t position)
{
    StackedInfo info;
    info.type = type;
    info.currentTypeName = typeName;
    info.bytePosition = position;
    info.version = 1;
    info.cachedIterator = type.FirstChild();
    info.cachedBytePosition = position;
    m_Stack.push_back(info);
}

void SafeBinaryRead::SetVersion(int version)
{
    if (!m_Stack.empty())
        m_Stack.back().version = version;
}

bool SafeBinaryRead::IsCurrentVersion() const
{
    return m_Stack.empty() || m_Stack.back().type.GetNode()->m_Version == m_Stack.back().version;
}

bool SafeBinaryRead::IsOldVersion(int version) const
{
    return !m_Stack.empty() && m_Stack.back().type.GetNode()->m_Version == version;
}

bool SafeBinaryRead::IsVersionSmallerOrEqual(int version) const
{
    return !m_Stack.empty() && m_Stack.back().type.GetNode()->m_Version <= version;
}

bool SafeBinaryRead::MatchesName(const TypeTreeIterator& child, const char* name,
                                 const AllowNameConversions::NameSet* local,
                                 const AllowNameConversions::NameSet* global) const
{
    const char* stored = child.Name();
    if (TypeTreeNamesEqual(stored, name))
        return true;
    if (local != NULL && local->count(stored) != 0)
        return true;
    return global != NULL && global->count(stored) != 0;
}

int SafeBinaryRead::BeginTransfer(const char* name, const char* typeName, ConversionFunction** converter,
                                  bool ignoreTypeMismatch)
{
    if (converter != NULL)
        *converter = NULL;
    m_DidReadLastProperty = false;

    if (m_Stack.empty())
    {
        if (!TypeTreeNamesEqual(name, m_OldBaseType.Name()))
            SerializationLog("name != m_OldBaseType.Name ()", __LINE__);
        PushStack(m_OldBaseType, typeName, m_BasePosition);
        return kFieldByField;
    }

    StackedInfo& top = m_Stack.back();
    // First pass: from the search cursor to the last child, by name only.
    TypeTreeIterator child = top.cachedIterator;
    size_t position = top.cachedBytePosition;
    while (!child.IsNull() && !TypeTreeNamesEqual(child.Name(), name))
    {
        Walk(child, position);
        child = child.Next();
    }
    // Second pass: from the first child, also accepting registered old names.
    if (child.IsNull())
    {
        const AllowNameConversions::NameSet* local =
            m_AllowNameConversions != NULL ? m_AllowNameConversions->Find(top.currentTypeName, name) : NULL;
        const AllowNameConversions::NameSet* global = GetGlobalAllowNameConversions().Find(top.currentTypeName, name);
        child = top.type.FirstChild();
        position = top.bytePosition;
        while (!child.IsNull() && !MatchesName(child, name, local, global))
        {
            Walk(child, position);
            child = child.Next();
        }
        if (child.IsNull())
            return kNotFound;
    }
    top.cachedIterator = child;
    top.cachedBytePosition = position;

    // An element of an array: locate the element the array's index asks for.
    if (top.type.GetNode()->m_IsArray && child != top.type.FirstChild() && !m_ArrayStack.empty())
    {
        ArrayPositionInfo& array = m_ArrayStack.back();
        const TypeTreeNode* element = child.GetNode();
        if (element->m_ByteSize == -1 || HasAlignment(element))
        {
            size_t at = position;
            int32_t index = 0;
            if (array.cachedArrayPosition <= array.arrayPosition)
            {
                at = static_cast<size_t>(array.cachedBytePosition);
                index = array.cachedArrayPosition;
            }
            for (; index < array.arrayPosition && at < ObjectEnd(); ++index)
                Walk(child, at);
            array.cachedArrayPosition = array.arrayPosition;
            array.cachedBytePosition = static_cast<int64_t>(at);
            position = at;
        }
        else
            position += static_cast<size_t>(array.arrayPosition) * static_cast<size_t>(element->m_ByteSize);
        ++array.arrayPosition;
    }

    PushStack(child, typeName, position);
    const TypeTreeNode* node = child.GetNode();
    if (ignoreTypeMismatch || TypeTreeNamesEqual(child.Type(), typeName))
        return (node->m_ByteSize == -1 || HasAlignment(node)) ? kFieldByField : kFastPath;
    if (converter != NULL)
        *converter = FindConverter(child.Type(), typeName);
    return kNeedConversion;
}

void SafeBinaryRead::EndTransfer()
{
    if (!m_Stack.empty())
        m_Stack.pop_back();
    m_DidReadLastProperty = true;
}

bool SafeBinaryRead::BeginArrayTransfer(const char* name, const char* typeName, int32_t& count)
{
    if (BeginTransfer(name, typeName, NULL, false) == kNotFound)
        return false;
    Transfer(count, "size");
    ArrayPositionInfo info;
    info.arrayPosition = 0;
    info.cachedBytePosition = -1;
    info.cachedArrayPosition = INT_MAX;
    m_ArrayStack.push_back(info);
    return true;
}

void SafeBinaryRead::EndArrayTransfer()
{
    if (!m_ArrayStack.empty())
        m_ArrayStack.pop_back();
    if (!m_Stack.empty())
        m_Stack.pop_back();
    m_DidReadLastProperty = true;
}

void SafeBinaryRead::RestartArrayElements()
{
    if (m_ArrayStack.empty())
        return;
    m_ArrayStack.back().arrayPosition = 0;
    m_ArrayStack.back().cachedBytePosition = -1;
    m_ArrayStack.back().cachedArrayPosition = INT_MAX;
}

bool SafeBinaryRead::CheckStoredCount(int64_t count, size_t minimumElementSize)
{
    // The elements start after the array's 4-byte count; each takes at least one byte.
    const size_t first = GetActiveBytePosition() + 4;
    const size_t left = ObjectEnd() > first ? ObjectEnd() - first : 0;
    const uint64_t elementSize = minimumElementSize > 0 ? minimumElementSize : 1;
    if (count >= 0 && static_cast<uint64_t>(count) <= left / elementSize)
        return true;
    RefuseStoredCount(count);
    return false;
}

void SafeBinaryRead::RefuseStoredCount(int64_t count)
{
    if (!m_Cache.HasFailed())
        SerializationLog(Format("The file '%s' is corrupted! Remove it and launch qorva again!\n[Stored count %lld exceeds the object's data]",
                                m_Cache.GetCacheProvider()->GetSourceName().c_str(), static_cast<long long>(count)),
                         __LINE__, kSerializationLogCorruption);
    m_Cache.MarkFailed();
}

void SafeBinaryRead::Walk(const TypeTreeIterator& node, size_t& position)
{
    const TypeTreeNode* info = node.GetNode();
    if (info->m_ByteSize == -1 || (info->m_MetaFlag & kMetaChildAligns))
    {
        if (info->m_IsArray)
        {
            int32_t count = 0;
            m_Cache.SetPosition(position);
            m_Cache.Read(count);
            if (ConvertEndianess())
                SwapEndianBytes(count);
            position += 4;
            const TypeTreeIterator element = node.FirstChild().Next();
            const size_t left = ObjectEnd() > position ? ObjectEnd() - position : 0;
            if (count < 0 || static_cast<size_t>(count) > left || element.IsNull())
            {
                // A count that cannot fit in the object: the walk ends at the object's end.
                if (count != 0)
                {
                    RefuseStoredCount(count);
                    position = ObjectEnd();
                }
            }
            else if (element.GetNode()->m_ByteSize != -1 && !HasAlignment(element.GetNode()))
                position += static_cast<size_t>(count) * static_cast<size_t>(element.GetNode()->m_ByteSize);
            else
                for (int32_t i = 0; i < count && position < ObjectEnd(); ++i)
                    Walk(element, position);
        }
        else
        {
            for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
                Walk(child, position);
        }
    }
    else
        position += static_cast<size_t>(info->m_ByteSize);
    if (info->m_MetaFlag & kMetaAlignAfter)
        position = (position + 3) & ~static_cast<size_t>(3);
}

void SafeBinaryRead::ReadAtActivePosition(void* destination, size_t size)
{
    m_Cache.SetPosition(GetActiveBytePosition());
    if (size <= m_Cache.GetCacheProvider()->GetBlockSize())
        m_Cache.ReadSlowPath(destination, size);
    else
        m_Cache.ReadSpan(destination, size);
}

void SafeBinaryRead::TransferTypeless(unsigned* byteCount, const char* name, TransferMetaFlags)
{
    *byteCount = 0;
    if (BeginTransfer(name, "TypelessData", NULL, false) == kNotFound)
        return;
    int32_t count = 0;
    Transfer(count, "size");
    if (!CheckStoredCount(count))
        count = 0;
    ArrayPositionInfo info = {0, -1, INT_MAX};
    m_ArrayStack.push_back(info);
    *byteCount = static_cast<unsigned>(count);
    EndArrayTransfer();
}

void SafeBinaryRead::TransferTypelessData(unsigned byteCount, void* data, TransferMetaFlags)
{
    if (data != NULL && byteCount != 0)
        m_Cache.ReadSpan(data, byteCount);
}

void SafeBinaryRead::TransferResourceImage(ActiveResourceImage, const char* name, StreamingInfo& info, void*, unsigned)
{
    ConversionFunction* converter = NULL;
    if (BeginTransfer(name, "StreamingInfo", &converter, true) == kNotFound)
        return;
    Transfer(info.offset, "offset");
    Transfer(info.size, "size");
    Transfer(info.path, "path");
    EndTransfer();
}

void SafeBinaryRead::TransferPPtr(int32_t& instanceID)
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    Transfer(fileID, "m_FileID");
    Transfer(pathID, "m_PathID");
    if (NeedsInstanceIDRemapping())
    {
        LocalSerializedObjectIdentifier local;
        local.localSerializedFileIndex = fileID;
        local.localIdentifierInFile = pathID;
        instanceID = 0;
        LocalSerializedObjectIdentifierToInstanceID(local, instanceID);
    }
    else
        instanceID = fileID;
}
