// The kit's linker: packages pushed into one handle become one set of linked data. An identifier
// that an earlier push already used is renumbered (and the collision callback told), output copies
// rearrange channels of existing outputs, constant inputs are folded in, and only the selected
// outputs are linked.
#include "ProceduralPackageFormat.h"
#include "ProceduralTextureKit.h"

#include <algorithm>
#include <map>
#include <set>

using namespace proceduralkit;

struct SubstanceLinkerContext
{
    SubstanceLinkerCollisionCallback collision = nullptr;
};

namespace
{
struct LinkerOutput
{
    LinkedOutput linked;
    std::vector<uint32_t> sources;  // the outputs a copy reads
};
}  // namespace

struct SubstanceLinkerHandle
{
    SubstanceLinkerContext* context = nullptr;
    std::vector<Input> inputs;
    std::vector<LinkedGraph> graphs;
    std::vector<LinkerOutput> outputs;
    std::map<uint32_t, Constant> constants;
    std::set<uint32_t> used;
    std::vector<uint32_t> selected;
    std::vector<uint8_t> linked;
    uint32_t pushes = 0;

    uint32_t NextFreeIdentifier() const { return used.empty() ? 1 : *used.rbegin() + 1; }

    const LinkerOutput* FindOutput(uint32_t identifier) const
    {
        for (const LinkerOutput& output : outputs)
            if (output.linked.identifier == identifier)
                return &output;
        return nullptr;
    }
};

int substanceLinkerContextInit(SubstanceLinkerContext** context, uint32_t, uint32_t)
{
    if (context == nullptr)
        return kSubstanceInvalidArgument;
    *context = new SubstanceLinkerContext();
    return kSubstanceOk;
}

int substanceLinkerContextSetCallback(SubstanceLinkerContext* context, int kind, void* function)
{
    if (context == nullptr || kind != kSubstanceLinkerCallbackCollision)
        return kSubstanceInvalidArgument;
    context->collision = reinterpret_cast<SubstanceLinkerCollisionCallback>(function);
    return kSubstanceOk;
}

int substanceLinkerContextRelease(SubstanceLinkerContext* context)
{
    delete context;
    return kSubstanceOk;
}

int substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context)
{
    if (handle == nullptr || context == nullptr)
        return kSubstanceInvalidArgument;
    *handle = new SubstanceLinkerHandle();
    (*handle)->context = context;
    return kSubstanceOk;
}

int substanceLinkerHandleRelease(SubstanceLinkerHandle* handle)
{
    delete handle;
    return kSubstanceOk;
}

uint32_t substanceLinkerHandleGetPushCount(const SubstanceLinkerHandle* handle) { return handle ? handle->pushes : 0; }

int substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* data, size_t size)
{
    if (handle == nullptr)
        return kSubstanceInvalidArgument;
    Package package;
    if (!ReadPackage(data, size, package))
        return kSubstanceInvalidData;

    // Identifiers already taken by an earlier push get new ones; the callback hears of each.
    std::map<uint32_t, uint32_t> renumbered;
    std::vector<std::pair<uint32_t, uint32_t>> reports;  // kind, previous
    auto assign = [&](uint32_t identifier, uint32_t kind) {
        uint32_t result = identifier;
        if (handle->used.count(identifier) != 0)
        {
            result = handle->NextFreeIdentifier();
            reports.push_back({kind, identifier});
        }
        handle->used.insert(result);
        renumbered[identifier] = result;
        return result;
    };
    for (const Graph& graph : package.graphs)
    {
        for (const Input& input : graph.inputs)
            assign(input.identifier, kSubstanceLinkerCollisionInput);
        for (const Output& output : graph.outputs)
            assign(output.identifier, kSubstanceLinkerCollisionOutput);
    }

    for (const Graph& graph : package.graphs)
    {
        LinkedGraph linked;
        for (Input input : graph.inputs)
        {
            input.identifier = renumbered[input.identifier];
            if (input.name == "$outputsize")
                linked.sizeInput = input.identifier;
            else if (input.name == "$randomseed")
                linked.seedInput = input.identifier;
            handle->inputs.push_back(input);
        }
        linked.nodes = graph.nodes;
        for (Node& node : linked.nodes)
            for (uint32_t i = 0; i < node.operandCount; ++i)
                if (node.operands[i].kind == kSubstanceOperandInput)
                {
                    auto found = renumbered.find(node.operands[i].reference);
                    // An operand naming no input of its graph reads zero.
                    node.operands[i].reference = found != renumbered.end() ? found->second : 0;
                }
        const uint32_t graphIndex = uint32_t(handle->graphs.size());
        handle->graphs.push_back(std::move(linked));
        for (const Output& output : graph.outputs)
        {
            LinkerOutput record;
            record.linked.identifier = renumbered[output.identifier];
            record.linked.graph = graphIndex;
            record.linked.pixelFormat = kSubstancePixelRGBA;
            record.linked.mipmapCount = 1;
            for (uint32_t c = 0; c < 4; ++c)
                record.linked.channels[c] = LinkedChannel{output.node, c, 0.0f, 1.0f};
            handle->outputs.push_back(record);
        }
    }
    handle->pushes++;
    if (handle->context->collision != nullptr)
        for (const auto& report : reports)
            handle->context->collision(nullptr, report.first, report.second, renumbered[report.second]);
    return kSubstanceOk;
}

int substanceLinkerHandleCreateOutputCopy(SubstanceLinkerHandle* handle, uint32_t* identifier, uint32_t pixelFormat,
                                          uint32_t mipmapCount, uint32_t, const SubstanceOutputShuffle* shuffle)
{
    if (handle == nullptr || identifier == nullptr || shuffle == nullptr)
        return kSubstanceInvalidArgument;
    if (!IsOutputPixelFormat(pixelFormat))
        return kSubstanceUnsupported;
    LinkerOutput record;
    record.linked.pixelFormat = pixelFormat;
    record.linked.mipmapCount = mipmapCount;
    for (uint32_t c = 0; c < 4; ++c)
    {
        const SubstanceOutputShuffle::Channel& channel = shuffle->channels[c];
        const LinkerOutput* source = handle->FindOutput(channel.sourceOutput);
        if (source == nullptr || channel.sourceChannel > 3)
            return kSubstanceNotFound;
        // Every channel comes from one graph, whose output size the copy has.
        if (c == 0)
            record.linked.graph = source->linked.graph;
        else if (source->linked.graph != record.linked.graph)
            return kSubstanceInvalidArgument;
        record.sources.push_back(channel.sourceOutput);
        const LinkedChannel& from = source->linked.channels[channel.sourceChannel];
        LinkedChannel& to = record.linked.channels[c];
        to.node = from.node;
        to.channel = from.channel;
        const float low = shuffle->useLevels ? channel.levelLow : 0.0f;
        const float high = shuffle->useLevels ? channel.levelHigh : 1.0f;
        // Levels compose: low2 + (high2 - low2) (low1 + (high1 - low1) v).
        to.low = low + (high - low) * from.low;
        to.high = low + (high - low) * from.high;
    }
    record.linked.identifier = handle->NextFreeIdentifier();
    handle->used.insert(record.linked.identifier);
    handle->outputs.push_back(record);
    *identifier = record.linked.identifier;
    return kSubstanceOk;
}

int substanceLinkerHandleSetConstantInput(SubstanceLinkerHandle* handle, uint32_t identifier, const int32_t value[4])
{
    if (handle == nullptr || value == nullptr)
        return kSubstanceInvalidArgument;
    auto input = std::find_if(handle->inputs.begin(), handle->inputs.end(),
                              [&](const Input& i) { return i.identifier == identifier; });
    if (input == handle->inputs.end() || input->type == kSubstanceInputImage)
        return kSubstanceNotFound;
    Constant constant;
    constant.identifier = identifier;
    std::copy(value, value + 4, constant.value);
    handle->constants[identifier] = constant;
    return kSubstanceOk;
}

int substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, int kind, uint32_t identifier)
{
    if (handle == nullptr)
        return kSubstanceInvalidArgument;
    if (kind == kSubstanceSelectClear)
    {
        handle->selected.clear();
        return kSubstanceOk;
    }
    if (kind != kSubstanceSelectSelect)
        return kSubstanceInvalidArgument;
    if (handle->FindOutput(identifier) == nullptr)
        return kSubstanceNotFound;
    if (std::find(handle->selected.begin(), handle->selected.end(), identifier) == handle->selected.end())
        handle->selected.push_back(identifier);
    return kSubstanceOk;
}

int substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** data, size_t* size)
{
    if (handle == nullptr || data == nullptr || size == nullptr)
        return kSubstanceInvalidArgument;
    LinkedData linked;
    for (const Input& input : handle->inputs)
        if (handle->constants.count(input.identifier) == 0)
            linked.inputs.push_back(input);
    for (const auto& constant : handle->constants)
        linked.constants.push_back(constant.second);
    linked.graphs = handle->graphs;
    // The selected outputs, then every copy made from a linked output (copies follow their sources).
    std::set<uint32_t> included;
    for (uint32_t identifier : handle->selected)
    {
        linked.outputs.push_back(handle->FindOutput(identifier)->linked);
        included.insert(identifier);
    }
    for (const LinkerOutput& output : handle->outputs)
    {
        if (output.sources.empty() || included.count(output.linked.identifier) != 0)
            continue;
        for (uint32_t source : output.sources)
            if (included.count(source) != 0)
            {
                linked.outputs.push_back(output.linked);
                included.insert(output.linked.identifier);
                break;
            }
    }
    WriteLinkedData(linked, handle->linked);
    *data = handle->linked.data();
    *size = handle->linked.size();
    return kSubstanceOk;
}
