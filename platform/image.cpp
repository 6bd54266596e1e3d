/*
 * Turns JPEG data into packed RGB pictures and back with libjpeg, in memory or through files. The
 * library reports a fatal error by calling a handler that must not return, so the handlers here
 * jump back into DecodeInto or EncodeInto, which destroy the codec object and return false. The
 * functions around these two check the input and own the C++ objects, so that the jump does not
 * skip a destructor. The file functions only add reading or saving around the memory ones.
 */
#include "platform/image.h"

#include "platform/files.h"
#include "platform/save_file.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <jpeglib.h>

namespace qv::platform {

namespace {

// A progressive stream redraws the whole picture for every scan; real files
// have around ten, so hundreds only serve to make the decoder spin.
constexpr int kMaxProgressiveScans = 256;
// What the library may allocate for one picture (coefficients of a
// progressive stream of the largest accepted size fit well inside).
constexpr long kMaxDecoderMemory = 256L << 20;

// The library reports errors through these; we leave the library by longjmp
// back into the function that started the work, which then cleans up.
struct ErrorHandler {
    // Must stay the first member: the codec's `err` points here, and LeaveOnError casts that
    // pointer back to the whole handler.
    jpeg_error_mgr library;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
};

[[noreturn]] void LeaveOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorHandler*>(info->err)->jump, 1);
}

// Warnings mean damaged data that the library would patch over: refuse instead.
void LeaveOnWarning(j_common_ptr info, int level) {
    // Level -1 is a warning about corrupt data; levels from 0 up are trace messages, which are
    // dropped.
    if (level < 0) LeaveOnError(info);
}

void LimitScans(j_common_ptr info) {
    // Only a decompressor has a scan number, so the kind is tested before the cast. The library
    // calls this again and again while it works, which is what lets it interrupt a long decode.
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxProgressiveScans) {
        LeaveOnError(info);
    }
}

void SetUpHandler(ErrorHandler& handler) {
    // Fills in all the default handlers, so the replacements must come after it.
    jpeg_std_error(&handler.library);
    handler.library.error_exit = LeaveOnError;
    handler.library.emit_message = LeaveOnWarning;
    handler.progress.progress_monitor = LimitScans;
}

// The parameters are 64 bits wide so that the product of two accepted sides is not cut off.
bool SizeAccepted(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

// Only C structures live in the frame that longjmp returns to; the picture goes to `out`.
bool DecodeInto(const void* bytes, size_t size, Image& out) {
    ErrorHandler handler;
    jpeg_decompress_struct info;
    info.err = &handler.library;
    SetUpHandler(handler);
    // Set before the codec is created, because that call can already report an error and jump
    // here.
    if (setjmp(handler.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // Creating the codec clears the structure except for a few fields such as `err`, so the
    // monitor and the memory limit are set only now.
    info.progress = &handler.progress;
    info.mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_mem_src(&info, static_cast<const unsigned char*>(bytes), static_cast<unsigned long>(size));
    // Size and colour space are checked from the header alone, before memory is taken for the
    // pixels. CMYK pictures, for one, are refused.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !SizeAccepted(info.image_width, info.image_height) ||
        (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr &&
         info.jpeg_color_space != JCS_RGB)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Reading the header chose a default output format; this replaces it and must come before the
    // start. Grayscale pictures come out as RGB too.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    out.width = static_cast<int32_t>(info.output_width);
    out.height = static_cast<int32_t>(info.output_height);
    const size_t rowBytes = static_cast<size_t>(out.width) * 3;
    // Rows follow each other without padding: 100 x 50 pixels take 300 bytes a row and 15000 in
    // all.
    out.pixels.resize(rowBytes * static_cast<size_t>(out.height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.pixels.data() + rowBytes * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    // Reads on to the end marker, so damage found there still refuses the picture.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// `buffer` and `size` are references because the library allocates the memory and stores the final
// address and length when it finishes. The caller frees it.
bool EncodeInto(const Image& image, int32_t quality, unsigned char*& buffer, unsigned long& size) {
    ErrorHandler handler;
    jpeg_compress_struct info;
    info.err = &handler.library;
    SetUpHandler(handler);
    if (setjmp(handler.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs the input colour space set above, and resets the other parameters, so the choices
    // below must follow it.
    jpeg_set_defaults(&info);
    info.dct_method = JDCT_ISLOW;
    // Huffman tables are fitted to this picture: an extra pass for a smaller file.
    info.optimize_coding = TRUE;
    // TRUE keeps the quantization values within the 8 bits that baseline JPEG allows.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t rowBytes = static_cast<size_t>(image.width) * 3;
    while (info.next_scanline < info.image_height) {
        // The row type is not const, but the compressor only reads from it.
        JSAMPROW row = const_cast<uint8_t*>(image.pixels.data()) + rowBytes * info.next_scanline;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

// EncodeInto trusts width and height when it walks the rows, so the pixel count must match
// exactly: 640 x 480 needs 921600 bytes.
bool ImageIsValid(const Image& image) {
    return SizeAccepted(image.width, image.height) &&
           image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3;
}

bool DecodeJpeg(const void* bytes, size_t size, Image& image) {
    if (!bytes || size == 0 || size > kMaxJpegFileBytes) return false;
    // Decoding may fail halfway through the rows, so it fills a temporary, and the caller's image
    // changes only on success.
    Image decoded;
    if (!DecodeInto(bytes, size, decoded)) return false;
    image = std::move(decoded);
    return true;
}

bool EncodeJpeg(const Image& image, int32_t quality, std::vector<uint8_t>& bytes) {
    if (!ImageIsValid(image) || quality < 1 || quality > 100) return false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool encoded = EncodeInto(image, quality, buffer, size);
    if (encoded) bytes.assign(buffer, buffer + size);
    // The library took this memory with malloc, hence free and not delete.
    std::free(buffer);
    return encoded;
}

bool LoadJpegFile(std::string_view path, Image& image) {
    // Asked first, so that an oversized file is not read into memory. DecodeJpeg checks again the
    // number of bytes really read.
    const std::optional<uint64_t> size = FileSize(path);
    if (!size || *size > kMaxJpegFileBytes) return false;
    std::vector<uint8_t> bytes;
    return ReadWholeFile(path, bytes) && DecodeJpeg(bytes.data(), bytes.size(), image);
}

bool SaveJpegFile(std::string_view path, const Image& image, int32_t quality) {
    std::vector<uint8_t> bytes;
    // Saving starts only after encoding succeeded, so a picture that cannot be encoded does not
    // touch the file.
    return EncodeJpeg(image, quality, bytes) && SaveWholeFile(path, bytes.data(), bytes.size());
}

} // namespace qv::platform
