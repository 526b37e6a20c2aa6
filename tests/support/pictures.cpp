/*
 * Encodes small test pictures into in-memory JPEG and PNG files through libjpeg and libspng, and
 * rewrites header fields of encoded files. make_picture fills an RGBA Surface from a paint
 * callback, and encode_jpeg and encode_png turn a Surface or a PngImage into bytes. The with_*
 * functions take the bytes by value and patch them. PNG edits go to fixed IHDR offsets and redo
 * that chunk's CRC, while JPEG edits walk the marker segments from SOI up to the first SOS to find
 * the frame header or an APP segment. Any step that cannot be done stops the process through
 * require.
 */
#include "support/pictures.h"

#include <jpeglib.h>
#include <spng.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace brjny::test {
namespace {

// A fixture that cannot be built is a fault in the test itself: stop loudly.
void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "picture fixture: %s\n", what);
  std::abort();
}

// Grey pictures with a chosen number of scans: the DC scan, then the 63 AC coefficients either in
// bands (fewer than 64 scans) or one by one, each with up to 10 successive-approximation refinements.
std::vector<jpeg_scan_info> grey_scan_script(std::uint32_t scans) {
  // The fewest scans is the DC scan plus one band of all 63 AC coefficients. The most is the DC
  // scan plus 63 single-coefficient scans, each followed by 10 refinements: 1 + 63 × 11 = 694.
  require(scans >= 2 && scans <= 1 + 63 * 11, "scan count out of range");
  std::vector<jpeg_scan_info> script;
  // Fields are component count, component index, Ss, Se, Ah, Al; Ss = Se = 0 with Al = 0 sends the
  // whole DC coefficient at once.
  script.push_back({1, {0}, 0, 0, 0, 0});
  if (scans < 64) {
    const int bands = static_cast<int>(scans) - 1;
    for (int b = 0; b < bands; ++b)
      script.push_back({1, {0}, 1 + 63 * b / bands, 63 * (b + 1) / bands, 0, 0});
    return script;
  }
  // The DC scan plus the 63 first passes make 64 scans, so the rest are refinements handed out 10
  // at a time from coefficient 1 upward.
  std::uint32_t extra = scans - 64;
  for (int k = 1; k <= 63; ++k) {
    const int al = static_cast<int>(std::min<std::uint32_t>(extra, 10));
    extra -= static_cast<std::uint32_t>(al);
    script.push_back({1, {0}, k, k, 0, al});
    // For scans = 70, extra is 6: coefficient 1 is first sent with Al = 6, then refined (6,5),
    // (5,4) … (1,0); every later coefficient gets one full-precision scan, 1 + 63 + 6 = 70 in all.
    for (int a = al; a > 0; --a) script.push_back({1, {0}, k, k, a, a - 1});
  }
  return script;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // Bitwise reflected CRC-32, as PNG chunks use; 0u − (crc & 1) is all ones exactly when the low
    // bit is set, so the polynomial is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put_be32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

std::size_t segment_length(const std::vector<std::uint8_t>& jpeg, std::size_t i) {
  // The big-endian length counts its own two bytes but not the FF and marker bytes.
  return std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
}

// The first marker segment after SOI and before the scan data that is_it accepts, by its offset.
// A segment is FF, the marker, a 16-bit length that counts itself, then its data.
std::optional<std::size_t> find_jpeg_segment(const std::vector<std::uint8_t>& jpeg,
                                             const std::function<bool(std::size_t)>& is_it) {
  // Starts after SOI (FF D8); i + 4 ≤ size keeps the marker and length bytes readable.
  for (std::size_t i = 2; i + 4 <= jpeg.size();) {
    require(jpeg[i] == 0xFF, "marker expected");
    if (jpeg[i + 1] == 0xDA) break;  // SOS: entropy-coded data follows
    if (is_it(i)) return i;
    // Skips the two marker bytes plus the length, which already covers the length field and the
    // data.
    i += 2 + segment_length(jpeg, i);
  }
  return std::nullopt;
}

void erase_segment(std::vector<std::uint8_t>& jpeg, std::size_t i) {
  const auto begin = jpeg.begin() + static_cast<std::ptrdiff_t>(i);
  jpeg.erase(begin, begin + 2 + static_cast<std::ptrdiff_t>(segment_length(jpeg, i)));
}

// An APPn segment of this marker whose data begins with id and holds at least size bytes.
bool is_app_segment(const std::vector<std::uint8_t>& jpeg, std::size_t i, std::uint8_t marker, std::string_view id,
                    std::size_t size) {
  // The length check makes the segment declare at least size data bytes, and the bound check keeps
  // std::equal inside the vector; for JFIF, size 14 needs a length of at least 16.
  return jpeg[i + 1] == marker && segment_length(jpeg, i) >= 2 + size && i + 4 + size <= jpeg.size() &&
         std::equal(id.begin(), id.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(i + 4));
}

// JFIF APP0 data: "JFIF\0", revision (2), units, X and Y density (2 each), thumbnail size (2).
bool is_jfif(const std::vector<std::uint8_t>& jpeg, std::size_t i) {
  // The explicit length 5 keeps the NUL in id; built from the literal alone the view would stop at
  // it and hold 4 characters.
  return is_app_segment(jpeg, i, 0xE0, std::string_view("JFIF\0", 5), 14);
}

// Adobe APP14 data: "Adobe", version (2), flags0 (2), flags1 (2), transform code.
bool is_adobe(const std::vector<std::uint8_t>& jpeg, std::size_t i) {
  // 5 identifier bytes + 2 + 2 + 2 + 1 = 12 data bytes.
  return is_app_segment(jpeg, i, 0xEE, "Adobe", 12);
}

}  // namespace

Surface make_picture(std::uint32_t width, std::uint32_t height,
                     const std::function<Rgba(std::uint32_t x, std::uint32_t y)>& paint) {
  // Rows are packed with 4 bytes per pixel and no padding; widening to size_t before multiplying
  // keeps width × height × 4 from wrapping in 32 bits.
  Surface s{std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const Rgba p = paint(x, y);
      std::memcpy(&s.pixels[(std::size_t{y} * width + x) * 4], p.data(), 4);
    }
  return s;
}

std::vector<std::uint8_t> encode_jpeg(const Surface& picture, const JpegOptions& options) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  // The standard error handler ends the process on a fatal libjpeg error, so failures there never
  // return to this code.
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  // libjpeg allocates the output buffer itself; it is copied and then released with free below.
  jpeg_mem_dest(&c, &out, &out_size);

  c.image_width = picture.width;
  c.image_height = picture.height;
  const bool grey = options.color == JpegColor::Grey;
  const bool four = options.color == JpegColor::Cmyk || options.color == JpegColor::Ycck;
  c.input_components = grey ? 1 : four ? 4 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : four ? JCS_CMYK : JCS_RGB;
  // Must follow in_color_space, because the defaults pick the stored colour space from it; the
  // calls after it override those choices.
  jpeg_set_defaults(&c);
  // Input stays CMYK; libjpeg converts it to YCCK while writing.
  if (options.color == JpegColor::Ycck) jpeg_set_colorspace(&c, JCS_YCCK);
  if (options.color == JpegColor::Cmyk) c.write_Adobe_marker = options.adobe_marker ? TRUE : FALSE;
  jpeg_set_quality(&c, options.quality, TRUE);
  if (!options.subsample_chroma)
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;

  // Declared outside the branch because c.scan_info points into it until compression finishes.
  std::vector<jpeg_scan_info> script;
  if (options.scans != 0) {
    require(grey, "a scan count needs a grey picture");
    script = grey_scan_script(options.scans);
    c.scan_info = script.data();
    c.num_scans = static_cast<int>(script.size());
  } else if (options.progressive) {
    jpeg_simple_progression(&c);
  }

  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(std::size_t{picture.width} * static_cast<std::size_t>(c.input_components));
  while (c.next_scanline < c.image_height) {
    const std::uint8_t* src = &picture.pixels[std::size_t{c.next_scanline} * picture.width * 4];
    for (std::size_t x = 0; x < picture.width; ++x)
      for (int ch = 0; ch < c.input_components; ++ch)
        row[x * static_cast<std::size_t>(c.input_components) + static_cast<std::size_t>(ch)] =
            src[x * 4 + static_cast<std::size_t>(ch)];
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  // Flushes the last data and sets out and out_size; the bytes are copied before the compressor is
  // destroyed and the buffer freed.
  jpeg_finish_compress(&c);
  std::vector<std::uint8_t> bytes(out, out + out_size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

std::vector<std::uint8_t> encode_png(const Surface& picture) {
  // Colour type 6 with depth 8 matches a Surface's packed RGBA rows, so the pixels serve as PNG
  // rows unchanged.
  return encode_png(PngImage{picture.width, picture.height, 6, 8, picture.pixels, {}, {}, false});
}

std::vector<std::uint8_t> encode_png(const PngImage& image) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  require(ctx != nullptr, "no encoder");
  require(spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1) == 0, "encode to buffer");
  spng_ihdr ihdr{image.width, image.height, image.bit_depth, image.color_type, 0, 0,
                 static_cast<std::uint8_t>(image.interlaced ? 1 : 0)};
  require(spng_set_ihdr(ctx, &ihdr) == 0, "IHDR");

  // One tRNS chunk serves both the palette alphas and the grey key, and it is written only when
  // one of them needs it.
  spng_trns trns{};
  bool has_trns = false;
  if (!image.palette.empty()) {
    spng_plte plte{};
    plte.n_entries = static_cast<std::uint32_t>(image.palette.size());
    for (std::size_t i = 0; i < image.palette.size(); ++i) {
      // PLTE holds no alpha, so each entry's alpha goes to tRNS, which is kept only when some
      // alpha is below 255.
      plte.entries[i] = {image.palette[i][0], image.palette[i][1], image.palette[i][2], 255};
      trns.type3_alpha[i] = image.palette[i][3];
      if (image.palette[i][3] != 255) has_trns = true;
    }
    trns.n_type3_entries = plte.n_entries;
    require(spng_set_plte(ctx, &plte) == 0, "PLTE");
  }
  if (image.grey_key) {
    trns.gray = *image.grey_key;
    has_trns = true;
  }
  if (has_trns) require(spng_set_trns(ctx, &trns) == 0, "tRNS");

  // SPNG_FMT_RAW takes the rows in PNG's own sample layout, and SPNG_ENCODE_FINALIZE ends the
  // stream so the buffer is complete.
  const int rc = spng_encode_image(ctx, image.rows.data(), image.rows.size(), SPNG_FMT_RAW, SPNG_ENCODE_FINALIZE);
  require(rc == 0, spng_strerror(rc));
  std::size_t size = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(ctx, &size, &error);
  require(buffer != nullptr && error == 0, "PNG buffer");
  const auto* begin = static_cast<const std::uint8_t*>(buffer);
  std::vector<std::uint8_t> bytes(begin, begin + size);
  // The buffer libspng hands back belongs to the caller and is freed here.
  std::free(buffer);
  spng_ctx_free(ctx);
  return bytes;
}

std::vector<std::uint8_t> with_claimed_size(std::vector<std::uint8_t> picture, std::uint32_t width,
                                            std::uint32_t height) {
  // 33 bytes reach the end of IHDR: signature 8, length 4, type 4, data 13, CRC 4; anything else
  // is treated as a JPEG.
  if (picture.size() >= 33 && picture[0] == 0x89) {
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, ..., CRC over type and data.
    put_be32(&picture[16], width);
    put_be32(&picture[20], height);
    // The CRC covers the type and the 13 data bytes, starting at offset 12, and sits right after
    // them at 29.
    put_be32(&picture[29], crc32(&picture[12], 17));
    return picture;
  }
  require(width <= 0xFFFF && height <= 0xFFFF, "a JPEG frame holds 16-bit sizes");
  // The frame header: FF Cn, length, precision, Y, X.
  const std::optional<std::size_t> frame = find_jpeg_segment(picture, [&](std::size_t i) {
    const std::uint8_t marker = picture[i + 1];
    // SOFn markers are C0 to CF except C4, C8 and CC; i + 9 ≤ size keeps precision, height and
    // width, which end at i + 8, inside the file.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC &&
           i + 9 <= picture.size();
  });
  require(frame.has_value(), "no frame header");
  // Height comes before width in the frame header, each big-endian.
  picture[*frame + 5] = static_cast<std::uint8_t>(height >> 8);
  picture[*frame + 6] = static_cast<std::uint8_t>(height);
  picture[*frame + 7] = static_cast<std::uint8_t>(width >> 8);
  picture[*frame + 8] = static_cast<std::uint8_t>(width);
  return picture;
}

std::vector<std::uint8_t> with_jfif_revision(std::vector<std::uint8_t> jpeg, std::uint8_t major,
                                             std::uint8_t minor) {
  const std::optional<std::size_t> jfif = find_jpeg_segment(jpeg, [&](std::size_t i) { return is_jfif(jpeg, i); });
  require(jfif.has_value(), "no JFIF marker");
  // FF E0, length, "JFIF\0", then the revision's two bytes.
  jpeg[*jfif + 9] = major;
  jpeg[*jfif + 10] = minor;
  return jpeg;
}

std::vector<std::uint8_t> with_adobe_transform(std::vector<std::uint8_t> jpeg, std::optional<std::uint8_t> transform) {
  // JFIF is erased before the Adobe search, since erasing shifts every later offset.
  if (const auto jfif = find_jpeg_segment(jpeg, [&](std::size_t i) { return is_jfif(jpeg, i); }))
    erase_segment(jpeg, *jfif);
  const std::optional<std::size_t> adobe = find_jpeg_segment(jpeg, [&](std::size_t i) { return is_adobe(jpeg, i); });
  if (!transform) {
    if (adobe) erase_segment(jpeg, *adobe);
  } else if (adobe) {
    // The transform code is the last of the 12 data bytes: 4 + 11 = 15.
    jpeg[*adobe + 15] = *transform;
  } else {
    // FF EE, length 14, "Adobe", version 100, flags0 and flags1 0, the transform code.
    const std::uint8_t app14[] = {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0x00, 0x64, 0, 0, 0, 0, *transform};
    // Inserted straight after SOI at offset 2.
    jpeg.insert(jpeg.begin() + 2, std::begin(app14), std::end(app14));
  }
  return jpeg;
}

}  // namespace brjny::test
