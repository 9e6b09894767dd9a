// The kit's heap, its result texts, the output setting, and the DSP graph (units, connections,
// channel groups).
#include "Platform/AudioKit/KitObjects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace AudioKit
{
namespace
{
// Null hooks mean the C heap. They are read without a lock, which relies on Memory_Initialize
// refusing to change them while a system exists.
FMOD_MEMORY_ALLOCCALLBACK gAlloc = nullptr;
FMOD_MEMORY_REALLOCCALLBACK gRealloc = nullptr;
FMOD_MEMORY_FREECALLBACK gFree = nullptr;
// Number of live systems, which closes Memory_Initialize while it is not zero.
std::atomic<int> gSystems{0};
}  // namespace

void* KitAlloc(size_t size, FMOD_MEMORY_TYPE type)
{
    // The callback takes a 32-bit size, and the cast would cut a larger one: 0x100000010 would
    // become a request for 16 bytes. The limit holds for malloc too, so both heaps refuse the same
    // sizes.
    if (size > 0xFFFFFFFFu)
        return nullptr;
    return gAlloc ? gAlloc((unsigned)size, type, "AudioKit") : std::malloc(size);
}
void* KitRealloc(void* p, size_t size, FMOD_MEMORY_TYPE type)
{
    // A refused size returns null with the old block untouched, so the caller still owns p and
    // must keep its pointer until the call succeeds.
    if (size > 0xFFFFFFFFu)
        return nullptr;
    if (!p)
        return KitAlloc(size, type);
    return gRealloc ? gRealloc(p, (unsigned)size, type, "AudioKit") : std::realloc(p, size);
}
void KitFree(void* p, FMOD_MEMORY_TYPE type)
{
    // Null is dropped here, so a user's free callback is not called for it.
    if (!p)
        return;
    if (gFree)
        gFree(p, type, "AudioKit");
    else
        std::free(p);
}

FMOD_RESULT Memory_Initialize(void*, int, FMOD_MEMORY_ALLOCCALLBACK useralloc, FMOD_MEMORY_REALLOCCALLBACK userrealloc,
                              FMOD_MEMORY_FREECALLBACK userfree, FMOD_MEMORY_TYPE)
{
    // Blocks handed out by one heap must go back to the same one, so the hooks cannot change under
    // a live system.
    if (gSystems.load() != 0)
        return FMOD_ERR_INITIALIZED_LATE;
    // Allocation and free must be given together or both left out. A mixed pair would free blocks
    // through a heap that did not make them.
    if ((useralloc != nullptr) != (userfree != nullptr))
        return FMOD_ERR_INVALID_PARAM;
    gAlloc = useralloc;
    gRealloc = userrealloc;
    gFree = userfree;
    return FMOD_OK;
}

// Accepts any level and ignores it, so a caller that sets one sees success.
FMOD_RESULT Debug_SetLevel(unsigned int) { return FMOD_OK; }

// Each creation must be matched by one release. A missed release would keep Memory_Initialize
// refusing for the rest of the run.
void NoteSystemCreated() { ++gSystems; }
void NoteSystemReleased() { --gSystems; }

// Returns string literals, which the caller must not free or change. A code without a case of its
// own gets the default text.
const char* FMOD_ErrorString(FMOD_RESULT result)
{
    switch (result)
    {
    case FMOD_OK: return "No errors.";
    case FMOD_ERR_CHANNEL_ALLOC: return "Every channel of the system is in use; no channel could be allocated.";
    case FMOD_ERR_FILE_BAD: return "Error loading file.";
    case FMOD_ERR_FILE_COULDNOTSEEK: return "Could not seek to the requested position in the file.";
    case FMOD_ERR_FILE_EOF: return "End of file reached while reading.";
    case FMOD_ERR_FILE_NOTFOUND: return "File not found.";
    case FMOD_ERR_FORMAT: return "Unsupported file or audio format.";
    case FMOD_ERR_INTERNAL: return "An error occured inside the sound system.";
    case FMOD_ERR_INVALID_FLOAT: return "A value that is not a finite number was passed.";
    case FMOD_ERR_INVALID_HANDLE: return "An invalid object handle was used.";
    case FMOD_ERR_INVALID_PARAM: return "An invalid parameter was passed to this function.";
    case FMOD_ERR_INVALID_POSITION: return "The position is outside the sound or unit.";
    case FMOD_ERR_MEMORY: return "Not enough memory or resources.";
    case FMOD_ERR_MEMORY_CANTPOINT: return "The sound's data cannot be pointed at (a stream or a sound still loading).";
    case FMOD_ERR_NOTREADY: return "The operation could not be performed because the sound is not ready yet.";
    case FMOD_ERR_OUTPUT_FORMAT: return "The output device does not accept the requested format.";
    case FMOD_ERR_OUTPUT_INIT: return "Error initializing the output device.";
    case FMOD_ERR_SUBSOUNDS: return "The operation is not allowed on this sub-sound or container.";
    case FMOD_ERR_UNINITIALIZED: return "This command failed because System::init was not called.";
    case FMOD_ERR_UNSUPPORTED: return "A command is not supported by this object.";
    case FMOD_ERR_INITIALIZED_LATE: return "The kit's memory can be routed only before the first system is created.";
    case FMOD_ERR_INITIALIZED: return "The system is already initialized; this setting applies only before init.";
    case FMOD_ERR_NEEDS3D: return "The command needs a sound or channel in 3D mode.";
    default: return "Unknown error.";
    }
}

KitOutputSetting GetKitOutputSetting()
{
    // The match is exact and case-sensitive: "wav" selects the file output, while "WAV", any other
    // text or an unset variable falls through to SDL.
    const char* value = std::getenv("QORVA_AUDIO_OUTPUT");
    if (value && std::strcmp(value, "none") == 0)
        return kKitOutputNone;
    if (value && std::strcmp(value, "wav") == 0)
        return kKitOutputWav;
    return kKitOutputSDL;
}

// Two FNV-1a hashes of the name (different offsets) make the 16 bytes.
FMOD_GUID GuidFromName(const std::string& name)
{
    uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
    // The bytes are taken as unsigned because a signed 0xC3 would widen to 0xFFFFFFFFFFFFFFC3 and
    // flip the upper bits of the hash as well.
    for (unsigned char c : name)
    {
        a = (a ^ c) * 0x100000001b3ull;
        b = (b ^ c) * 0x100000001b3ull;
    }
    // One more round that a does not get sets the second hash further apart from the first.
    b = (b ^ 0xff) * 0x100000001b3ull;
    FMOD_GUID guid;
    // Bits 0 to 31 of a fill Data1, bits 32 to 47 Data2 and bits 48 to 63 Data3. Data4 takes b in
    // memory order, so its bytes depend on the machine's byte order.
    guid.Data1 = (uint32_t)a;
    guid.Data2 = (uint16_t)(a >> 32);
    guid.Data3 = (uint16_t)(a >> 48);
    std::memcpy(guid.Data4, &b, 8);
    return guid;
}

// ---- DSP connections ----
FMOD_RESULT DSPConnectionImpl::getInput(DSP** input)
{
    if (!input)
        return FMOD_ERR_INVALID_PARAM;
    *input = m_Input;
    return FMOD_OK;
}
FMOD_RESULT DSPConnectionImpl::getOutput(DSP** output)
{
    if (!output)
        return FMOD_ERR_INVALID_PARAM;
    *output = m_Output;
    return FMOD_OK;
}
FMOD_RESULT DSPConnectionImpl::setMix(float volume)
{
    // The value is not clamped. DSPImpl::Process applies it as the gain of this one link, so the
    // same input can reach different units at different levels.
    m_Mix = volume;
    return FMOD_OK;
}
FMOD_RESULT DSPConnectionImpl::getMix(float* volume)
{
    if (!volume)
        return FMOD_ERR_INVALID_PARAM;
    *volume = m_Mix;
    return FMOD_OK;
}

// ---- DSP units ----
DSPImpl::DSPImpl(SystemImpl* system, DSPKind kind, const FMOD_DSP_DESCRIPTION* description) : m_System(system), m_Kind(kind)
{
    // Without a description the unit has no callbacks and no parameters, which the null and range
    // checks in the other methods rely on.
    std::memset(&m_Description, 0, sizeof(m_Description));
    if (description)
        m_Description = *description;
    // A caller may fill the whole name array without a terminator, so the last byte is forced to
    // zero.
    m_Description.name[sizeof(m_Description.name) - 1] = 0;
    // Callbacks receive only m_State, and instance is their way back to the unit.
    m_State.instance = this;
    m_State.plugindata = nullptr;
}

// Unhooks both sides, so that no neighbour keeps a link to a destroyed unit.
DSPImpl::~DSPImpl() { DisconnectEverything(); }

// Makes one connection object and lists it in both units: in this unit's inputs and in the input's
// outputs. Existing links are not checked, so connecting the same input twice adds its signal
// twice. On a failed allocation it returns null and neither list has changed. It takes no lock
// itself; addInput and remove hold the system's lock around it.
DSPConnectionImpl* DSPImpl::Connect(DSPImpl* input)
{
    DSPConnectionImpl* connection = KitNew<DSPConnectionImpl>();
    if (!connection)
        return nullptr;
    connection->m_Input = input;
    connection->m_Output = this;
    m_Inputs.push_back(connection);
    input->m_Outputs.push_back(connection);
    return connection;
}

// Removes the first link from the given input and does nothing when there is none. With a
// duplicate link, one call takes away one of the two.
void DSPImpl::Disconnect(DSPImpl* input)
{
    for (size_t i = 0; i < m_Inputs.size(); ++i)
    {
        DSPConnectionImpl* c = m_Inputs[i];
        if (c->m_Input != input)
            continue;
        auto& outs = input->m_Outputs;
        // The link must leave both lists before it is deleted, or the input would keep a dangling
        // pointer in its outputs.
        outs.erase(std::remove(outs.begin(), outs.end(), c), outs.end());
        m_Inputs.erase(m_Inputs.begin() + i);
        KitDelete(c);
        return;
    }
}

void DSPImpl::DisconnectEverything()
{
    // Each call shortens the list by one entry, even if a duplicate link earlier in the list is
    // the one removed, so the loop ends.
    while (!m_Inputs.empty())
        Disconnect(m_Inputs.back()->m_Input);
    // Links to outputs are cut from the consumer's side, because Disconnect searches a unit's
    // inputs.
    while (!m_Outputs.empty())
        m_Outputs.back()->m_Output->Disconnect(this);
}

FMOD_RESULT DSPImpl::release()
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    // These units belong to their group, channel or system. A group, for one, deletes its own
    // head, so a release from outside would destroy it twice.
    if (m_Kind == kDSPGroupHead || m_Kind == kDSPChannel || m_Kind == kDSPSoundCard)
        return FMOD_ERR_UNSUPPORTED;
    // A unit in a group's or channel's chain leaves it and its neighbours are joined again.
    remove();
    // The callback runs once the unit is out of the graph but while m_State still exists, so it
    // can free what it kept in plugindata.
    if (m_Description.release)
        m_Description.release(&m_State);
    auto& list = m_System->m_DSPs;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The lock belongs to the system, not to the unit, so it can still be released after the unit
    // is gone.
    KitDelete(this);
    return FMOD_OK;
}

FMOD_RESULT DSPImpl::getSystemObject(System** system)
{
    if (!system)
        return FMOD_ERR_INVALID_PARAM;
    *system = m_System;
    return FMOD_OK;
}

FMOD_RESULT DSPImpl::addInput(DSP* target, DSPConnection** connection)
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    // The cast gives null for a null target, so that case is refused along with a unit feeding
    // itself.
    DSPImpl* input = dynamic_cast<DSPImpl*>(target);
    if (!input || input == this)
        return FMOD_ERR_INVALID_PARAM;
    DSPConnectionImpl* c = Connect(input);
    if (!c)
        return FMOD_ERR_MEMORY;
    if (connection)
        *connection = c;
    return FMOD_OK;
}

FMOD_RESULT DSPImpl::disconnectFrom(DSP* target)
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    DSPImpl* other = dynamic_cast<DSPImpl*>(target);
    // A null target means every link of this unit, on both sides.
    if (!other)
    {
        DisconnectEverything();
        return FMOD_OK;
    }
    // The caller does not say which unit feeds the other, so both directions are tried. A
    // direction without a link is left as it is, and the result is still FMOD_OK.
    Disconnect(other);
    other->Disconnect(this);
    return FMOD_OK;
}

// Cuts one side or both. The groups use it with (false, true) to move a chain's last unit to
// another parent while everything that mixes into it stays connected.
FMOD_RESULT DSPImpl::disconnectAll(bool inputs, bool outputs)
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    if (inputs)
        while (!m_Inputs.empty())
            Disconnect(m_Inputs.back()->m_Input);
    if (outputs)
        while (!m_Outputs.empty())
            m_Outputs.back()->m_Output->Disconnect(this);
    return FMOD_OK;
}

// Takes the unit out of its chain and closes the gap. The links to the units above are noted
// first, since disconnecting deletes them; then the neighbour below is connected in its place.
// Inputs added by hand with addInput are dropped too. A unit outside every chain just loses its
// links.
FMOD_RESULT DSPImpl::remove()
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    // Out of whichever chain holds it (the master's included).
    std::vector<ChannelGroupImpl*> groups = m_System->m_Groups;
    if (m_System->m_Master)
        groups.push_back(m_System->m_Master);
    for (ChannelGroupImpl* g : groups)
    {
        auto it = std::find(g->m_Chain.begin(), g->m_Chain.end(), this);
        if (it == g->m_Chain.end())
            continue;
        // A chain is stored from the head upwards. In the chain A, B, removing B leaves A as the
        // unit below; removing A leaves the group's head, and B is then connected to that head.
        DSPImpl* below = it == g->m_Chain.begin() ? g->m_Head : *(it - 1);
        // The units above take the one below with the mix they had (a reverb send keeps its level).
        std::vector<std::pair<DSPImpl*, float>> above;
        for (DSPConnectionImpl* c : m_Outputs)
            above.push_back({c->m_Output, c->m_Mix});
        DisconnectEverything();
        for (auto& [a, mix] : above)
            if (DSPConnectionImpl* c = a->Connect(below))
                c->m_Mix = mix;
        g->m_Chain.erase(it);
        return FMOD_OK;
    }
    // Channel chains work the same way, except that the channel's source unit stands below the
    // first entry instead of a group head.
    for (ChannelImpl* ch : m_System->m_Channels)
    {
        auto it = std::find(ch->m_Chain.begin(), ch->m_Chain.end(), this);
        if (it == ch->m_Chain.end())
            continue;
        DSPImpl* below = it == ch->m_Chain.begin() ? ch->m_Source : *(it - 1);
        // The units above take the one below with the mix they had (a reverb send keeps its level).
        std::vector<std::pair<DSPImpl*, float>> above;
        for (DSPConnectionImpl* c : m_Outputs)
            above.push_back({c->m_Output, c->m_Mix});
        DisconnectEverything();
        for (auto& [a, mix] : above)
            if (DSPConnectionImpl* c = a->Connect(below))
                c->m_Mix = mix;
        ch->m_Chain.erase(it);
        return FMOD_OK;
    }
    DisconnectEverything();
    return FMOD_OK;
}

FMOD_RESULT DSPImpl::getNumInputs(int* numinputs)
{
    if (!numinputs)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    *numinputs = (int)m_Inputs.size();
    return FMOD_OK;
}
FMOD_RESULT DSPImpl::getNumOutputs(int* numoutputs)
{
    if (!numoutputs)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    *numoutputs = (int)m_Outputs.size();
    return FMOD_OK;
}
// Both out parameters may be null. The connection handed out is the live object in the graph, so
// it is valid only until that link is cut.
FMOD_RESULT DSPImpl::getInput(int index, DSP** input, DSPConnection** inputconnection)
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    if (index < 0 || index >= (int)m_Inputs.size())
        return FMOD_ERR_INVALID_PARAM;
    if (input)
        *input = m_Inputs[index]->m_Input;
    if (inputconnection)
        *inputconnection = m_Inputs[index];
    return FMOD_OK;
}
FMOD_RESULT DSPImpl::getOutput(int index, DSP** output, DSPConnection** outputconnection)
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    if (index < 0 || index >= (int)m_Outputs.size())
        return FMOD_ERR_INVALID_PARAM;
    if (output)
        *output = m_Outputs[index]->m_Output;
    if (outputconnection)
        *outputconnection = m_Outputs[index];
    return FMOD_OK;
}
FMOD_RESULT DSPImpl::setActive(bool active)
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    // An inactive unit outputs silence and does not pull its inputs.
    m_Active = active;
    return FMOD_OK;
}
FMOD_RESULT DSPImpl::getActive(bool* active)
{
    if (!active)
        return FMOD_ERR_INVALID_PARAM;
    *active = m_Active;
    return FMOD_OK;
}
FMOD_RESULT DSPImpl::setBypass(bool bypass)
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    // Bypass is weaker than inactive: Process still mixes the inputs and passes them on, and
    // leaves out just the read callback.
    m_Bypass = bypass;
    return FMOD_OK;
}
FMOD_RESULT DSPImpl::getBypass(bool* bypass)
{
    if (!bypass)
        return FMOD_ERR_INVALID_PARAM;
    *bypass = m_Bypass;
    return FMOD_OK;
}
FMOD_RESULT DSPImpl::reset()
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    // A unit without a reset callback has nothing to clear and reports success.
    return m_Description.reset ? m_Description.reset(&m_State) : FMOD_OK;
}
FMOD_RESULT DSPImpl::setParameter(int index, float value)
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    // The description's own count sets the range, so a unit made without a description refuses
    // every index. The value itself is left for the callback to judge.
    if (index < 0 || index >= m_Description.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    return m_Description.setparameter ? m_Description.setparameter(&m_State, index, value) : FMOD_OK;
}
FMOD_RESULT DSPImpl::getParameter(int index, float* value, char* valuestr, int)
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    if (index < 0 || index >= m_Description.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    return m_Description.getparameter ? m_Description.getparameter(&m_State, index, value, valuestr) : FMOD_OK;
}
FMOD_RESULT DSPImpl::getNumParameters(int* numparams)
{
    if (!numparams)
        return FMOD_ERR_INVALID_PARAM;
    *numparams = m_Description.numparameters;
    return FMOD_OK;
}
FMOD_RESULT DSPImpl::getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight)
{
    if (name)
    {
        // Copies the whole fixed array, not just the text, so the caller's buffer must hold 32
        // bytes even for a short name.
        std::memcpy(name, m_Description.name, sizeof(m_Description.name));
        name[31] = 0;
    }
    if (version)
        *version = m_Description.version;
    if (channels)
        *channels = m_Description.channels;
    // The configuration size is reported as zero by zero.
    if (configwidth)
        *configwidth = 0;
    if (configheight)
        *configheight = 0;
    return FMOD_OK;
}
FMOD_RESULT DSPImpl::setUserData(void* userdata)
{
    m_UserData = userdata;
    return FMOD_OK;
}
FMOD_RESULT DSPImpl::getUserData(void** userdata)
{
    if (!userdata)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = m_UserData;
    return FMOD_OK;
}

// Produces this unit's block by pulling its inputs recursively: the mix of the inputs comes first,
// then the work of the unit's kind, all in m_Buffer, where the consumers read it.
void DSPImpl::Process(unsigned frames, int channels, uint64_t tick)
{
    // A unit feeding several others is computed once per pass and the later consumers reuse its
    // buffer. The tick must therefore change from pass to pass, or old samples are served again.
    if (m_LastTick == tick)
        return;
    m_LastTick = tick;
    // The buffers hold interleaved samples, so 512 frames of 2 channels need 1024 floats.
    const size_t count = (size_t)frames * channels;
    if (!m_Buffer.Reserve(count))
        return;
    float* out = m_Buffer.data;
    // The inputs below are added to the buffer, so it must start at zero. The same fill is the
    // silence of an inactive unit.
    std::fill(out, out + count, 0.0f);
    if (!m_Active)
        return;
    for (DSPConnectionImpl* c : m_Inputs)
    {
        DSPImpl* in = c->m_Input;
        in->Process(frames, channels, tick);
        // An input whose buffer could not be reserved for this block is left out of the mix
        // instead of being read past its end.
        if (in->m_Buffer.count < count)
            continue;
        const float* src = in->m_Buffer.data;
        const float mix = c->m_Mix;
        // Full level skips the multiplication and zero skips the addition. The input has been
        // processed by then either way, so a link at zero still keeps its source running.
        if (mix == 1.0f)
            for (size_t i = 0; i < count; ++i)
                out[i] += src[i];
        else if (mix != 0.0f)
            for (size_t i = 0; i < count; ++i)
                out[i] += src[i] * mix;
    }
    if (m_Kind == kDSPChannel && m_Channel)
        m_Channel->Render(out, frames, channels, tick);
    else if (m_Kind == kDSPGroupHead && m_Group)
    {
        // Only the group's own gain belongs here, because each parent's head applies its own
        // later. With 0.5 on a group and 0.5 on its parent, a sample of 0.8 leaves the first head
        // as 0.4 and the second as 0.2.
        const float gain = m_Group->m_Mute ? 0.0f : m_Group->m_Volume;
        if (gain != 1.0f)
            for (size_t i = 0; i < count; ++i)
                out[i] *= gain;
        // The history is taken after the gain but before the units of the group's chain, which sit
        // above the head.
        m_Group->RecordHistory(out, frames, channels);
    }
    if (m_Kind == kDSPCustom && m_Description.read && !m_Bypass)
    {
        if (!m_Scratch.Reserve(count))
            return;
        // The read callback gets separate input and output buffers. The copy also serves as the
        // fallback: when the callback fails, the unprocessed mix is put back, so an effect that
        // fails does not silence the sound.
        std::copy(out, out + count, m_Scratch.data);
        if (m_Description.read(&m_State, m_Scratch.data, out, frames, channels, channels) != FMOD_OK)
            std::copy(m_Scratch.data, m_Scratch.data + count, out);
    }
}

// ---- Channel groups ----
ChannelGroupImpl::ChannelGroupImpl(SystemImpl* system, const char* name) : m_System(system), m_Name(name ? name : "")
{
    FMOD_DSP_DESCRIPTION description = {};
    std::snprintf(description.name, sizeof(description.name), "ChannelGroup");
    m_Head = KitNew<DSPImpl>(system, kDSPGroupHead, &description);
    // The head needs this pointer for Process to find the group's volume and mute.
    if (m_Head)
        m_Head->m_Group = this;
}

ChannelGroupImpl::~ChannelGroupImpl()
{
    // The links must be undone while the head still exists, because the children and channels are
    // connected to it or to the chain above it.
    Detach();
    KitDelete(m_Head);
}

void ChannelGroupImpl::Detach()
{
    // Channels and subgroups go to the master group (or nowhere when this is the master).
    std::vector<ChannelGroupImpl*> children = m_Children;
    for (ChannelGroupImpl* child : children)
    {
        // Only the child's way out changes; what mixes into it stays.
        child->Tail()->disconnectAll(false, true);
        child->m_Parent = nullptr;
        // Without another master to go to, the child is left without a parent and with its output
        // unconnected.
        if (!m_IsMaster && m_System->m_Master && m_System->m_Master != this)
        {
            child->m_Parent = m_System->m_Master;
            m_System->m_Master->m_Children.push_back(child);
            m_System->m_Master->m_Head->Connect(child->Tail());
        }
    }
    m_Children.clear();
    for (ChannelImpl* ch : m_System->m_Channels)
        if (ch->m_Group == this)
            ch->AttachTo(m_IsMaster ? nullptr : m_System->m_Master);
    if (m_Parent)
    {
        auto& siblings = m_Parent->m_Children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        m_Parent = nullptr;
    }
    // The chain's units are disconnected but not deleted. They remain separate units that can be
    // released or added elsewhere.
    for (DSPImpl* d : m_Chain)
        d->DisconnectEverything();
    m_Chain.clear();
    // The head is null if its allocation failed in the constructor.
    if (m_Head)
        m_Head->DisconnectEverything();
}

FMOD_RESULT ChannelGroupImpl::release()
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    if (m_IsMaster)
        return FMOD_ERR_INVALID_HANDLE;
    // The group leaves the system's list before it is deleted, so that DSPImpl::remove, which
    // walks that list, does not meet a destroyed group. The destructor then hands over its
    // children and channels.
    auto& list = m_System->m_Groups;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    KitDelete(this);
    return FMOD_OK;
}

// Sets one member under the system's lock and returns from the enclosing method, so nothing
// written after it would run.
#define KIT_GROUP_SET(member, value)                                   \
    do                                                                 \
    {                                                                  \
        std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock); \
        member = value;                                                \
        return FMOD_OK;                                                \
    } while (0)
// Also returns from the enclosing method, with a null out pointer refused. It takes no lock.
#define KIT_GET(out, member)               \
    do                                     \
    {                                      \
        if (!(out))                        \
            return FMOD_ERR_INVALID_PARAM; \
        *(out) = member;                   \
        return FMOD_OK;                    \
    } while (0)

// Not clamped or passed down to subgroups: the head applies it to everything already mixed into
// this group.
FMOD_RESULT ChannelGroupImpl::setVolume(float volume) { KIT_GROUP_SET(m_Volume, volume); }
FMOD_RESULT ChannelGroupImpl::getVolume(float* volume) { KIT_GET(volume, m_Volume); }
FMOD_RESULT ChannelGroupImpl::setPitch(float pitch) { KIT_GROUP_SET(m_Pitch, pitch); }
FMOD_RESULT ChannelGroupImpl::getPitch(float* pitch) { KIT_GET(pitch, m_Pitch); }
// Stored on this group alone; EffectivePaused makes it count for the groups below.
FMOD_RESULT ChannelGroupImpl::setPaused(bool paused) { KIT_GROUP_SET(m_Paused, paused); }
FMOD_RESULT ChannelGroupImpl::getPaused(bool* paused) { KIT_GET(paused, m_Paused); }
FMOD_RESULT ChannelGroupImpl::setMute(bool mute) { KIT_GROUP_SET(m_Mute, mute); }
FMOD_RESULT ChannelGroupImpl::getMute(bool* mute) { KIT_GET(mute, m_Mute); }

FMOD_RESULT ChannelGroupImpl::stop()
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    // The channels are gathered first and stopped afterwards, so the walk over m_Channels is
    // finished before stop can affect it. Climbing the parents from each channel also finds those
    // in subgroups, and the break lists each channel once.
    std::vector<ChannelImpl*> victims;
    for (ChannelImpl* ch : m_System->m_Channels)
        for (ChannelGroupImpl* g = ch->m_Group; g; g = g->m_Parent)
            if (g == this)
            {
                victims.push_back(ch);
                break;
            }
    for (ChannelImpl* ch : victims)
        ch->stop();
    return FMOD_OK;
}

FMOD_RESULT ChannelGroupImpl::addGroup(ChannelGroup* group)
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    ChannelGroupImpl* child = dynamic_cast<ChannelGroupImpl*>(group);
    if (!child || child == this || child->m_IsMaster)
        return FMOD_ERR_INVALID_PARAM;
    // Climbs from this group to the root. If B is inside A, adding A to B meets A on the way up
    // and is refused; otherwise the graph would feed itself.
    for (ChannelGroupImpl* g = this; g; g = g->m_Parent)
        if (g == child)
            return FMOD_ERR_INVALID_PARAM;  // would make a loop
    if (child->m_Parent)
    {
        // A moved group keeps its channels and subgroups: only its output is reconnected.
        child->Tail()->disconnectAll(false, true);
        // Leaving the old parent's list first also keeps a group from being listed twice when it
        // is added again to the parent it already has.
        auto& siblings = child->m_Parent->m_Children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    }
    else
        child->Tail()->disconnectAll(false, true);
    child->m_Parent = this;
    m_Children.push_back(child);
    // The child's last unit is connected, not its head, so the child's own effects are part of
    // what this group receives.
    return m_Head->Connect(child->Tail()) ? FMOD_OK : FMOD_ERR_MEMORY;
}

FMOD_RESULT ChannelGroupImpl::getNumGroups(int* numgroups) { KIT_GET(numgroups, (int)m_Children.size()); }
FMOD_RESULT ChannelGroupImpl::getGroup(int index, ChannelGroup** group)
{
    if (!group || index < 0 || index >= (int)m_Children.size())
        return FMOD_ERR_INVALID_PARAM;
    *group = m_Children[index];
    return FMOD_OK;
}
FMOD_RESULT ChannelGroupImpl::getParentGroup(ChannelGroup** group) { KIT_GET(group, m_Parent); }
FMOD_RESULT ChannelGroupImpl::getDSPHead(DSP** dsp) { KIT_GET(dsp, m_Head); }

FMOD_RESULT ChannelGroupImpl::addDSP(DSP* dsp, DSPConnection** connection)
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    DSPImpl* unit = ChainableDSP(dsp);
    if (!unit)
        return FMOD_ERR_INVALID_PARAM;
    // Must come before Tail() is read: the unit may already be the last in this very chain, and
    // would otherwise be connected to itself.
    unit->remove();
    return AppendDSPToChain(unit, Tail(), m_Chain, connection);
}

// Gives the unit behind the handle, or null for a null handle and for the fixed units that a
// group, channel or system is built on, which cannot move between chains.
DSPImpl* ChainableDSP(DSP* dsp)
{
    DSPImpl* unit = dynamic_cast<DSPImpl*>(dsp);
    if (!unit || unit->m_Kind == kDSPGroupHead || unit->m_Kind == kDSPChannel || unit->m_Kind == kDSPSoundCard)
        return nullptr;
    return unit;
}

// Inserts the unit between the tail and all that listened to it. If P took the tail at 0.3, P now
// takes the unit at 0.3 and the unit takes the tail. The unit must be out of any chain beforehand,
// and the tail must be the chain's current end.
FMOD_RESULT AppendDSPToChain(DSPImpl* unit, DSPImpl* tail, std::vector<DSPImpl*>& chain, DSPConnection** connection)
{
    // The listeners are noted first, because each Disconnect below shortens the tail's output
    // list.
    std::vector<std::pair<DSPImpl*, float>> above;
    for (DSPConnectionImpl* c : tail->m_Outputs)
        above.push_back({c->m_Output, c->m_Mix});
    for (auto& [a, mix] : above)
    {
        a->Disconnect(tail);
        if (DSPConnectionImpl* c = a->Connect(unit))
            c->m_Mix = mix;
    }
    DSPConnectionImpl* c = unit->Connect(tail);
    if (!c)
        return FMOD_ERR_MEMORY;
    chain.push_back(unit);
    if (connection)
        *connection = c;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroupImpl::getName(char* name, int namelen)
{
    if (!name || namelen <= 0)
        return FMOD_ERR_INVALID_PARAM;
    // A long name is cut to fit and still terminated: "Music" in a buffer of 4 becomes "Mus".
    std::snprintf(name, namelen, "%s", m_Name.c_str());
    return FMOD_OK;
}
FMOD_RESULT ChannelGroupImpl::getNumChannels(int* numchannels)
{
    if (!numchannels)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    int n = 0;
    // Counts the channels directly in this group, not those of its subgroups, and leaves out the
    // ended ones.
    for (ChannelImpl* ch : m_System->m_Channels)
        n += ch->m_Group == this && !ch->m_Ended;
    *numchannels = n;
    return FMOD_OK;
}
FMOD_RESULT ChannelGroupImpl::getChannel(int index, Channel** channel)
{
    if (!channel)
        return FMOD_ERR_INVALID_PARAM;
    *channel = nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    int n = 0;
    for (ChannelImpl* ch : m_System->m_Channels)
        if (ch->m_Group == this && !ch->m_Ended && n++ == index)
        {
            *channel = ch;
            return FMOD_OK;
        }
    return FMOD_ERR_INVALID_PARAM;
}
// Kept apart from m_Volume: neither the head's gain in Process nor EffectiveVolume reads it.
FMOD_RESULT ChannelGroupImpl::setMixVolume(float volume) { KIT_GROUP_SET(m_MixVolume, volume); }
FMOD_RESULT ChannelGroupImpl::getMixVolume(float* volume) { KIT_GET(volume, m_MixVolume); }
FMOD_RESULT ChannelGroupImpl::setUserData(void* userdata)
{
    m_UserData = userdata;
    return FMOD_OK;
}
FMOD_RESULT ChannelGroupImpl::getUserData(void** userdata) { KIT_GET(userdata, m_UserData); }

// Multiplies the pitch of this group and all its parents: 2.0 inside a parent at 0.5 plays at 1.0.
float ChannelGroupImpl::EffectivePitch() const
{
    float pitch = 1.0f;
    for (const ChannelGroupImpl* g = this; g; g = g->m_Parent)
        pitch *= g->m_Pitch;
    return pitch;
}
// One paused group anywhere on the way to the root pauses this one. Its own flag is untouched, so
// it resumes when the parent does.
bool ChannelGroupImpl::EffectivePaused() const
{
    for (const ChannelGroupImpl* g = this; g; g = g->m_Parent)
        if (g->m_Paused)
            return true;
    return false;
}
// The full gain up to the root, zero if any group on the way is muted. It must not be applied to
// samples that also pass through the heads, since those apply the same volumes step by step.
float ChannelGroupImpl::EffectiveVolume() const
{
    float volume = 1.0f;
    for (const ChannelGroupImpl* g = this; g; g = g->m_Parent)
        volume *= g->m_Mute ? 0.0f : g->m_Volume;
    return volume;
}
}  // namespace AudioKit
