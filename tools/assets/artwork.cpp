/*
 * Paints, encodes and packs the pictures into one library file in memory. A table pairs each
 * member name with a function that runs a painter and passes its result to the encoder for that
 * kind of picture: JPEG for canvases, PCX for keyed pictures, strips and intensity maps.
 * artwork_members runs the table from top to bottom, so table order is stored order. library_build
 * then puts the 3D scenes behind the pictures and serializes the whole list.
 */
#include "tools/assets/artwork.h"

#include <functional>
#include <string>

#include "image/jpeg.h"
#include "tools/assets/art_models.h"
#include "tools/assets/art_backgrounds.h"
#include "tools/assets/art_captions.h"
#include "tools/assets/art_strips.h"
#include "tools/assets/pcx_writer.h"

namespace {

// High enough that the painted gradients survive; the pictures are never edited again.
constexpr int kJpegQuality = 92;

std::vector<std::uint8_t> jpeg_of(const Canvas& canvas) {
  const std::vector<Pixel32> pixels = canvas_pixels(canvas);
  std::vector<std::uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  // Three bytes per pixel in red, green, blue order, which is what the reserve above counts on, so
  // the buffer does not have to grow inside the loop.
  for (Pixel32 p : pixels) rgb.insert(rgb.end(), {pixel_red(p), pixel_green(p), pixel_blue(p)});
  std::vector<std::uint8_t> jpeg;
  exit_on_failure(jpeg_write_memory(kJpegQuality, rgb, canvas.width, canvas.height, jpeg));
  return jpeg;
}

std::vector<std::uint8_t> pcx_rgb_of(const KeyedPicture& picture) {
  return pcx_write_rgb(picture.pixels, picture.width, picture.height);
}

std::vector<std::uint8_t> pcx_rgb_of(const Strip& strip) {
  return pcx_write_rgb(strip.pixels, strip.width, strip.height);
}

// The pages hold a few hundred colours at most by design, so they are stored 8-bit paletted.
std::vector<std::uint8_t> pcx_paletted_of(const KeyedPicture& picture) {
  const IndexedPicture indexed = picture_palettize(picture.pixels);
  return pcx_write_indexed(indexed.indices, picture.width, picture.height, indexed.palette);
}

// Intensity maps: the bytes are the picture, shown through a grey ramp palette.
std::vector<std::uint8_t> pcx_intensity_of(const std::vector<std::uint8_t>& bytes, int width, int height) {
  Palette grey{};
  // Entry i gets i in all three channels, so an index is its own brightness: value 160 looks up
  // bytes 480 to 482, each of them 160.
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) grey[static_cast<std::size_t>(3 * i + c)] = static_cast<std::uint8_t>(i);
  }
  return pcx_write_indexed(bytes, width, height, grey);
}

}  // namespace

std::vector<LibraryMember> artwork_members() {
  using Make = std::function<std::vector<std::uint8_t>()>;
  struct Entry {
    const char* name;
    // Called only when the member list is built, so setting up the table paints nothing.
    Make make;
  };
  // Backgrounds and overlays interleaved, neither in the load order nor its reverse.
  const Entry entries[] = {
      {"barnet.pcx", [] { return pcx_intensity_of(intensity_barnet(), kBarnetEntry.width, kBarnetEntry.height); }},
      {"huset.jpg", [] { return jpeg_of(background_huset()); }},
      {"scroll2.pcx", [] { return pcx_rgb_of(strip_scroll2()); }},
      {"esso.jpg", [] { return jpeg_of(background_esso()); }},
      {"logo.pcx", [] { return pcx_rgb_of(caption_logo()); }},
      {"skyb.jpg", [] { return jpeg_of(background_skyb()); }},
      {"greets.pcx", [] { return pcx_paletted_of(pages_greets()); }},
      {"bar.jpg", [] { return jpeg_of(background_bar()); }},
      {"kina.pcx", [] { return pcx_intensity_of(intensity_kina(), kKinaWidth, kKinaHeight); }},
      {"intro.jpg", [] { return jpeg_of(background_intro()); }},
      {"scroll1.pcx", [] { return pcx_rgb_of(strip_scroll1()); }},
      {"sinobj.jpg", [] { return jpeg_of(background_sinobj()); }},
      {"credits.pcx", [] { return pcx_paletted_of(pages_credits()); }},
      {"pbak.jpg", [] { return jpeg_of(background_pbak()); }},
      {"name.pcx", [] { return pcx_rgb_of(caption_name()); }},
      {"hda.jpg", [] { return jpeg_of(background_hda()); }},
      {"scroll3.pcx", [] { return pcx_rgb_of(strip_scroll3()); }},
  };
  std::vector<LibraryMember> members;
  // One picture is painted and encoded at a time; its pixels are gone before the next one starts,
  // and only the encoded bytes stay.
  for (const Entry& entry : entries) members.push_back({entry.name, entry.make()});
  return members;
}

// The pictures, then our 3D scenes.
std::vector<std::uint8_t> library_build() {
  std::vector<LibraryMember> members = artwork_members();
  // Moving hands over each scene's byte buffer without copying it.
  for (LibraryMember& model : model_members()) members.push_back(std::move(model));
  return library_write(members);
}
