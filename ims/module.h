// Inside the kit's module record: what it holds, its release and the non-zero results of xm_load.
#pragma once

#include <xmp.h>

#include "ims/ims.h"

// The loaded module with its samples, on its own libxmp context.
struct XmModule {
  xmp_context context = nullptr;
  bool loaded = false;
  bool player_started = false;  // the player is set up: the samples are ready to mix
  XmModule() = default;
  XmModule(const XmModule&) = delete;
  XmModule& operator=(const XmModule&) = delete;
};

// Ends the player, releases the module and the context.
void xm_module_release(XmModule& module);

// The non-zero results of xm_load.
enum XmLoadError : int {
  kXmLoadNotOpen = 1,    // the file is not open
  kXmLoadReadFailed = 2, // size query or read failed, or the file is larger than any module
  kXmLoadNotXm = 3,      // too short for the XM header, or no XM signature
  kXmLoadRejected = 4,   // libxmp could not read the module
};
