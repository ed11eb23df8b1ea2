// Text of the artwork, rendered with FreeType from the installed DejaVu fonts into coverage masks.
// Accepts UTF-8 text; characters the font lacks draw as its missing-glyph box.
#pragma once

#include <memory>
#include <string_view>

#include "tools/assets/art_canvas.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

struct FontLibraryClose {
  void operator()(FT_LibraryRec_* library) const;
};
struct FontFaceClose {
  void operator()(FT_FaceRec_* face) const;
};

// One face at one pixel size. The face is declared after the library so that it is closed first.
struct Font {
  std::unique_ptr<FT_LibraryRec_, FontLibraryClose> library;
  std::unique_ptr<FT_FaceRec_, FontFaceClose> face;
  int ascender = 0;   // pixels above the baseline of the tallest letters
  int descender = 0;  // pixels below it, positive
};

// Opens `file` (a name such as "DejaVuSans-Bold.ttf") in the font folder at `pixel_height` pixels
// per em. Throws std::runtime_error when the font cannot be opened or sized.
Font font_open(const char* file, int pixel_height);

// Advance width of the text in pixels, with kerning, and `tracking` extra pixels after each letter.
float text_width(Font& font, std::string_view text, float tracking = 0.0f);

// Adds the text's coverage into `mask` with its pen starting at x and its baseline on row
// `baseline`; coverage is summed and clamped to 1. With EdgeMode::wrap, letters that leave one side
// of the mask come in at the other. Returns the pen position after the text.
float text_draw(Font& font, std::string_view text, Mask& mask, float x, int baseline,
                float tracking = 0.0f, EdgeMode columns = EdgeMode::clamp);

// The text alone in a mask cropped to its ink, with `pad` empty pixels on every side (room for the
// outlines and glows laid around it).
Mask text_mask(Font& font, std::string_view text, int pad, float tracking = 0.0f);

// The largest pixel size, at most `largest`, at which text_mask(text, pad) fits width x height.
// Throws std::runtime_error when not even the smallest legible size fits.
int font_fit(const char* file, std::string_view text, int width, int height, int pad, int largest,
             float tracking = 0.0f);
