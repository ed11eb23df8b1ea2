/*
 * Opens a face at one size, measures text and draws it into coverage masks. text_width and
 * text_draw walk the string the same way, adding kerning before each glyph and its advance plus
 * tracking after it, so a measured width matches the pen travel of a later draw. text_mask
 * measures, draws with room to spare and crops to the ink; font_fit repeats that at falling sizes,
 * opening the font anew for each, until the mask fits.
 */
#include "tools/assets/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

// Closing a library also frees the faces still open in it, so a face closed after its library
// would be freed twice.
void FontLibraryClose::operator()(FT_LibraryRec_* library) const { FT_Done_FreeType(library); }
void FontFaceClose::operator()(FT_FaceRec_* face) const { FT_Done_Face(face); }

namespace {

// Decodes one UTF-8 character at `i` and moves `i` past it; a malformed byte reads as U+FFFD.
char32_t next_char(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i++);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t code = 0;
  // The lead byte's top bits tell how many bytes follow, and its low bits start the code. The
  // middle dot, C2 B7, gives 2 from the lead, then 2 * 64 + 0x37 = 0xB7.
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    code = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    code = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    code = lead & 0x07u;
  } else {
    return 0xFFFD;
  }
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks a sequence is not consumed, so it is decoded as the start of the next
    // character.
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
    code = (code << 6) | (byte(i++) & 0x3Fu);
  }
  return code;
}

// Light hinting keeps stems crisp vertically without distorting the letters' widths.
constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_LIGHT;

float kerning(Font& font, FT_UInt left, FT_UInt right) {
  // Glyph 0 stands for no previous letter and also for a character the font lacks; neither is
  // kerned against what follows.
  if (left == 0 || !FT_HAS_KERNING(font.face.get())) return 0.0f;
  FT_Vector delta{};
  FT_Get_Kerning(font.face.get(), left, right, FT_KERNING_UNFITTED, &delta);
  return static_cast<float>(delta.x) / 64.0f;
}

void blit_glyph(const FT_Bitmap& bitmap, Mask& mask, int left, int top, EdgeMode columns) {
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const int y = top + static_cast<int>(row);
    if (y < 0 || y >= mask.height) continue;
    const unsigned char* line = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
    for (unsigned column = 0; column < bitmap.width; ++column) {
      int x = left + static_cast<int>(column);
      if (columns == EdgeMode::wrap) {
        // The second modulo is for letters left of column 0: in a mask 100 wide, x = -3 gives -3,
        // then 97.
        x = ((x % mask.width) + mask.width) % mask.width;
      } else if (x < 0 || x >= mask.width) {
        continue;
      }
      float& cell = mask_at(mask, x, y);
      cell = std::min(1.0f, cell + static_cast<float>(line[column]) / 255.0f);
    }
  }
}

}  // namespace

Font font_open(const char* file, int pixel_height) {
  Font font;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType does not start");
  // Owned from here on, so the throws below still close the library.
  font.library.reset(library);
  const std::string path = std::string(DIMSK_FONT_DIR) + "/" + file;
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
    throw std::runtime_error("cannot open the font " + path);
  }
  font.face.reset(face);
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_height)) != 0) {
    throw std::runtime_error("cannot size the font " + path);
  }
  // Metrics are in 64ths of a pixel, and FreeType's descender is negative below the baseline: -640
  // becomes 10.
  font.ascender = static_cast<int>(face->size->metrics.ascender >> 6);
  font.descender = static_cast<int>(-(face->size->metrics.descender >> 6));
  return font;
}

float text_width(Font& font, std::string_view text, float tracking) {
  float pen = 0.0f;
  FT_UInt previous = 0;
  for (std::size_t i = 0; i < text.size();) {
    const FT_UInt glyph = FT_Get_Char_Index(font.face.get(), next_char(text, i));
    pen += kerning(font, previous, glyph);
    if (FT_Load_Glyph(font.face.get(), glyph, kLoadFlags) == 0) {
      pen += static_cast<float>(font.face->glyph->advance.x) / 64.0f + tracking;
    }
    previous = glyph;
  }
  return pen;
}

float text_draw(Font& font, std::string_view text, Mask& mask, float x, int baseline,
                float tracking, EdgeMode columns) {
  FT_Face face = font.face.get();
  float pen = x;
  FT_UInt previous = 0;
  for (std::size_t i = 0; i < text.size();) {
    const FT_UInt glyph = FT_Get_Char_Index(face, next_char(text, i));
    pen += kerning(font, previous, glyph);
    previous = glyph;
    // The fraction of the pen position goes into the outline, so spacing stays even.
    const float whole = std::floor(pen);
    // Rounding down keeps the fraction positive on both sides of zero: pen 12.25 draws at column
    // 12 shifted by 16/64, pen -0.25 at column -1 shifted by 48/64.
    FT_Vector shift{static_cast<FT_Pos>(std::lround((pen - whole) * 64.0f)), 0};
    FT_Set_Transform(face, nullptr, &shift);
    const bool loaded = FT_Load_Glyph(face, glyph, kLoadFlags | FT_LOAD_RENDER) == 0;
    // The transform stays with the face, so it is cleared here or it would carry over into later
    // loads.
    FT_Set_Transform(face, nullptr, nullptr);
    if (!loaded) continue;
    const FT_GlyphSlot slot = face->glyph;
    blit_glyph(slot->bitmap, mask, static_cast<int>(whole) + slot->bitmap_left,
               baseline - slot->bitmap_top, columns);
    pen += static_cast<float>(slot->advance.x) / 64.0f + tracking;
  }
  return pen;
}

Mask text_mask(Font& font, std::string_view text, int pad, float tracking) {
  // Generous room: italic overhangs and accents may leave the advance box.
  const int margin = font.ascender;
  const int width = static_cast<int>(std::ceil(text_width(font, text, tracking))) + 2 * margin;
  const int height = font.ascender + font.descender + 2 * margin;
  Mask wide = mask_create(width, height);
  text_draw(font, text, wide, static_cast<float>(margin), margin + font.ascender, tracking);
  // The box starts inside out: the first inked pixel sets all four sides, and right stays -1 when
  // there is none.
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (mask_get(wide, x, y) <= 0.0f) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return mask_create(2 * pad, 2 * pad);
  Mask out = mask_create(right - left + 1 + 2 * pad, bottom - top + 1 + 2 * pad);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) mask_at(out, x - left + pad, y - top + pad) = mask_get(wide, x, y);
  }
  return out;
}

int font_fit(const char* file, std::string_view text, int width, int height, int pad, int largest,
             float tracking) {
  constexpr int kSmallest = 8;
  // Sizes are tried from the top down, so the first fit is the largest.
  for (int size = largest; size >= kSmallest; --size) {
    Font font = font_open(file, size);
    const Mask mask = text_mask(font, text, pad, tracking);
    if (mask.width <= width && mask.height <= height) return size;
  }
  throw std::runtime_error("text does not fit: " + std::string(text));
}
