#include "tools/assets/art_captions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>

#include "driver/scene_intro.h"
#include "driver/scene_sky.h"
#include "tools/assets/art_canvas.h"
#include "tools/assets/font.h"

namespace {

// Made-up groups of a made-up scene: the demo greets its friends, one page each.
constexpr std::array<std::string_view, kGreetPages> kGreetGroups = {
    "CATHODE ORCHARD", "VELVET PARALLAX", "LANTERN SYNDICATE", "GLASS OTTER",
    "COPPER LOOM",     "SODIUM DREAMS",   "MARBLE ARCADE",     "UMBER CIRCUIT",
    "PAPER COMET",     "ORCHID MAINFRAME", "HOLLOW TIGER",     "JUNIPER DATAWORKS",
    "TIN NEBULA",      "PRISM TENANTS",   "SALT & STATIC",     "LUNAR DISPATCH",
};

struct CreditPage {
  std::string_view role;
  std::string_view names;
};

// The crew that made this demo, by their handles.
constexpr std::array<CreditPage, kCreditPages> kCredits = {{
    {"CODE", "driver  \u00b7  fx  \u00b7  ims  \u00b7  ray  \u00b7  readers  \u00b7  video  \u00b7  lead"},
    {"GRAPHICS", "art"},
    {"MUSIC", "music"},
}};

// Letters seen through a colour key have no soft outer edge: a pixel is in or out. A dark outline
// takes the hard edge, and the fill fades softly into the outline inside it.
struct LetterStyle {
  int outline = 1;                           // pixels of outline around the letters
  int shadow = 0;                            // drop shadow offset right and down, 0 for none
  Rgb outline_colour{};
  Rgb shadow_colour{};
  std::function<Rgb(float x, float y)> fill;  // x, y from 0 to 1 across the letters' ink box
  int fill_levels = 0;  // steps between outline and fill at the letters' inner edge; 0: smooth
};

// Paints `text_cover` (letters' coverage, already placed) into `picture` rows from `top` on.
void paint_letters(KeyedPicture& picture, const Mask& text_cover, int top, const LetterStyle& style) {
  const Mask outline = mask_dilate(text_cover, style.outline, EdgeMode::clamp);
  const Mask shadow = style.shadow > 0
                          ? mask_shift(outline, style.shadow, style.shadow, EdgeMode::clamp)
                          : mask_create(text_cover.width, text_cover.height);
  int left = text_cover.width, right = 0, upper = text_cover.height, lower = 0;
  for (int y = 0; y < text_cover.height; ++y) {
    for (int x = 0; x < text_cover.width; ++x) {
      if (mask_get(text_cover, x, y) < 0.5f) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      upper = std::min(upper, y);
      lower = std::max(lower, y);
    }
  }
  const float span_x = static_cast<float>(std::max(1, right - left));
  const float span_y = static_cast<float>(std::max(1, lower - upper));
  for (int y = 0; y < text_cover.height; ++y) {
    for (int x = 0; x < text_cover.width; ++x) {
      const float edge = mask_get(outline, x, y);
      const float cast = mask_get(shadow, x, y);
      if (edge < 0.5f && cast < 0.5f) continue;
      Rgb colour = style.shadow_colour;
      if (edge >= 0.5f) {
        float fill = smoothstep(0.15f, 0.85f, mask_get(text_cover, x, y));
        if (style.fill_levels > 0) {
          const float levels = static_cast<float>(style.fill_levels);
          fill = std::round(fill * levels) / levels;
        }
        const Rgb inner = style.fill(static_cast<float>(x - left) / span_x,
                                     static_cast<float>(y - upper) / span_y);
        colour = rgb_mix(style.outline_colour, inner, fill);
      }
      const std::size_t i = static_cast<std::size_t>(top + y) * static_cast<std::size_t>(picture.width) +
                            static_cast<std::size_t>(x);
      picture.pixels[i] = rgb_pixel(colour);
      picture.shown[i] = 1;
    }
  }
}

KeyedPicture keyed_create(int width, int height, Pixel32 left_out) {
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  return {width, height, std::vector<Pixel32>(count, left_out), std::vector<std::uint8_t>(count, 0)};
}

// The text's coverage at `size` pixels, centred in a width x height mask.
Mask centred_text(const char* file, int size, std::string_view text, int width, int height,
                  int pad, float tracking) {
  Font font = font_open(file, size);
  const Mask ink = text_mask(font, text, pad, tracking);
  Mask placed = mask_create(width, height);
  mask_paste(placed, ink, (width - ink.width) / 2, (height - ink.height) / 2);
  return placed;
}

// The same, at the largest size up to `largest` at which the text fits.
Mask fitted_text(const char* file, std::string_view text, int width, int height, int pad,
                 int largest, float tracking) {
  return centred_text(file, font_fit(file, text, width, height, pad, largest, tracking), text,
                      width, height, pad, tracking);
}

// Moves a shown pixel's channel off the value of a key that leaves that value out: the one rule
// the key imposes on the painter.
void keep_off_key(KeyedPicture& picture, CaptionKey key) {
  const int shift = key.shift;
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    if (!picture.shown[i]) continue;
    Pixel32& p = picture.pixels[i];
    if (!caption_key_holds(key, p)) continue;
    const std::uint32_t moved = key.value == 255 ? key.value - 1u : key.value + 1u;
    p = (p & ~(255u << shift)) | (moved << shift);
  }
}

Rgb chrome(float y, float x) {
  // Sky above the horizon line, warm ground below, with a glint across the upper half.
  const float glint = 0.35f * std::exp(-std::pow((x - 0.3f - 0.25f * y) * 9.0f, 2.0f));
  if (y < 0.52f) {
    const float t = y / 0.52f;
    return rgb_mix(rgb_hex(0xFFFFFF), rgb_hex(0x4E7FD0), t * t) + Rgb{glint, glint, glint};
  }
  const float t = (y - 0.52f) / 0.48f;
  return rgb_mix(rgb_hex(0x3A2440), rgb_hex(0xFFD88A), std::sqrt(t));
}

constexpr int kPageEdgeLevels = 4;

// Green-free ramps for the pages, quantized to a few levels so that a page fits a palette.
Rgb page_ramp(Rgb top, Rgb bottom, float y) {
  constexpr float kLevels = 24.0f;
  return rgb_mix(top, bottom, std::round(clamp01(y) * kLevels) / kLevels);
}

// Letters of a page: an outline and a vertical ramp from `top` to `bottom`, all green-free.
LetterStyle page_style(int outline, std::uint32_t outline_rgb, std::uint32_t top, std::uint32_t bottom) {
  LetterStyle style;
  style.outline = outline;
  style.outline_colour = rgb_hex(outline_rgb);
  style.fill_levels = kPageEdgeLevels;
  style.fill = [top, bottom](float, float y) { return page_ramp(rgb_hex(top), rgb_hex(bottom), y); };
  return style;
}

std::string_view greet_group(int page) { return kGreetGroups[static_cast<std::size_t>(page)]; }

}  // namespace

KeyedPicture caption_logo() {
  constexpr int kWidth = kLogoEntry.width, kHeight = kLogoEntry.height;
  KeyedPicture logo = keyed_create(kWidth, kHeight, pixel_rgb(0, 0, 0));
  const Mask text = fitted_text("DejaVuSans-Bold.ttf", "quorvel", kWidth - 2, kHeight - 4, 2, 30, 0.0f);
  LetterStyle style;
  style.outline = 1;
  style.shadow = 2;
  style.outline_colour = rgb_hex(0x2A0E08);
  style.shadow_colour = rgb_hex(0x0A0612);
  style.fill = [](float, float y) {
    return y < 0.5f ? rgb_mix(rgb_hex(0xFFF6C8), rgb_hex(0xFFB232), y * 2.0f)
                    : rgb_mix(rgb_hex(0xFF9A1E), rgb_hex(0xC23A14), (y - 0.5f) * 2.0f);
  };
  paint_letters(logo, text, 0, style);
  keep_off_key(logo, kLogoCaption.key);
  return logo;
}

KeyedPicture caption_name() {
  constexpr int kWidth = kNameEntry.width, kHeight = kNameEntry.height;
  KeyedPicture name = keyed_create(kWidth, kHeight, pixel_rgb(64, 150, 220));
  const Mask text = fitted_text("DejaVuSans-Bold.ttf", "dimsk", kWidth - 6, kHeight - 6, 3, 80, 2.0f);
  LetterStyle style;
  style.outline = 2;
  style.shadow = 3;
  style.outline_colour = rgb_hex(0x10182C);
  style.shadow_colour = rgb_hex(0x050810);
  style.fill = [](float x, float y) { return chrome(y, x); };
  paint_letters(name, text, 0, style);
  keep_off_key(name, kNameCaption.key);
  return name;
}

KeyedPicture pages_greets() {
  constexpr int kWidth = kGreetsEntry.width, kHeight = kGreetsEntry.height;
  // White reads as "nothing here" in any viewer; its green keeps it out of the frame.
  KeyedPicture pages = keyed_create(kWidth, kHeight, pixel_rgb(255, 255, 255));
  // The page is laid at half strength at most, and every pixel it lays has green 0, which halves
  // the frame's green: a page can only darken what lies under it, so the letters are black and
  // solid, the strongest darkening there is. On the white ground they show as grey at 4 : 1; on
  // a sphere they halve its colour. An outline or a bright fill would only lift them toward the
  // ground.
  const LetterStyle style = page_style(1, 0x000000, 0x000000, 0x000000);
  const LetterStyle label_style = page_style(0, 0x000000, 0x000000, 0x000000);
  // A small line saying what the page is, then the name at one size for every page (the largest
  // at which the longest name fits), so that the pages match.
  constexpr int kLabelRows = 15;
  constexpr const char* kFace = "DejaVuSans-Bold.ttf";
  constexpr int kPad = 3, kLargest = 40;
  constexpr float kTracking = 1.0f;
  constexpr int kNameRows = kGreetsCaption.height - kLabelRows;
  int size = kLargest;
  for (int page = 0; page < kGreetPages; ++page) {
    size = std::min(size, font_fit(kFace, greet_group(page), kWidth - 40, kNameRows, kPad, kLargest, kTracking));
  }
  const Mask label = fitted_text(kFace, "GREETINGS TO", kWidth, kLabelRows, 1, 15, 4.0f);
  for (int page = 0; page < kGreetPages; ++page) {
    const int top = page * kGreetsCaption.height;
    paint_letters(pages, label, top + 1, label_style);
    paint_letters(pages, centred_text(kFace, size, greet_group(page), kWidth, kNameRows, kPad, kTracking),
                  top + kLabelRows - 1, style);
  }
  return pages;
}

KeyedPicture pages_credits() {
  constexpr int kWidth = kCreditsEntry.width;
  KeyedPicture pages =
      keyed_create(kWidth, kCreditPages * kCreditsCaption.height, pixel_rgb(255, 255, 255));
  // Laid like the greetings, at half strength with green 0, so black letters again; the picture
  // under them keeps a bright band of light through these rows for them to stand on. The names
  // keep clear of the grey strip's columns on the left, where the band does not reach.
  const LetterStyle role_style = page_style(0, 0x000000, 0x000000, 0x000000);
  const LetterStyle names_style = page_style(1, 0x000000, 0x000000, 0x000000);
  constexpr int kRoleRows = 15;
  constexpr int kStripColumns = 64;
  constexpr int kNamesWidth = kWidth - kStripColumns - 24;
  for (int page = 0; page < kCreditPages; ++page) {
    const CreditPage& credit = kCredits[static_cast<std::size_t>(page)];
    const int top = page * kCreditsCaption.height;
    const Mask role = fitted_text("DejaVuSans-Bold.ttf", credit.role, kNamesWidth, kRoleRows, 1, 14, 4.0f);
    const Mask names = fitted_text("DejaVuSans-Bold.ttf", credit.names, kNamesWidth,
                                   kCreditsCaption.height - kRoleRows, 2, 26, 0.5f);
    Mask role_placed = mask_create(kWidth, role.height);
    mask_paste(role_placed, role, kStripColumns, 0);
    Mask names_placed = mask_create(kWidth, names.height);
    mask_paste(names_placed, names, kStripColumns, 0);
    paint_letters(pages, role_placed, top, role_style);
    paint_letters(pages, names_placed, top + kRoleRows, names_style);
  }
  return pages;
}
