// Inside the kit's module records: releasing a module and the non-zero results of xm_load.
#pragma once

#include "ims/ims.h"

// Ends the player, releases the module and the context.
void xm_module_release(XmModule& module);

// The non-zero results of xm_load.
enum XmLoadError : int {
  kXmLoadNotOpen = 1,    // the file is not open
  kXmLoadReadFailed = 2, // size query or read failed, or the file is larger than any module
  kXmLoadNotXm = 3,      // too short for the XM header, or no XM signature
  kXmLoadRejected = 4,   // libxmp could not read the module
};
