#include "splash/surface.h"

#include <jpeglib.h>
#include <jerror.h>  // after jpeglib.h, which it needs
#include <spng.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace brjny {
namespace {

// Every refusal for memory reads the same, whichever allocation crossed the limit.
constexpr char kTooLarge[] = "picture needs more than 512 MiB to decode";
static_assert(kDecodeMemoryLimit == 536870912, "the text above names the limit");

// A legitimate progressive JPEG has a few dozen scans; thousands of tiny scans only burn time.
constexpr int kMaxJpegScans = 500;

constexpr std::uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};
constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> signature) {
  return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

// What one decode may still take: the output buffer and the decoder's own allocations share it.
class DecodeBudget {
 public:
  bool take(std::uint64_t bytes) {
    if (bytes > kDecodeMemoryLimit - used_) return false;
    used_ += bytes;
    return true;
  }
  void give_back(std::uint64_t bytes) { used_ -= std::min(bytes, used_); }

 private:
  std::uint64_t used_ = 0;
};

RuntimeError image_error(const char* text) { return RuntimeError::image(text); }

// JPEG. libjpeg reports errors by calling back, and the callback must not return: it longjmps to the
// setjmp in the helper that made the library call. The helpers and callbacks below are plain
// C-style code with trivially destructible locals only, so the jump skips no destructor.

struct JpegDecoder {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  DecodeBudget* budget;
  jpeg_memory_mgr library_memory;  // the memory manager's own methods, behind the counting ones
  bool cmyk;                       // decoded as CMYK, converted to RGBA afterwards
  bool adobe_inverted;             // Adobe writes CMYK inverted (0 = full ink)
};

JpegDecoder& decoder_of(j_common_ptr cinfo) { return *static_cast<JpegDecoder*>(cinfo->client_data); }

[[noreturn]] void jpeg_fail(j_common_ptr cinfo, const char* text) {
  JpegDecoder& d = decoder_of(cinfo);
  std::snprintf(d.message, sizeof d.message, "%s", text);
  std::longjmp(d.jump, 1);
}

[[noreturn]] void on_jpeg_error(j_common_ptr cinfo) {
  JpegDecoder& d = decoder_of(cinfo);
  (*cinfo->err->format_message)(cinfo, d.message);
  std::longjmp(d.jump, 1);
}

// Warnings about a header field alone, after which the library reads the picture as usual: a JFIF
// revision other than 1.x (only checked, never used) and an Adobe transform code it does not know
// (the colours are then read as its default, YCbCr, or YCCK with four components).
constexpr int kHeaderOnlyWarnings[] = {JWRN_JFIF_MAJOR, JWRN_ADOBE_XFORM};

// Every other warning (level -1), known or not, means damaged or cut-short data: refuse the
// picture. Trace messages are ignored.
void on_jpeg_message(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  if (std::ranges::find(kHeaderOnlyWarnings, cinfo->err->msg_code) == std::ranges::end(kHeaderOnlyWarnings))
    on_jpeg_error(cinfo);
}

void on_jpeg_output(j_common_ptr) {}  // nothing is ever printed

void on_jpeg_progress(j_common_ptr cinfo) {
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
    jpeg_fail(cinfo, "more than 500 scans");
}

// The memory manager's methods, wrapped to charge every request to the budget first. Virtual
// arrays (the whole-picture coefficient buffers of progressive and multi-scan pictures) are
// charged in full when requested, before the library allocates them.
void charge(j_common_ptr cinfo, std::uint64_t bytes) {
  if (!decoder_of(cinfo).budget->take(bytes)) jpeg_fail(cinfo, kTooLarge);
}

std::uint64_t rows_cost(JDIMENSION rows, std::uint64_t row_bytes, std::uint64_t pointer_bytes) {
  return std::uint64_t{rows} * (row_bytes + pointer_bytes);
}

void* count_small(j_common_ptr cinfo, int pool, std::size_t bytes) {
  charge(cinfo, bytes);
  return decoder_of(cinfo).library_memory.alloc_small(cinfo, pool, bytes);
}

void* count_large(j_common_ptr cinfo, int pool, std::size_t bytes) {
  charge(cinfo, bytes);
  return decoder_of(cinfo).library_memory.alloc_large(cinfo, pool, bytes);
}

JSAMPARRAY count_sarray(j_common_ptr cinfo, int pool, JDIMENSION samples, JDIMENSION rows) {
  charge(cinfo, rows_cost(rows, std::uint64_t{samples} * sizeof(JSAMPLE), sizeof(JSAMPROW)));
  return decoder_of(cinfo).library_memory.alloc_sarray(cinfo, pool, samples, rows);
}

JBLOCKARRAY count_barray(j_common_ptr cinfo, int pool, JDIMENSION blocks, JDIMENSION rows) {
  charge(cinfo, rows_cost(rows, std::uint64_t{blocks} * sizeof(JBLOCK), sizeof(JBLOCKROW)));
  return decoder_of(cinfo).library_memory.alloc_barray(cinfo, pool, blocks, rows);
}

jvirt_sarray_ptr count_virt_sarray(j_common_ptr cinfo, int pool, boolean pre_zero, JDIMENSION samples,
                                   JDIMENSION rows, JDIMENSION max_access) {
  charge(cinfo, rows_cost(rows, std::uint64_t{samples} * sizeof(JSAMPLE), sizeof(JSAMPROW)));
  return decoder_of(cinfo).library_memory.request_virt_sarray(cinfo, pool, pre_zero, samples, rows,
                                                              max_access);
}

jvirt_barray_ptr count_virt_barray(j_common_ptr cinfo, int pool, boolean pre_zero, JDIMENSION blocks,
                                   JDIMENSION rows, JDIMENSION max_access) {
  charge(cinfo, rows_cost(rows, std::uint64_t{blocks} * sizeof(JBLOCK), sizeof(JBLOCKROW)));
  return decoder_of(cinfo).library_memory.request_virt_barray(cinfo, pool, pre_zero, blocks, rows,
                                                              max_access);
}

// Reads the headers up to the first scan and fixes the output layout. false: d.message says why.
bool jpeg_open(JpegDecoder& d, const std::uint8_t* data, unsigned long size) {
  d.cinfo.err = jpeg_std_error(&d.errors);
  d.errors.error_exit = on_jpeg_error;
  d.errors.emit_message = on_jpeg_message;
  d.errors.output_message = on_jpeg_output;
  d.cinfo.client_data = &d;
  if (setjmp(d.jump)) return false;

  jpeg_create_decompress(&d.cinfo);
  d.library_memory = *d.cinfo.mem;
  d.cinfo.mem->alloc_small = count_small;
  d.cinfo.mem->alloc_large = count_large;
  d.cinfo.mem->alloc_sarray = count_sarray;
  d.cinfo.mem->alloc_barray = count_barray;
  d.cinfo.mem->request_virt_sarray = count_virt_sarray;
  d.cinfo.mem->request_virt_barray = count_virt_barray;
  d.progress.progress_monitor = on_jpeg_progress;
  d.cinfo.progress = &d.progress;

  jpeg_mem_src(&d.cinfo, data, size);
  jpeg_read_header(&d.cinfo, TRUE);
  d.cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
  d.adobe_inverted = d.cinfo.saw_Adobe_marker;
  // Grey, YCbCr and RGB come out as RGBA with A = 255; other layouts the library refuses.
  d.cinfo.out_color_space = d.cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_calc_output_dimensions(&d.cinfo);
  return true;
}

// Sets up decompression; progressive pictures are read whole here, into the coefficient buffer.
bool jpeg_start(JpegDecoder& d) {
  if (setjmp(d.jump)) return false;
  jpeg_start_decompress(&d.cinfo);
  return true;
}

bool jpeg_read_rows(JpegDecoder& d, std::uint8_t* pixels) {
  if (setjmp(d.jump)) return false;
  const std::size_t stride = std::size_t{d.cinfo.output_width} * 4;
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    JSAMPROW rows[4];
    const JDIMENSION wanted = std::min<JDIMENSION>(4, d.cinfo.output_height - d.cinfo.output_scanline);
    for (JDIMENSION i = 0; i < wanted; ++i) rows[i] = pixels + (d.cinfo.output_scanline + i) * stride;
    // The memory source never suspends, so no rows means the decoder is stuck.
    if (jpeg_read_scanlines(&d.cinfo, rows, wanted) == 0) jpeg_fail(reinterpret_cast<j_common_ptr>(&d.cinfo), "no rows decoded");
  }
  jpeg_finish_decompress(&d.cinfo);  // reads on to the end marker: a damaged tail is refused too
  return true;
}

struct JpegCloser {
  jpeg_decompress_struct& cinfo;
  ~JpegCloser() { jpeg_destroy_decompress(&cinfo); }  // also right for a never-created decompressor
};

std::uint8_t times_over_255(unsigned a, unsigned b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

// In place: the CMYK pixel and the RGBA pixel are both 4 bytes.
void cmyk_to_rgba(std::vector<std::uint8_t>& pixels, bool inverted) {
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    unsigned c = pixels[i], m = pixels[i + 1], y = pixels[i + 2], k = pixels[i + 3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    pixels[i] = times_over_255(c, k);
    pixels[i + 1] = times_over_255(m, k);
    pixels[i + 2] = times_over_255(y, k);
    pixels[i + 3] = 255;
  }
}

std::expected<Surface, RuntimeError> decode_jpeg(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > std::numeric_limits<unsigned long>::max()) return std::unexpected(image_error(kTooLarge));
  DecodeBudget budget;
  JpegDecoder d{};
  d.budget = &budget;
  JpegCloser closer{d.cinfo};
  if (!jpeg_open(d, bytes.data(), static_cast<unsigned long>(bytes.size())))
    return std::unexpected(image_error(d.message));

  const std::uint32_t width = d.cinfo.output_width, height = d.cinfo.output_height;
  const std::uint64_t size = std::uint64_t{width} * height * 4;
  if (!budget.take(size)) return std::unexpected(image_error(kTooLarge));
  // libjpeg checks its whole-picture buffers against this itself too, besides the counting above.
  d.cinfo.mem->max_memory_to_use = static_cast<long>(kDecodeMemoryLimit - size);
  if (!jpeg_start(d)) return std::unexpected(image_error(d.message));

  std::vector<std::uint8_t> pixels(size);
  if (!jpeg_read_rows(d, pixels.data())) return std::unexpected(image_error(d.message));
  if (d.cmyk) cmyk_to_rgba(pixels, d.adobe_inverted);
  return make_surface(std::move(pixels), width, height);
}

// PNG. libspng's allocator hook carries no user pointer, so the budget of the decode running on this
// thread is found through a thread-local. Each block keeps its size in front of it.

thread_local DecodeBudget* png_budget = nullptr;

constexpr std::size_t kBlockHeader = alignof(std::max_align_t);  // keeps the caller's part aligned

std::byte* block_of(void* p) { return static_cast<std::byte*>(p) - kBlockHeader; }

std::size_t block_size(void* p) {
  std::size_t size;
  std::memcpy(&size, block_of(p), sizeof size);
  return size;
}

void* png_malloc(std::size_t size) {
  if (png_budget == nullptr || size > kDecodeMemoryLimit || !png_budget->take(size + kBlockHeader)) return nullptr;
  void* block = std::malloc(size + kBlockHeader);
  if (block == nullptr) {
    png_budget->give_back(size + kBlockHeader);
    return nullptr;
  }
  std::memcpy(block, &size, sizeof size);
  return static_cast<std::byte*>(block) + kBlockHeader;
}

void png_free(void* p) {
  if (p == nullptr) return;
  if (png_budget != nullptr) png_budget->give_back(block_size(p) + kBlockHeader);
  std::free(block_of(p));
}

void* png_realloc(void* p, std::size_t size) {
  if (p == nullptr) return png_malloc(size);
  const std::size_t old_size = block_size(p);
  if (png_budget == nullptr || size > kDecodeMemoryLimit) return nullptr;
  if (size > old_size && !png_budget->take(size - old_size)) return nullptr;
  void* block = std::realloc(block_of(p), size + kBlockHeader);
  if (block == nullptr) {
    if (size > old_size) png_budget->give_back(size - old_size);
    return nullptr;
  }
  if (size < old_size) png_budget->give_back(old_size - size);
  std::memcpy(block, &size, sizeof size);
  return static_cast<std::byte*>(block) + kBlockHeader;
}

void* png_calloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > kDecodeMemoryLimit / size) return nullptr;
  void* p = png_malloc(count * size);
  if (p != nullptr) std::memset(p, 0, count * size);
  return p;
}

class PngBudgetScope {
 public:
  explicit PngBudgetScope(DecodeBudget& budget) : previous_(std::exchange(png_budget, &budget)) {}
  ~PngBudgetScope() { png_budget = previous_; }
  PngBudgetScope(const PngBudgetScope&) = delete;
  PngBudgetScope& operator=(const PngBudgetScope&) = delete;

 private:
  DecodeBudget* previous_;
};

struct PngContextDeleter {
  void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};
using PngContext = std::unique_ptr<spng_ctx, PngContextDeleter>;

// The budget's refusals reach us as libspng's out-of-memory.
RuntimeError png_error(int rc) { return image_error(rc == SPNG_EMEM ? kTooLarge : spng_strerror(rc)); }

std::expected<Surface, RuntimeError> decode_png(std::span<const std::uint8_t> bytes) {
  DecodeBudget budget;
  PngBudgetScope scope(budget);  // declared before the context, so it outlives the context's frees
  spng_alloc alloc{png_malloc, png_realloc, png_calloc, png_free};
  PngContext ctx(spng_ctx_new2(&alloc, 0));
  if (!ctx) return std::unexpected(image_error(kTooLarge));

  int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
  std::size_t size = 0;
  if (rc == 0) rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
  spng_ihdr ihdr{};
  if (rc == 0) rc = spng_get_ihdr(ctx.get(), &ihdr);
  // Reads on to the image data, checking every chunk's CRC on the way (the header's own is only
  // checked when the next chunk is read), so a damaged header is refused before the output exists.
  if (rc == 0) rc = spng_decode_chunks(ctx.get());
  if (rc != 0) return std::unexpected(png_error(rc));

  if (!budget.take(size)) return std::unexpected(image_error(kTooLarge));
  std::vector<std::uint8_t> pixels(size);
  // Grey, palette, 16-bit and alpha layouts all come out as 8-bit RGBA; tRNS gives the alpha.
  rc = spng_decode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  if (rc != 0) return std::unexpected(png_error(rc));
  return make_surface(std::move(pixels), ihdr.width, ihdr.height);
}

}  // namespace

std::expected<Surface, RuntimeError> make_surface(std::vector<std::uint8_t> pixels, std::uint32_t width,
                                                  std::uint32_t height) {
  // Saturates instead of wrapping: a wrapped product could match a short buffer.
  std::uint64_t expected = std::uint64_t{width} * height;
  expected = expected > std::numeric_limits<std::uint64_t>::max() / 4 ? std::numeric_limits<std::uint64_t>::max()
                                                                      : expected * 4;
  if (pixels.size() != expected) return std::unexpected(RuntimeError::invalid_surface(expected, pixels.size()));
  return Surface{std::move(pixels), width, height};
}

std::expected<Surface, RuntimeError> decode_surface(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, kJpegSignature)) return decode_jpeg(bytes);
  if (starts_with(bytes, kPngSignature)) return decode_png(bytes);
  return std::unexpected(image_error("not a JPEG or PNG picture"));
}

std::optional<Surface> load_surface(const ResourceProvider& provider, std::string_view name) {
  const std::optional<std::vector<std::uint8_t>> bytes = provider.load(name);
  if (!bytes) return std::nullopt;
  std::expected<Surface, RuntimeError> surface = decode_surface(*bytes);
  if (!surface) return std::nullopt;  // an undecodable picture is only an empty slot
  return std::move(*surface);
}

std::array<std::optional<Surface>, 4> load_splash_surfaces(const ResourceProvider& provider) {
  std::array<std::optional<Surface>, 4> surfaces;
  for (std::size_t slot = 0; slot < surfaces.size(); ++slot)
    surfaces[slot] = load_surface(provider, kSplashAssetNames[slot]);
  return surfaces;
}

}  // namespace brjny
