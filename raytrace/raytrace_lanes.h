// The body of a vector caster, included once per register width by raytrace_x86.cpp (and by
// raytrace_wasm.cpp) inside a namespace that defines Lanes: its register type V of kWidth doubles
// and the few operations that need an instruction of their own. Each lane is one row of corner
// rays, so the repeated additions that build a row's directions run kWidth rows side by side
// instead of one after another. Every lane does the plain path's arithmetic in the plain path's
// order, with no fused multiply-add, so each sample comes out bit for bit the same.
// No include guard: it is meant to be included more than once.

// Casts kWidth rows side by side: lane r is the row whose first direction is
// (start_x[r], start_y[r], start_z[r]), each next one its neighbour's plus `step`. `spread`
// bounds how far apart two neighbouring rows' directions at one column lie. Row r's slots go to
// slots[r x stride + i] for i = 0 .. kRaySampleColumns - 1.
void band_cast(const RayScene& scene, const RaySphereCones& cones, const double* start_x,
               const double* start_y, const double* start_z, RayVector step, double spread,
               std::int8_t* slots, int stride) {
  using V = Lanes::V;
  constexpr int kWidth = Lanes::kWidth;
  // Column i of the band: the directions of its kWidth rows at i x kWidth.
  alignas(32) double across_x[kRaySampleColumns * kWidth];
  alignas(32) double across_y[kRaySampleColumns * kWidth];
  alignas(32) double across_z[kRaySampleColumns * kWidth];
  {
    V x = Lanes::load(start_x);
    V y = Lanes::load(start_y);
    V z = Lanes::load(start_z);
    const V step_x = Lanes::set(step.x);
    const V step_y = Lanes::set(step.y);
    const V step_z = Lanes::set(step.z);
    for (int i = 0; i < kRaySampleColumns; ++i) {
      Lanes::store(across_x + i * kWidth, x);
      Lanes::store(across_y + i * kWidth, y);
      Lanes::store(across_z + i * kWidth, z);
      x = x + step_x;
      y = y + step_y;
      z = z + step_z;
    }
  }
  const V zero = Lanes::set(0.0);
  const V far = Lanes::set(kRayFar);
  const V miss = Lanes::set(static_cast<double>(kRayMiss));
  // The spheres a tile of kTile columns of the band may cross, the tile bounded around one of its
  // rays: the others would give every one of its rays a candidate of kRayFar.
  constexpr int kTile = 8;
  constexpr int kMiddleLane = kWidth / 2;
  const double step_length = std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
  const double lane_reach = std::max(kMiddleLane, kWidth - 1 - kMiddleLane) * spread;
  // Worked out for every tile before any is cast: each is a chain of square roots and divisions,
  // and side by side the chains overlap.
  constexpr int kTiles = (kRaySampleColumns + kTile - 1) / kTile;
  std::uint32_t tile_spheres[kTiles];
  for (int tile = 0; tile < kTiles; ++tile) {
    const int first = tile * kTile;
    const int last = std::min(first + kTile, kRaySampleColumns) - 1;
    const int middle = (first + last) / 2;
    const int m = middle * kWidth + kMiddleLane;
    tile_spheres[tile] = ray_fan_spheres(cones, {across_x[m], across_y[m], across_z[m]},
                                         (last - middle) * step_length + lane_reach);
  }
  for (int tile = 0; tile < kTiles; ++tile) {
    const int first = tile * kTile;
    const int last = std::min(first + kTile, kRaySampleColumns) - 1;
    const std::uint32_t spheres = tile_spheres[tile];
    for (int i = first; i <= last; ++i) {
      if (spheres == 0) {  // a tile that meets no sphere: all misses, nothing to normalise
        for (int lane = 0; lane < kWidth; ++lane) slots[lane * stride + i] = kRayMiss;
        continue;
      }
      V x = Lanes::load(across_x + i * kWidth);
      V y = Lanes::load(across_y + i * kWidth);
      V z = Lanes::load(across_z + i * kWidth);
      const V length = Lanes::root(x * x + y * y + z * z);
      x = x / length;
      y = y / length;
      z = z / length;
      V best = far;
      V hit = miss;
      for (std::uint32_t left = spheres; left != 0; left &= left - 1) {
        const auto s = static_cast<std::int32_t>(std::countr_zero(left));  // in slot order
        const RaySphere& sphere = scene.spheres[s];
        const V b = x * Lanes::set(sphere.twice_oc.x) + y * Lanes::set(sphere.twice_oc.y) +
                    z * Lanes::set(sphere.twice_oc.z);
        const V disc = b * b - Lanes::set(sphere.k);
        const V crosses = Lanes::greater(disc, zero);
        // Where no lane crosses the sphere every candidate is kRayFar, which never beats best.
        if (!Lanes::any(crosses)) continue;
        const V candidate = Lanes::select(crosses, -b - Lanes::root(disc), far);
        const V nearer = Lanes::less(candidate, best);  // strict: ties keep the earlier sphere
        best = Lanes::select(nearer, candidate, best);
        hit = Lanes::select(nearer, Lanes::set(static_cast<double>(s)), hit);
      }
      std::int32_t hits[kWidth];
      Lanes::store_slots(hit, hits);
      for (int lane = 0; lane < kWidth; ++lane) {
        slots[lane * stride + i] = static_cast<std::int8_t>(hits[lane]);
      }
    }
  }
}

// See RayGridCast.
void grid_cast(const RayScene& scene, const RaySphereCones& cones, RayVector top_left,
               RayVector across, RayVector down, std::int8_t* slots) {
  constexpr int kWidth = Lanes::kWidth;
  static_assert(kRaySlotRows % kWidth == 0);
  alignas(32) double start_x[kWidth], start_y[kWidth], start_z[kWidth];
  const double spread = std::sqrt(down.x * down.x + down.y * down.y + down.z * down.z);
  RayVector row_start = top_left;
  for (int band = 0; band < kRaySampleRows; band += kWidth) {
    for (int lane = 0; lane < kWidth; ++lane) {
      start_x[lane] = row_start.x;
      start_y[lane] = row_start.y;
      start_z[lane] = row_start.z;
      row_start = {row_start.x + down.x, row_start.y + down.y, row_start.z + down.z};
    }
    band_cast(scene, cones, start_x, start_y, start_z, across, spread,
              slots + band * kRaySlotStride, kRaySlotStride);
  }
}

// See RayRowCast: the row alone, in every lane.
void row_cast(const RayScene& scene, const RaySphereCones& cones, RayVector start, RayVector step,
              RaySample* row) {
  constexpr int kWidth = Lanes::kWidth;
  alignas(32) double start_x[kWidth], start_y[kWidth], start_z[kWidth];
  for (int lane = 0; lane < kWidth; ++lane) {
    start_x[lane] = start.x;
    start_y[lane] = start.y;
    start_z[lane] = start.z;
  }
  std::int8_t slots[kWidth * kRaySampleColumns];
  band_cast(scene, cones, start_x, start_y, start_z, step, 0.0, slots, kRaySampleColumns);
  for (int i = 0; i < kRaySampleColumns; ++i) row[i] = ray_sample_of(scene, slots[i]);
}
