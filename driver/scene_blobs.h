// Scene 4 of the timeline: a swarm of 200 glowing blobs, echoed into the quadrants, over
// "pbak.jpg". The blob picture and the glow's plane are the pictures' built and working buffers.
#pragma once

struct Demo;

void scene_blobs_frame(Demo& demo, float t);
