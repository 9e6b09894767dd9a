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

template <class Signature, class... A>
inline void WriteCommand(ThreadedStreamBuffer& stream, int32_t command, const A&... args)
{
    typedef typename GfxSignatureParams<Signature>::Types Types;
    gfxstream::WriteValue<int32_t>(stream, command);
    WriteArgs<Types>(stream, std::index_sequence_for<A...>(), args...);
}

template <class Types, size_t... I>
inline auto ReadArgs(ThreadedStreamBuffer& stream, std::index_sequence<I...>)
{
    return std::tuple<typename gfxstream::ArgCodec<typename std::tuple_element<I, Types>::type>::Storage...>{
        gfxstream::ArgCodec<typename std::tuple_element<I, Types>::type>::Read(stream)...};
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
