#pragma once
// The kit's package and linked-data records in memory, with their bounded readers and the writer
// that the demo tool and the tests use to make packages (the format is in ProceduralTextureKit.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace proceduralkit
{
const uint32_t kPackageMagic = 0x4B545051;  // "QPTK"
const uint32_t kLinkedMagic = 0x4B4E4C51;   // "QLNK"
const uint32_t kFormatVersion = 1;
const uint32_t kMaxOperands = 4;
const uint32_t kMaxSizeLog2 = 12;

struct Input
{
    uint32_t identifier = 0;
    uint32_t type = 0;
    uint32_t imageFormat = 0;
    std::string name;
    float defaultValue[4] = {0, 0, 0, 0};
};

struct Operand
{
    uint32_t kind = 0;
    float value[4] = {0, 0, 0, 0};
    uint32_t reference = 0;  // input identifier or node index
};

struct Node
{
    uint32_t operation = 0;
    uint32_t operandCount = 0;
    Operand operands[kMaxOperands];
};

struct Output
{
    uint32_t identifier = 0;
    uint32_t node = 0;
    std::string label;
};

struct Graph
{
    std::string name;
    std::vector<Input> inputs;
    std::vector<Node> nodes;
    std::vector<Output> outputs;
};

struct Package
{
    std::vector<Graph> graphs;
};

// One channel of a linked output: the node of its graph, the channel read and its levels.
struct LinkedChannel
{
    uint32_t node = 0;
    uint32_t channel = 0;
    float low = 0.0f;
    float high = 1.0f;
};

struct LinkedGraph
{
    uint32_t sizeInput = 0;  // identifiers; 0 when the graph has none
    uint32_t seedInput = 0;
    std::vector<Node> nodes;
};

struct LinkedOutput
{
    uint32_t identifier = 0;
    uint32_t pixelFormat = 0;
    uint32_t mipmapCount = 1;
    uint32_t graph = 0;
    LinkedChannel channels[4];
};

struct Constant
{
    uint32_t identifier = 0;
    int32_t value[4] = {0, 0, 0, 0};
};

struct LinkedData
{
    std::vector<Input> inputs;
    std::vector<Constant> constants;
    std::vector<LinkedGraph> graphs;
    std::vector<LinkedOutput> outputs;
};

// False for anything malformed: wrong magic or version, counts beyond the bytes, unknown node
// operations, operand kinds or input types, node operands that do not name an earlier node, an
// output naming no node, repeated identifiers within a package.
bool ReadPackage(const void* data, size_t size, Package& package);
void WritePackage(const Package& package, std::vector<uint8_t>& bytes);
bool ReadLinkedData(const void* data, size_t size, LinkedData& linked);
void WriteLinkedData(const LinkedData& linked, std::vector<uint8_t>& bytes);
// The byte size a linked-data header states; 0 when the header is not one.
size_t ReadLinkedDataSize(const void* data);

bool IsKnownInputType(uint32_t type);
bool IsOutputPixelFormat(uint32_t format);

// Small builder for packages.
class PackageBuilder
{
public:
    Graph& AddGraph(const std::string& name);
    static Input& AddInput(Graph& graph, uint32_t identifier, uint32_t type, const std::string& name, float x = 0,
                           float y = 0, float z = 0, float w = 0);
    static Operand Constant(float x, float y = 0, float z = 0, float w = 0);
    static Operand FromInput(uint32_t identifier);
    static Operand FromNode(uint32_t index);
    // Returns the node's index.
    static uint32_t AddNode(Graph& graph, uint32_t operation, std::initializer_list<Operand> operands);
    static void AddOutput(Graph& graph, uint32_t identifier, uint32_t node, const std::string& label);
    std::vector<uint8_t> Write() const;
    Package& GetPackage() { return m_Package; }

private:
    Package m_Package;
};
}  // namespace proceduralkit
