/*
 * Reads PNG and JPEG bytes from memory into texture pixels, and writes images back out in both
 * formats. A load picks a decoder by the first byte. Open reads the size, the texture is set up
 * for it, and Decode writes the rows bottom first, either straight into the texture or into an
 * RGBA32 buffer that is then compressed to DXT. If any of this fails, the texture gets a small
 * question mark instead. Decoding and uploading are separate steps, so a texture can be decoded on
 * one thread and given its id, upload and awake on the main thread. The encoders send their bytes
 * through a write callback.
 */
#include "Textures/ImageDecoding.h"

#include "Files/FileSystem/File.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Textures/DXTCompression.h"
#include "Textures/Texture2D.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// libjpeg's header needs size_t and FILE first.
#include <jpeglib.h>

// The codecs report their errors by long jumps: the functions that set a recovery point keep no
// object with a destructor in their frames.

bool ImageDecoder::Open(void* user, ReadFunction read)
{
    // Both fields must be set before ReadHeader, which already pulls bytes through Read.
    m_User = user;
    m_Read = read;
    return ReadHeader();
}

// Hands out the source piece by piece and moves it forward. With 10 bytes left, two requests for 8
// return 8 and then 2, and later ones return 0. A count below the request is how the decoders
// notice the end.
size_t ImageDecoder::ReadMemory(void* user, uint8_t* buffer, size_t count)
{
    MemorySource* source = static_cast<MemorySource*>(user);
    const size_t copied = std::min(count, source->remaining);
    if (copied > 0)
    {
        std::memcpy(buffer, source->data, copied);
        source->data += copied;
        source->remaining -= copied;
    }
    return copied;
}

// --- PNG ---

namespace
{
// Given to libpng so that warnings are dropped; with a null handler it would print them itself.
void PNGIgnoreWarning(png_structp, png_const_charp) {}

// libpng's read callback has no return value, so a short read must be raised as an error.
// png_error does not return: it jumps to the recovery point of ReadHeader or Decode. A truncated
// PNG therefore fails, while a truncated JPEG is brought to an end by JPEGFillInput.
void PNGReadData(png_structp png, png_bytep out, png_size_t count)
{
    ImageDecoder* decoder = static_cast<ImageDecoder*>(png_get_io_ptr(png));
    if (decoder->Read(out, count) < count)
        png_error(png, "Read Error");
}
}  // namespace

// Fail doubles as the cleanup for a decoder that was opened but never decoded. After a finished
// Decode or an earlier Fail the pointers are null and nothing is freed twice.
PNGDecoder::~PNGDecoder()
{
    Fail();
    m_Failed = false;
}

// Releases whatever exists so far, so it can be called from any stage of ReadHeader or Decode. The
// size goes back to 0 x 0, and the nulled pointers make a second call harmless.
void PNGDecoder::Fail()
{
    m_Failed = true;
    m_Width = m_Height = 0;
    if (m_Png)
    {
        png_structp png = static_cast<png_structp>(m_Png);
        png_infop info = static_cast<png_infop>(m_Info);
        // The info struct may be missing when its own creation failed; libpng then gets null for
        // it.
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    m_Png = m_Info = nullptr;
    if (m_Rows)
        QORVA_FREE(kMemTempAlloc, m_Rows);
    m_Rows = nullptr;
}

bool PNGDecoder::ReadHeader()
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, PNGIgnoreWarning);
    if (png == nullptr)
    {
        Fail();
        return false;
    }
    // Stored at once, so that Fail can destroy the struct if a later step does not succeed.
    m_Png = png;
    png_infop info = png_create_info_struct(png);
    m_Info = info;
    if (info == nullptr)
    {
        Fail();
        return false;
    }
    // A libpng error in the calls below comes back here with a non-zero value. The point is valid
    // only while this function runs, which is why Decode sets its own.
    if (setjmp(png_jmpbuf(png)))
    {
        Fail();
        return false;
    }
    // The cast to the base class matters: the pointer travels as void* and PNGReadData casts it
    // back to ImageDecoder*, so both sides must name the same type.
    png_set_read_fn(png, static_cast<ImageDecoder*>(this), PNGReadData);
    png_read_info(png, info);
    m_Width = static_cast<int>(png_get_image_width(png, info));
    m_Height = static_cast<int>(png_get_image_height(png, info));
    return true;
}

// Works once per Open, since success and failure both release the libpng state and a further call
// returns at once. The result is reported through HasFailed. The pixel memory must hold m_Height
// rows of rowBytes each.
void PNGDecoder::Decode(uint8_t* pixels, int rowBytes, bool flip, TextureFormat format)
{
    if (m_Failed || m_Png == nullptr)
        return;
    png_structp png = static_cast<png_structp>(m_Png);
    png_infop info = static_cast<png_infop>(m_Info);
    const int height = m_Height;
    // Kept in a member rather than a local, so that Fail can free the table after a long jump.
    m_Rows = static_cast<uint8_t**>(QORVA_MALLOC(kMemTempAlloc, sizeof(uint8_t*) * static_cast<size_t>(height)));
    if (m_Rows == nullptr || pixels == nullptr)
    {
        Fail();
        return;
    }
    // Row i of the file, counted from the top, gets its address here. With flip and a height of 4,
    // file row 0 goes to memory row 3 and file row 3 to memory row 0.
    for (int i = 0; i < height; ++i)
        m_Rows[i] = pixels + static_cast<ptrdiff_t>(flip ? height - 1 - i : i) * rowBytes;
    if (setjmp(png_jmpbuf(png)))
    {
        Fail();
        return;
    }
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const bool hasTRNS = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Transparency comes either from an alpha channel or from a tRNS chunk, which is turned into
    // alpha further down. Images with neither get a filler byte of 0xFF, making them opaque.
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTRNS;
    // Only 32-bit layouts are accepted here. Any other format, RGB24 included, fails the decode,
    // so callers ask for one of these three even for opaque files.
    switch (format)
    {
        case kTexFormatRGBA32:
            if (!hasAlpha)
                png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            break;
        case kTexFormatARGB32:
            if (!hasAlpha)
                png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
            png_set_swap_alpha(png);
            break;
        case kTexFormatBGRA32:
            png_set_bgr(png);
            if (!hasAlpha)
                png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            break;
        default:
            Fail();
            return;
    }
    // Brings the samples to one byte each: 16-bit samples keep their high byte (0xABCD becomes
    // 0xAB), and pixels packed at 1, 2 or 4 bits are spread to a byte each.
    png_set_strip_16(png);
    png_set_packing(png);
    // Unless m_StrictCRC was set before Decode, a chunk whose checksum does not match is used
    // without an error or a warning.
    if (!m_StrictCRC)
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    // Palette and gray images are widened to RGB, so that each file type ends in the same
    // four-byte pixel the chosen format expects.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (hasTRNS)
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Gamma handling is requested only for files that carry a gAMA chunk; the samples of others
    // are left as they are.
    double fileGamma = 0.0;
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
    // Gives 1 for a plain image and 7 for an interlaced one. It has to be asked before
    // png_read_update_info, which fixes the transformations and makes the row size below the final
    // one.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Every row the library writes must fit the destination's row.
    if (png_get_rowbytes(png, info) > static_cast<size_t>(rowBytes))
        png_error(png, "Row does not fit");
    // Each pass goes over the same rows again and fills in more of their pixels, so the
    // destination must stay untouched between passes.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, m_Rows, nullptr, static_cast<png_uint_32>(height));
    png_read_end(png, nullptr);

    // The success path frees the same things as Fail but keeps the size and leaves m_Failed false.
    png_destroy_read_struct(&png, &info, nullptr);
    m_Png = m_Info = nullptr;
    QORVA_FREE(kMemTempAlloc, m_Rows);
    m_Rows = nullptr;
}

// --- JPEG ---

// The error manager with its recovery point, and the callback source over the decoder's bytes.
struct JPEGErrorManager
{
    // Must stay the first member: libjpeg hands back a pointer to this part, and JPEGErrorExit
    // casts it to the whole struct.
    jpeg_error_mgr pub;
    jmp_buf recovery;
};

struct JPEGSource
{
    // First member for the same kind of cast, made in JPEGFillInput and JPEGSkipInput.
    jpeg_source_mgr pub;
    ImageDecoder* decoder;
    // Two bytes longer than the largest read, so the end marker fits even after a read of 65535
    // bytes.
    JOCTET buffer[65536 + 2];
};

namespace
{
const size_t kJPEGInputBufferSize = 65536;
const size_t kJPEGOutputBufferSize = 65535;

// libjpeg requires that this function does not return. The message is printed first, because the
// recovery code that the jump leads to destroys the codec's state.
void JPEGErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    longjmp(reinterpret_cast<JPEGErrorManager*>(info->err)->recovery, 1);
}

// Sends the library's messages to the engine's console instead of stderr.
void JPEGOutputMessage(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    printf_console("%s\n", text);
}

// Refills the whole buffer and always reports success, so the decompressor never has to suspend. A
// 1000-byte file gives 1002 bytes, the last two being the marker. Once the source is empty, each
// call yields just those two.
boolean JPEGFillInput(j_decompress_ptr info)
{
    JPEGSource* source = reinterpret_cast<JPEGSource*>(info->src);
    size_t count = source->decoder->Read(source->buffer, kJPEGInputBufferSize);
    if (count < kJPEGInputBufferSize)
    {
        // A short file ends in an end-of-image marker, so that the decode finishes.
        source->buffer[count++] = 0xFF;
        source->buffer[count++] = JPEG_EOI;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = count;
    return TRUE;
}

// Skips data that may reach past the buffer. With 100 bytes buffered and 300 to skip, 100 are
// dropped, the buffer is refilled and the other 200 are taken from the new one. The loop ends even
// past the end of the source, since each refill holds at least the two marker bytes.
void JPEGSkipInput(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    JPEGSource* source = reinterpret_cast<JPEGSource*>(info->src);
    size_t remaining = static_cast<size_t>(count);
    while (remaining > source->pub.bytes_in_buffer)
    {
        remaining -= source->pub.bytes_in_buffer;
        JPEGFillInput(info);
    }
    source->pub.next_input_byte += remaining;
    source->pub.bytes_in_buffer -= remaining;
}

// Serves as both init_source and term_source: the buffer is filled by hand in ReadHeader and
// belongs to State, so there is nothing to open or close.
void JPEGNoOp(j_decompress_ptr) {}
}  // namespace

// Holds plain data only, because it is allocated raw, cleared with memset and freed without a
// destructor. The codec keeps pointers into it, so it must not move.
struct JPEGDecoder::State
{
    jpeg_decompress_struct info;
    JPEGErrorManager error;
    JPEGSource source;
};

JPEGDecoder::~JPEGDecoder()
{
    Fail();
    m_Failed = false;
}

void JPEGDecoder::Fail()
{
    m_Failed = true;
    m_Width = m_Height = 0;
    if (m_State)
    {
        jpeg_destroy_decompress(&m_State->info);
        QORVA_FREE(kMemTempAlloc, m_State);
    }
    m_State = nullptr;
}

bool JPEGDecoder::ReadHeader()
{
    m_State = static_cast<State*>(QORVA_MALLOC(kMemTempAlloc, sizeof(State)));
    if (m_State == nullptr)
    {
        m_Failed = true;
        return false;
    }
    // The zeroed struct lets Fail call jpeg_destroy_decompress even if creation itself is what
    // failed.
    std::memset(static_cast<void*>(m_State), 0, sizeof(State));
    State* state = m_State;
    // The error manager and recovery point must be in place before jpeg_create_decompress, which
    // can already report an error.
    state->info.err = jpeg_std_error(&state->error.pub);
    state->error.pub.error_exit = JPEGErrorExit;
    state->error.pub.output_message = JPEGOutputMessage;
    if (setjmp(state->error.recovery))
    {
        Fail();
        return false;
    }
    jpeg_create_decompress(&state->info);
    state->source.decoder = this;
    state->source.pub.init_source = JPEGNoOp;
    state->source.pub.fill_input_buffer = JPEGFillInput;
    state->source.pub.skip_input_data = JPEGSkipInput;
    state->source.pub.resync_to_restart = jpeg_resync_to_restart;
    state->source.pub.term_source = JPEGNoOp;
    // Set after jpeg_create_decompress, which clears the struct apart from the error manager and
    // client data; an earlier assignment would be lost.
    state->info.src = &state->source.pub;
    JPEGFillInput(&state->info);
    if (jpeg_read_header(&state->info, TRUE) != JPEG_HEADER_OK || state->info.image_height == 0)
    {
        Fail();
        return false;
    }
    m_Width = static_cast<int>(state->info.image_width);
    m_Height = static_cast<int>(state->info.image_height);
    return true;
}

// Like the PNG version, works once per Open: the state is released on both outcomes. Colour
// conversion is left to the library through the output colour space, and an unlisted format fails.
void JPEGDecoder::Decode(uint8_t* pixels, int rowBytes, bool flip, TextureFormat format)
{
    if (m_Failed || m_State == nullptr)
        return;
    State* state = m_State;
    J_COLOR_SPACE space;
    switch (format)
    {
        case kTexFormatRGB24: space = JCS_RGB; break;
        case kTexFormatRGBA32: space = JCS_EXT_RGBA; break;
        case kTexFormatARGB32: space = JCS_EXT_ARGB; break;
        case kTexFormatBGR24: space = JCS_EXT_BGR; break;
        case kTexFormatBGRA32: space = JCS_EXT_BGRA; break;
        default: Fail(); return;
    }
    if (pixels == nullptr)
    {
        Fail();
        return;
    }
    // Replaces the point set in ReadHeader, whose frame is gone by now; jumping to that one would
    // be undefined.
    if (setjmp(state->error.recovery))
    {
        Fail();
        return;
    }
    state->info.out_color_space = space;
    if (!jpeg_start_decompress(&state->info))
        longjmp(state->error.recovery, 1);
    const int height = static_cast<int>(state->info.output_height);
    // Checked before any row is written: the output must have the size the caller was told, and a
    // row must fit. An RGB24 image 100 pixels wide needs a rowBytes of at least 300.
    if (static_cast<int>(state->info.output_width) != m_Width || height != m_Height ||
        static_cast<size_t>(state->info.output_width) * static_cast<size_t>(state->info.output_components) >
            static_cast<size_t>(rowBytes))
        longjmp(state->error.recovery, 1);
    // The library advances output_scanline itself, so the target row is worked out anew for each
    // line.
    while (state->info.output_scanline < state->info.output_height)
    {
        const int line = static_cast<int>(state->info.output_scanline);
        JSAMPROW row = pixels + static_cast<ptrdiff_t>(flip ? height - 1 - line : line) * rowBytes;
        jpeg_read_scanlines(&state->info, &row, 1);
    }
    jpeg_finish_decompress(&state->info);
    jpeg_destroy_decompress(&state->info);
    QORVA_FREE(kMemTempAlloc, m_State);
    m_State = nullptr;
}

// --- encoding ---

void AppendToByteArray(void* user, const uint8_t* bytes, size_t count)
{
    dynamic_array<uint8_t>& output = *static_cast<dynamic_array<uint8_t>*>(user);
    const size_t start = output.size();
    // The codecs deliver many small pieces, so capacity grows by at least half to avoid
    // reallocating on each one. With capacity 4096 and 4000 bytes held, adding 200 needs 4200 but
    // reserves 6144.
    if (output.capacity() < start + count)
        output.reserve(std::max(start + count, output.capacity() + output.capacity() / 2));
    output.resize_uninitialized(start + count);
    std::memcpy(output.data() + start, bytes, count);
}

namespace
{
struct PNGSink
{
    ImageWriteFunction write;
    void* user;
};

void PNGWriteData(png_structp png, png_bytep bytes, png_size_t count)
{
    PNGSink* sink = static_cast<PNGSink*>(png_get_io_ptr(png));
    sink->write(sink->user, bytes, count);
}

// Nothing is buffered on this side. The function still has to exist, because libpng replaces a
// null one with its stdio flush, which would take the sink pointer for a FILE.
void PNGFlush(png_structp) {}

struct JPEGDestination
{
    jpeg_destination_mgr pub;
    JOCTET* buffer;
    size_t size;
    ImageWriteFunction write;
    void* user;
};

void JPEGInitDestination(j_compress_ptr info)
{
    JPEGDestination* destination = reinterpret_cast<JPEGDestination*>(info->dest);
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = destination->size;
}

// Called when the buffer is full. By libjpeg's contract the whole buffer is written, whatever
// free_in_buffer says at that moment, and then both fields are reset.
boolean JPEGEmptyOutput(j_compress_ptr info)
{
    JPEGDestination* destination = reinterpret_cast<JPEGDestination*>(info->dest);
    destination->write(destination->user, destination->buffer, destination->size);
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = destination->size;
    return TRUE;
}

// The last, partly filled buffer is written by EncodeJPEGRows after jpeg_finish_compress.
void JPEGTermDestination(j_compress_ptr) {}

// The encoder's state, allocated apart so that nothing in the recovering frame has a destructor.
struct JPEGEncoderState
{
    jpeg_compress_struct info;
    JPEGErrorManager error;
    JPEGDestination destination;
};
}  // namespace

// Expects tightly defined input: 8-bit RGB for RGB24, and RGBA byte order for any other format
// value, with row 0 at the bottom. A false result can come after part of the file has reached the
// sink.
bool EncodePNGRows(const uint8_t* pixels, int width, int height, int rowBytes, TextureFormat format,
                   ImageWriteFunction sink, void* user)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    PNGSink target = {sink, user};
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &target, PNGWriteData, PNGFlush);
    // The lowest real compression level: quick to encode, at the price of larger files.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 format == kTexFormatRGB24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG stores the top row first, so the rows are sent from the last in memory to the first.
    for (int i = 0; i < height; ++i)
        png_write_row(png, const_cast<png_bytep>(pixels + static_cast<ptrdiff_t>(height - 1 - i) * rowBytes));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Takes three bytes per pixel in RGB order, bottom row first. As with PNG, the sink may already
// have received data when false is returned.
bool EncodeJPEGRows(const uint8_t* pixels, int width, int height, int rowBytes, int quality, ImageWriteFunction sink,
                    void* user)
{
    JPEGEncoderState* state = static_cast<JPEGEncoderState*>(QORVA_MALLOC(kMemTempAlloc, sizeof(JPEGEncoderState)));
    JOCTET* buffer = static_cast<JOCTET*>(QORVA_MALLOC(kMemMallocFree, kJPEGOutputBufferSize));
    if (state == nullptr || buffer == nullptr)
    {
        QORVA_FREE(kMemTempAlloc, state);
        QORVA_FREE(kMemMallocFree, buffer);
        return false;
    }
    // Zeroed so that jpeg_destroy_compress in the recovery branch works even when creation fails.
    std::memset(static_cast<void*>(state), 0, sizeof(JPEGEncoderState));
    state->info.err = jpeg_std_error(&state->error.pub);
    // A fatal library error returns false instead of ending the process.
    state->error.pub.error_exit = JPEGErrorExit;
    state->error.pub.output_message = JPEGOutputMessage;
    if (setjmp(state->error.recovery))
    {
        jpeg_destroy_compress(&state->info);
        QORVA_FREE(kMemTempAlloc, state);
        QORVA_FREE(kMemMallocFree, buffer);
        return false;
    }
    jpeg_create_compress(&state->info);
    state->destination.buffer = buffer;
    state->destination.size = kJPEGOutputBufferSize;
    state->destination.write = sink;
    state->destination.user = user;
    state->destination.pub.init_destination = JPEGInitDestination;
    state->destination.pub.empty_output_buffer = JPEGEmptyOutput;
    state->destination.pub.term_destination = JPEGTermDestination;
    state->info.dest = &state->destination.pub;
    state->info.image_width = static_cast<JDIMENSION>(width);
    state->info.image_height = static_cast<JDIMENSION>(height);
    // The component count and colour space must be set before jpeg_set_defaults, which derives its
    // settings from them.
    state->info.input_components = 3;
    state->info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&state->info);
    // The library clamps the quality to 1 to 100. FALSE lets low qualities use quantisation values
    // above 255 rather than capping them for baseline files.
    jpeg_set_quality(&state->info, quality, FALSE);
    jpeg_start_compress(&state->info, TRUE);
    while (state->info.next_scanline < state->info.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<ptrdiff_t>(height - 1 - static_cast<int>(
                                                                                         state->info.next_scanline)) *
                                                         rowBytes);
        jpeg_write_scanlines(&state->info, &row, 1);
    }
    jpeg_finish_compress(&state->info);
    // Whatever was not sent by JPEGEmptyOutput. For a 70000-byte file, 65535 bytes went out there
    // and 4465 remain here.
    const size_t pending = state->destination.size - state->destination.pub.free_in_buffer;
    if (pending > 0)
        sink(user, buffer, pending);
    jpeg_destroy_compress(&state->info);
    QORVA_FREE(kMemTempAlloc, state);
    QORVA_FREE(kMemMallocFree, buffer);
    return true;
}

// Appends to the output and keeps what it already holds. The image is converted only if it is not
// already RGBA32 or RGB24, whichever matches its having alpha.
bool EncodeImageToPNG(const ImageReference& image, dynamic_array<uint8_t>& output)
{
    if (!image.IsValidImage())
        return false;
    const TextureFormat target = HasAlphaTextureFormat(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24;
    Image converted;
    const ImageReference* source = &image;
    if (image.GetFormat() != target)
    {
        converted.SetSizeAndFormat(image.GetWidth(), image.GetHeight(), target);
        if (!converted.IsValidImage())
            return false;
        BlitImage(converted, image, ImageReference::kBlitCopy);
        source = &converted;
    }
    output.reserve(4096);
    const size_t before = output.size();
    if (!EncodePNGRows(source->GetImageData(), source->GetWidth(), source->GetHeight(), source->GetRowBytes(), target,
                       AppendToByteArray, &output))
        return false;
    // Compared with the earlier size, because the array need not have been empty at the start.
    return output.size() > before;
}

// Appends like EncodeImageToPNG, but always goes through RGB24, so any alpha is lost.
bool EncodeImageToJPG(const ImageReference& image, dynamic_array<uint8_t>& output, int quality)
{
    if (!image.IsValidImage())
        return false;
    Image converted;
    const ImageReference* source = &image;
    if (image.GetFormat() != kTexFormatRGB24)
    {
        converted.SetSizeAndFormat(image.GetWidth(), image.GetHeight(), kTexFormatRGB24);
        if (!converted.IsValidImage())
            return false;
        BlitImage(converted, image, ImageReference::kBlitCopy);
        source = &converted;
    }
    const size_t before = output.size();
    if (!EncodeJPEGRows(source->GetImageData(), source->GetWidth(), source->GetHeight(), source->GetRowBytes(), quality,
                        AppendToByteArray, &output))
        return false;
    return output.size() > before;
}

bool WriteImageToPNGFile(const ImageReference& image, const char* path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!EncodeImageToPNG(image, bytes) || bytes.empty())
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}

// --- loading into textures ---

namespace
{
// Rows as stored (row 0 at the bottom); a set bit is a red pixel, column 0 being the lowest bit.
const uint8_t kQuestionMarkRows[8] = {0x18, 0x18, 0x00, 0x18, 0x30, 0x66, 0x66, 0x3C};

struct QuestionMark
{
    uint8_t pixels[8 * 8 * 3];
    QuestionMark()
    {
        // Expands the bit rows to RGB. Row 0 is 0x18, bits 3 and 4, so columns 3 and 4 become red
        // (255, 0, 0) and the rest white; column 3 starts at byte 9.
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column)
            {
                uint8_t* pixel = pixels + (row * 8 + column) * 3;
                const bool red = (kQuestionMarkRows[row] >> column) & 1;
                pixel[0] = 255;
                pixel[1] = red ? 0 : 255;
                pixel[2] = red ? 0 : 255;
            }
    }
};

bool IsLoadedDXTFormat(TextureFormat format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
}

// The RGBA32 bytes of the compression path's temporary image, with the checks of 32-bit sizes.
bool RGBA32BufferSize(int width, int height, bool mipmapped, size_t& size)
{
    if (width <= 0 || height <= 0 || width > INT32_MAX - 3 || height > INT32_MAX - 3)
        return false;
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // Limits the image to 134217727 pixels: 8192 x 8192 passes, while 16384 x 8192 is one pixel
    // too many.
    if (pixels > UINT32_MAX || pixels * 16 > static_cast<uint64_t>(INT32_MAX))
        return false;
    uint64_t total = 0;
    int w = width, h = height;
    for (;;)
    {
        total += static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4;
        if (total > UINT32_MAX)
            return false;
        if (!mipmapped || (w == 1 && h == 1))
            break;
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    size = static_cast<size_t>(total);
    return true;
}

// Sets the texture up for a decoded image and gives the image to decode into.
bool PrepareImageDecodeTarget(Texture2D& texture, TextureFormat format, int width, int height, bool compress,
                              ImageReference& target, dynamic_array<uint8_t>& buffer)
{
    const bool mipmapped = (texture.GetInitFlags() & Texture2D::kMipmapMask) != 0 || texture.HasMipMap();
    const SharedTextureData* data = texture.GetSharedData();
    // A texture that already has this size and format keeps its storage; otherwise it is set up
    // again, with mipmaps if it had or asked for them.
    const bool sameShape = data != nullptr && data->HasData() && data->GetWidth() == width &&
                           data->GetHeight() == height && data->GetFormat() == format;
    if (!sameShape &&
        !texture.InitTexture(width, height, format, Texture2D::kDontFillData | (mipmapped ? Texture2D::kMipmapMask : 0),
                             1, -1, 0))
        return false;
    if (!compress)
        return texture.GetWriteImageReference(&target, 0, 0);
    size_t size = 0;
    if (!RGBA32BufferSize(width, height, mipmapped, size))
        return false;
    // Sized for the whole mip chain when there is one, though the decoder fills only level 0.
    buffer.resize_uninitialized(size);
    target = ImageReference(width, height, width * 4, kTexFormatRGBA32, buffer.data());
    return target.IsValidImage();
}

bool DecodeWith(ImageDecoder& decoder, Texture2D& texture, const uint8_t* bytes, size_t size, TextureFormat format,
                bool compress, dynamic_array<uint8_t>& buffer)
{
    // Lives in this frame and the decoder keeps a pointer to it, so the decoder cannot be read
    // from after this function returns.
    ImageDecoder::MemorySource source = {bytes, size};
    if (!decoder.Open(&source, &ImageDecoder::ReadMemory))
        return false;
    ImageReference target;
    if (!PrepareImageDecodeTarget(texture, format, decoder.GetWidth(), decoder.GetHeight(), compress, target, buffer))
        return false;
    // Flipped because both file formats start at the top row while texture rows start at the
    // bottom. Decode returns nothing, so the outcome is read from HasFailed.
    decoder.Decode(target.GetImageData(), target.GetRowBytes(), true, compress ? kTexFormatRGBA32 : format);
    return !decoder.HasFailed();
}
}  // namespace

const uint8_t* GetQuestionMarkPicture()
{
    // Built on the first call and kept until the program ends, so the returned pointer stays
    // valid.
    static const QuestionMark picture;
    return picture.pixels;
}

// Returns false only when even the 8 x 8 fallback cannot be set up. Null or empty input, an
// unknown first byte and a failed decode all lead to the question mark and true.
bool DecodeMemoryImageIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t size, int compression,
                                  bool markNonReadable)
{
    // Without DXT support on the device, a request for compression is silently turned into an
    // uncompressed load.
    if (!GetGraphicsCapabilities().hasDXTSupport)
        compression = kLoadImageUncompressed;
    // Must come before the decode, which may write straight into the storage the texture already
    // has.
    texture.UnshareTextureData();
    const bool compress = compression != kLoadImageUncompressed;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);

    bool loaded = false;
    if (bytes != nullptr && size != 0)
    {
        // 0xFF opens a JPEG file and 0x89 a PNG. This byte only picks the codec, which then judges
        // the rest itself.
        if (bytes[0] == 0xFF)
        {
            JPEGDecoder decoder;
            loaded = DecodeWith(decoder, texture, bytes, size, compress ? kTexFormatDXT5 : kTexFormatRGB24, compress,
                                buffer);
        }
        else if (bytes[0] == 0x89)
        {
            PNGDecoder decoder;
            loaded = DecodeWith(decoder, texture, bytes, size, compress ? kTexFormatDXT5 : kTexFormatARGB32, compress,
                                buffer);
        }
    }
    if (!loaded)
    {
        WarningStringObject(Format("Texture2D '%s': the %u bytes given are not a PNG or JPEG image that can be "
                                   "decoded; the texture shows a question mark",
                                   texture.GetName(), static_cast<unsigned>(size)),
                            &texture);
        // The failed attempt may have left the texture at another size or format, so it is set up
        // afresh.
        if (!texture.InitTexture(8, 8, kTexFormatRGB24, 0, 1, -1, 0))
            return false;
        ImageReference target;
        if (texture.GetWriteImageReference(&target, 0, 0))
            for (int row = 0; row < 8; ++row)
                std::memcpy(target.GetRowPtr(row), GetQuestionMarkPicture() + row * 24, 24);
    }
    else if (IsLoadedDXTFormat(texture.GetTextureFormat()) && compress)
    {
        // Fetched after the decode, since setting up the texture may have changed its data.
        SharedTextureData& data = *texture.GetSharedData();
        const TextureFormat format = data.GetFormat();
        const int width = data.GetWidth();
        const int height = data.GetHeight();
        const bool dxt5 = format == kTexFormatDXT5;
        const bool highQuality = compression == kLoadImageDXTCompressDithered;
        CompressImageToDXT(width, height, buffer.data(), data.GetData(), dxt5, highQuality);
        if (texture.HasMipMap())
        {
            // The smaller levels are made from the RGBA32 pixels, not from compressed blocks, and
            // each is then compressed by itself.
            GenerateMipMaps(buffer.data(), width, height, 1, kTexFormatRGBA32);
            for (int level = 1; level < texture.CountDataMipmaps() && level < data.GetMipCount(); ++level)
                CompressImageToDXT(std::max(width >> level, 1), std::max(height >> level, 1),
                                   buffer.data() + CalculateImageMipMapSize(width, height, kTexFormatRGBA32, level),
                                   data.GetData() + CalculateImageMipMapSize(width, height, format, level), dxt5,
                                   highQuality);
        }
    }
    // Applies to the question mark as well, since a failed decode reaches this point too.
    if (markNonReadable)
    {
        texture.SetIsReadable(false);
        texture.SetIsUnreloadable(true);
    }
    return true;
}

bool LoadMemoryImageIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t size, int compression,
                                bool markNonReadable)
{
    if (!DecodeMemoryImageIntoTexture(texture, bytes, size, compression, markNonReadable))
        return false;
    // A compressed texture already has its smaller levels from the decode, so its upload leaves
    // them alone. An uncompressed one has only level 0 filled.
    if (IsLoadedDXTFormat(texture.GetTextureFormat()))
        texture.UpdateImageDataDontTouchMipmap();
    else
        texture.UpdateImageData();
    return true;
}

// Runs the part of the load that needs neither an instance id nor an upload. Bytes that do not
// decode still give a texture with the question mark; null means the fallback could not be set up
// either.
Texture2D* CreateTextureFromMemoryImage(const uint8_t* bytes, size_t size, bool markNonReadable)
{
    void* memory = QORVA_MALLOC_ALIGNED(kMemBaseObject, sizeof(Texture2D), 16);
    Texture2D* texture = new (memory) Texture2D(kMemBaseObject, kCreateObjectFromNonMainThread);
    Object::CalculateCachedClassID(texture);
    texture->Reset();
    // A fresh texture's default format after Reset decides here whether the image is compressed.
    const int compression =
        IsLoadedDXTFormat(texture->GetTextureFormat()) ? kLoadImageDXTCompressDithered : kLoadImageUncompressed;
    if (!DecodeMemoryImageIntoTexture(*texture, bytes, size, compression, markNonReadable))
    {
        // Placement new was used on this memory, so the destructor is called by hand and the block
        // freed with the label it was allocated under.
        texture->~Texture2D();
        QORVA_FREE(kMemBaseObject, memory);
        return nullptr;
    }
    return texture;
}

// Completes a texture from CreateTextureFromMemoryImage and should run once for it: id first, then
// the upload, then the awake.
void IntegrateTextureFromMemoryImage(Texture2D& texture)
{
    Object::AllocateAndAssignInstanceID(&texture);
    if (IsLoadedDXTFormat(texture.GetTextureFormat()))
        texture.UpdateImageDataDontTouchMipmap();
    else
        texture.UpdateImageData();
    texture.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

namespace
{
void IntegrateTextureFromMemoryImageJob(void* userData) { IntegrateTextureFromMemoryImage(*static_cast<Texture2D*>(userData)); }
}  // namespace

// The decode is finished on return, so the bytes may be released then. The texture must stay alive
// until the job has run, because the job holds a bare pointer to it. If the texture is null, the
// group is not touched.
void ScheduleTextureFromMemoryImage(JobFence& group, const uint8_t* bytes, size_t size, bool markNonReadable, Texture2D*& texture)
{
    texture = CreateTextureFromMemoryImage(bytes, size, markNonReadable);
    if (texture == nullptr)
        return;
    // The instance id, the upload and the awake touch the id map and the device: the main thread's.
    group = ScheduleMainThreadJob(IntegrateTextureFromMemoryImageJob, texture, JobGroupID());
}
