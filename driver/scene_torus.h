// Scene 9 of the timeline, over "huset.jpg": the finale, the three tori of "torus.3ds" turning,
// which fades to black in the song's last order.
#pragma once

#include <memory>

#include "image/library.h"
#include "scene/scene.h"

struct Demo;

// Objects 0 to 2 stay at the origin and turn on slow waves of their own.
void torus_move(Scene& scene, float t);

std::unique_ptr<Scene> scene_torus_load(DataLibrary& library);
void scene_torus_begin(Demo& demo);  // the fade to black not started yet
void scene_torus_frame(Demo& demo, float t);
