// Everything the driver owns for the whole run and the scenes read and draw into.
#pragma once

#include "core/types.h"
#include "driver/blobs.h"
#include "driver/pictures.h"
#include "driver/scene3d.h"
#include "driver/sync.h"
#include "raytrace/raytrace.h"
#include "video/depth_extent.h"

// Allocated once at start-up, before the timeline runs; nothing in it is allocated afterwards.
struct Demo {
  FrameBuffer frame{};
  DepthBuffer depth{};  // every entry kDepthEmpty between frames
  DepthExtent depth_drawn;  // where this frame's drawing wrote depths; empty between frames
  MusicClock clock;
  Pictures pictures;
  // The six 3D scenes, loaded between the buffers and the pictures.
  LoadedScenes scenes;

  // The sphere scenes: A (ten spheres of the intro) is built before the timeline runs, B (five
  // of the greetings) as its scene begins.
  RayScene ray_a;
  RayScene ray_b;

  // Caption cues shared by the greetings and the stars scenes.
  CueList cues;
  float cue_time = 0.0f;  // clock seconds at the last cue step
  int greet_page = -1;    // page of the greetings picture on show; -1 before the first cue
  int credit_page = 0;    // page of the credits picture on show, 0 to 2

  GlowScratch glow_scratch{};  // source of the glow's echoes, used only inside glow_apply

  int scene = 0;  // number of the scene running, 1 to 9; 0 outside the timeline
};
