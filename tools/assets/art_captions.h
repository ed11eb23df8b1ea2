// The keyed pictures laid over the frame: the logo, the name, the greeting and the credit pages.
// Each comes with the shape its painter meant to show, so that the colour key can be checked
// against the intent: a shown pixel must never match the key, a hidden one must always match it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/types.h"
#include "driver/pictures.h"
#include "driver/scene_greets.h"
#include "driver/scene_stars.h"

struct KeyedPicture {
  int width = 0;
  int height = 0;
  std::vector<Pixel32> pixels;
  std::vector<std::uint8_t> shown;  // 1 where the picture is meant to cover the frame, else 0
};

// The size of its picture entry (100 x 35); every pixel with red 0 is left out.
KeyedPicture caption_logo();

// The size of its picture entry (266 x 66); every pixel with red exactly 64 is left out.
KeyedPicture caption_name();

// 640 x 1000: sixteen pages of 640 x 54 from the top, one greeted group each. Pixels with green
// other than 0 are left out; the letters all have green 0. Few colours: stored 8-bit paletted.
// The pages are those the greetings scene shows (kGreetPages of kGreetsCaption).
KeyedPicture pages_greets();

// 640 x 126: three pages of 640 x 42 (code, graphics, music), keyed like the greetings; those the
// stars scene shows (kCreditPages of kCreditsCaption).
KeyedPicture pages_credits();
