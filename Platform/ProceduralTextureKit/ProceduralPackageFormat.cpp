#include "ProceduralPackageFormat.h"

#include "ProceduralTextureKit.h"

#include <cstring>
#include <set>

namespace proceduralkit
{
namespace
{
// Reads little-endian values; every read checks the bytes left and sets the failure flag.
class Reader
{
public:
    Reader(const void* data, size_t size) : m_Data(static_cast<const uint8_t*>(data)), m_Size(data ? size : 0) {}

    uint32_t U32()
    {
        if (m_Failed || m_Size - m_Offset < 4)
        {
            m_Failed = true;
            return 0;
        }
        uint32_t v = uint32_t(m_Data[m_Offset]) | uint32_t(m_Data[m_Offset + 1]) << 8 | uint32_t(m_Data[m_Offset + 2]) << 16 |
                     uint32_t(m_Data[m_Offset + 3]) << 24;
        m_Offset += 4;
        return v;
    }
    int32_t I32() { return int32_t(U32()); }
    float F32()
    {
        const uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    std::string Str()
    {
        const uint32_t length = U32();
        if (m_Failed || length > m_Size - m_Offset)
        {
            m_Failed = true;
            return std::string();
        }
        std::string s(reinterpret_cast<const char*>(m_Data + m_Offset), length);
        m_Offset += length;
        return s;
    }
    // A count of records each at least minBytes long, refused when the bytes left cannot hold them.
    uint32_t Count(size_t minBytes)
    {
        const uint32_t n = U32();
        if (!m_Failed && minBytes != 0 && n > (m_Size - m_Offset) / minBytes)
            m_Failed = true;
        return m_Failed ? 0 : n;
    }
    bool Failed() const { return m_Failed; }
    bool AtEnd() const { return m_Offset == m_Size; }
    size_t Offset() const { return m_Offset; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset = 0;
    bool m_Failed = false;
};

class Writer
{
public:
    explicit Writer(std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_Bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Str(const std::string& s)
    {
        U32(uint32_t(s.size()));
        m_Bytes.insert(m_Bytes.end(), s.begin(), s.end());
    }

private:
    std::vector<uint8_t>& m_Bytes;
};

void ReadInput(Reader& r, Input& input)
{
    input.identifier = r.U32();
    input.type = r.U32();
    input.imageFormat = r.U32();
    input.name = r.Str();
    for (float& v : input.defaultValue)
        v = r.F32();
}

void WriteInput(Writer& w, const Input& input)
{
    w.U32(input.identifier);
    w.U32(input.type);
    w.U32(input.imageFormat);
    w.Str(input.name);
    for (float v : input.defaultValue)
        w.F32(v);
}

// Nodes name only earlier nodes of their graph, so evaluation in order never reads ahead.
bool ReadNodes(Reader& r, std::vector<Node>& nodes)
{
    const uint32_t count = r.Count(8);
    nodes.resize(count);
    for (uint32_t n = 0; n < count && !r.Failed(); ++n)
    {
        Node& node = nodes[n];
        node.operation = r.U32();
        node.operandCount = r.U32();
        if (node.operation >= kSubstanceNodeCount || node.operandCount > kMaxOperands)
            return false;
        for (uint32_t i = 0; i < node.operandCount; ++i)
        {
            Operand& operand = node.operands[i];
            operand.kind = r.U32();
            if (operand.kind == kSubstanceOperandConstant)
                for (float& v : operand.value)
                    v = r.F32();
            else if (operand.kind == kSubstanceOperandInput)
                operand.reference = r.U32();
            else if (operand.kind == kSubstanceOperandNode)
            {
                operand.reference = r.U32();
                if (operand.reference >= n)
                    return false;
            }
            else
                return false;
        }
    }
    return !r.Failed();
}

void WriteNodes(Writer& w, const std::vector<Node>& nodes)
{
    w.U32(uint32_t(nodes.size()));
    for (const Node& node : nodes)
    {
        w.U32(node.operation);
        w.U32(node.operandCount);
        for (uint32_t i = 0; i < node.operandCount; ++i)
        {
            const Operand& operand = node.operands[i];
            w.U32(operand.kind);
            if (operand.kind == kSubstanceOperandConstant)
                for (float v : operand.value)
                    w.F32(v);
            else
                w.U32(operand.reference);
        }
    }
}

bool ReadLinkedChannel(Reader& r, LinkedChannel& channel, size_t nodeCount)
{
    channel.node = r.U32();
    channel.channel = r.U32();
    channel.low = r.F32();
    channel.high = r.F32();
    return !r.Failed() && channel.node < nodeCount && channel.channel < 4;
}
}  // namespace

bool IsKnownInputType(uint32_t type) { return type <= 5 || (type >= 8 && type <= 10); }

bool IsOutputPixelFormat(uint32_t format)
{
    return format == kSubstancePixelRGBA || format == kSubstancePixelDXT1 || format == kSubstancePixelDXT5;
}

bool ReadPackage(const void* data, size_t size, Package& package)
{
    package.graphs.clear();
    Reader r(data, size);
    if (r.U32() != kPackageMagic || r.U32() != kFormatVersion)
        return false;
    const uint32_t graphCount = r.Count(16);
    std::set<uint32_t> identifiers;
    package.graphs.resize(graphCount);
    for (Graph& graph : package.graphs)
    {
        graph.name = r.Str();
        graph.inputs.resize(r.Count(32));
        for (Input& input : graph.inputs)
        {
            ReadInput(r, input);
            if (r.Failed() || !IsKnownInputType(input.type) || !identifiers.insert(input.identifier).second)
                return false;
        }
        if (!ReadNodes(r, graph.nodes))
            return false;
        graph.outputs.resize(r.Count(12));
        for (Output& output : graph.outputs)
        {
            output.identifier = r.U32();
            output.node = r.U32();
            output.label = r.Str();
            if (r.Failed() || output.node >= graph.nodes.size() || !identifiers.insert(output.identifier).second)
                return false;
        }
        if (r.Failed())
            return false;
    }
    return !r.Failed() && r.AtEnd();
}

void WritePackage(const Package& package, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    Writer w(bytes);
    w.U32(kPackageMagic);
    w.U32(kFormatVersion);
    w.U32(uint32_t(package.graphs.size()));
    for (const Graph& graph : package.graphs)
    {
        w.Str(graph.name);
        w.U32(uint32_t(graph.inputs.size()));
        for (const Input& input : graph.inputs)
            WriteInput(w, input);
        WriteNodes(w, graph.nodes);
        w.U32(uint32_t(graph.outputs.size()));
        for (const Output& output : graph.outputs)
        {
            w.U32(output.identifier);
            w.U32(output.node);
            w.Str(output.label);
        }
    }
}

size_t ReadLinkedDataSize(const void* data)
{
    if (data == nullptr)
        return 0;
    Reader r(data, 12);
    if (r.U32() != kLinkedMagic || r.U32() != kFormatVersion)
        return 0;
    return r.U32();
}

bool ReadLinkedData(const void* data, size_t size, LinkedData& linked)
{
    linked = LinkedData();
    Reader r(data, size);
    if (r.U32() != kLinkedMagic || r.U32() != kFormatVersion || r.U32() != size)
        return false;
    linked.inputs.resize(r.Count(32));
    for (Input& input : linked.inputs)
    {
        ReadInput(r, input);
        if (r.Failed() || !IsKnownInputType(input.type))
            return false;
    }
    linked.constants.resize(r.Count(20));
    for (Constant& constant : linked.constants)
    {
        constant.identifier = r.U32();
        for (int32_t& v : constant.value)
            v = r.I32();
    }
    linked.graphs.resize(r.Count(12));
    for (LinkedGraph& graph : linked.graphs)
    {
        graph.sizeInput = r.U32();
        graph.seedInput = r.U32();
        if (!ReadNodes(r, graph.nodes))
            return false;
    }
    linked.outputs.resize(r.Count(80));
    for (LinkedOutput& output : linked.outputs)
    {
        output.identifier = r.U32();
        output.pixelFormat = r.U32();
        output.mipmapCount = r.U32();
        output.graph = r.U32();
        if (r.Failed() || output.graph >= linked.graphs.size() || !IsOutputPixelFormat(output.pixelFormat))
            return false;
        for (LinkedChannel& channel : output.channels)
            if (!ReadLinkedChannel(r, channel, linked.graphs[output.graph].nodes.size()))
                return false;
    }
    return !r.Failed() && r.AtEnd();
}

void WriteLinkedData(const LinkedData& linked, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    Writer w(bytes);
    w.U32(kLinkedMagic);
    w.U32(kFormatVersion);
    w.U32(0);  // the size, patched below
    w.U32(uint32_t(linked.inputs.size()));
    for (const Input& input : linked.inputs)
        WriteInput(w, input);
    w.U32(uint32_t(linked.constants.size()));
    for (const Constant& constant : linked.constants)
    {
        w.U32(constant.identifier);
        for (int32_t v : constant.value)
            w.I32(v);
    }
    w.U32(uint32_t(linked.graphs.size()));
    for (const LinkedGraph& graph : linked.graphs)
    {
        w.U32(graph.sizeInput);
        w.U32(graph.seedInput);
        WriteNodes(w, graph.nodes);
    }
    w.U32(uint32_t(linked.outputs.size()));
    for (const LinkedOutput& output : linked.outputs)
    {
        w.U32(output.identifier);
        w.U32(output.pixelFormat);
        w.U32(output.mipmapCount);
        w.U32(output.graph);
        for (const LinkedChannel& channel : output.channels)
        {
            w.U32(channel.node);
            w.U32(channel.channel);
            w.F32(channel.low);
            w.F32(channel.high);
        }
    }
    const uint32_t total = uint32_t(bytes.size());
    for (int i = 0; i < 4; ++i)
        bytes[8 + i] = uint8_t(total >> (8 * i));
}

Graph& PackageBuilder::AddGraph(const std::string& name)
{
    m_Package.graphs.emplace_back();
    m_Package.graphs.back().name = name;
    return m_Package.graphs.back();
}

Input& PackageBuilder::AddInput(Graph& graph, uint32_t identifier, uint32_t type, const std::string& name, float x, float y,
                                float z, float w)
{
    graph.inputs.emplace_back();
    Input& input = graph.inputs.back();
    input.identifier = identifier;
    input.type = type;
    input.name = name;
    input.defaultValue[0] = x;
    input.defaultValue[1] = y;
    input.defaultValue[2] = z;
    input.defaultValue[3] = w;
    if (type == kSubstanceInputImage)
        input.imageFormat = kSubstancePixelRGBA;
    return input;
}

Operand PackageBuilder::Constant(float x, float y, float z, float w)
{
    Operand operand;
    operand.kind = kSubstanceOperandConstant;
    operand.value[0] = x;
    operand.value[1] = y;
    operand.value[2] = z;
    operand.value[3] = w;
    return operand;
}

Operand PackageBuilder::FromInput(uint32_t identifier)
{
    Operand operand;
    operand.kind = kSubstanceOperandInput;
    operand.reference = identifier;
    return operand;
}

Operand PackageBuilder::FromNode(uint32_t index)
{
    Operand operand;
    operand.kind = kSubstanceOperandNode;
    operand.reference = index;
    return operand;
}

uint32_t PackageBuilder::AddNode(Graph& graph, uint32_t operation, std::initializer_list<Operand> operands)
{
    graph.nodes.emplace_back();
    Node& node = graph.nodes.back();
    node.operation = operation;
    for (const Operand& operand : operands)
        if (node.operandCount < kMaxOperands)
            node.operands[node.operandCount++] = operand;
    return uint32_t(graph.nodes.size() - 1);
}

void PackageBuilder::AddOutput(Graph& graph, uint32_t identifier, uint32_t node, const std::string& label)
{
    graph.outputs.push_back(Output{identifier, node, label});
}

std::vector<uint8_t> PackageBuilder::Write() const
{
    std::vector<uint8_t> bytes;
    WritePackage(m_Package, bytes);
    return bytes;
}
}  // namespace proceduralkit
