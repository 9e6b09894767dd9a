#pragma once

// The generated halves of the commands that carry an operation with plain arguments: the client's
// write-or-forward and the worker's read-and-call, both driven by the operation's signature.

#include "GfxDevice/Threaded/GfxClientRecords.h"
#include "GfxDevice/Threaded/GfxCommandPolicy.h"
#include "GfxDevice/Threaded/GfxCommandStream.h"
#include "GfxDevice/Threaded/GfxDeviceOperationInfo.h"

#include <utility>

template <int Op>
struct GfxOpTag
{
};
template <int Command>
struct GfxCommandTag
{
};

namespace gfxgenerated
{
template <class Types, size_t... I, class... A>
inline void WriteArgs(ThreadedStreamBuffer& stream, std::index_sequence<I...>, const A&... args)
{
    (gfxstream::ArgCodec<typename std::tuple_element<I, Types>::type>::Write(stream, args), ...);
}

template <class Types, size_t I>
using ArgCodecOf = gfxstream::ArgCodec<typename std::tuple_element<I, Types>::type>;

template <class Types, size_t... I, class... A>
__attribute__((always_inline)) inline bool TryWriteCommandUnit(ThreadedStreamBuffer& stream, std::index_sequence<I...>, int32_t command,
                                                               const A&... args)
{
    if constexpr ((ArgCodecOf<Types, I>::kPlain && ...))
        return gfxstream::TryWriteUnit<int32_t, typename ArgCodecOf<Types, I>::Value...>(stream, command, args...);
    else
        return false;
}

// The id and the arguments: in one reservation when they are plain values that fit below the
// writer's limit, else value by value (the same bytes either way).
template <class Signature, class... A>
inline void WriteCommand(ThreadedStreamBuffer& stream, int32_t command, const A&... args)
{
    typedef typename GfxSignatureParams<Signature>::Types Types;
    if (TryWriteCommandUnit<Types>(stream, std::index_sequence_for<A...>(), command, args...))
        return;
    gfxstream::WriteValue<int32_t>(stream, command);
    WriteArgs<Types>(stream, std::index_sequence_for<A...>(), args...);
}

template <class Types, int Parity, size_t... I>
__attribute__((always_inline)) inline auto LoadArgs(const char* block)
{
    typedef gfxstream::UnitLayout<typename ArgCodecOf<Types, I>::Storage...> Layout;
    return std::tuple<typename ArgCodecOf<Types, I>::Storage...>{
        gfxstream::LoadValue<typename ArgCodecOf<Types, I>::Storage>(block + Layout::kLayouts[Parity].offsets[I])...};
}

// The mirror of WriteCommand for the arguments (the worker has read the id).
template <class Types, size_t... I>
inline auto ReadArgs(ThreadedStreamBuffer& stream, std::index_sequence<I...>)
{
    if constexpr (sizeof...(I) > 0 && (ArgCodecOf<Types, I>::kPlain && ...))
    {
        typedef gfxstream::UnitLayout<typename ArgCodecOf<Types, I>::Storage...> Layout;
        if (Layout::kHasWide && (stream.GetReadPosition() & 4) != 0)
        {
            if (const char* block = stream.TryGetReadBlock(Layout::kLayouts[1].size))
                return LoadArgs<Types, 1, I...>(block);
        }
        else if (const char* block = stream.TryGetReadBlock(Layout::kLayouts[0].size))
            return LoadArgs<Types, 0, I...>(block);
    }
    return std::tuple<typename ArgCodecOf<Types, I>::Storage...>{ArgCodecOf<Types, I>::Read(stream)...};
}

// Reads the arguments of an operation's command and calls the operation on the real device with
// every client record replaced by its device object.
template <int Op>
inline typename GfxOpInfo<Op>::Result ReadAndCall(ThreadedStreamBuffer& stream, GfxDevice& real)
{
    typedef GfxOpInfo<Op> Info;
    typedef typename GfxSignatureParams<typename Info::Signature>::Types Types;
    auto values = ReadArgs<Types>(stream, std::make_index_sequence<std::tuple_size<Types>::value>());
    return std::apply([&](auto&... v) { return (real.*Info::kMember)(gfxresolve::Resolve(real, v)...); }, values);
}

// Calls an operation on the real device with every client record replaced by its device object.
template <int Op, class... A>
inline typename GfxOpInfo<Op>::Result Forward(GfxDevice& real, A&... args)
{
    return (real.*GfxOpInfo<Op>::kMember)(gfxresolve::Resolve(real, args)...);
}
}  // namespace gfxgenerated
