// The body of a vector caster, included once per register width by raytrace_x86.cpp (and by
// raytrace_wasm.cpp) inside a namespace that defines Lanes: its register type V of kWidth doubles
// and the few operations that need an instruction of their own. A comparison gives whatever the
// instruction set keeps lane masks in (a register of all-ones lanes, or a mask register), which
// only Lanes reads. Each lane is one row of corner
// rays, so the repeated additions that build a row's directions run kWidth rows side by side
// instead of one after another. Every lane does the plain path's arithmetic in the plain path's
// order, with no fused multiply-add, so each sample comes out bit for bit the same.
// No include guard: it is meant to be included more than once.

// The bounds of a fan (see kRayConeMargin), kWidth spheres at a time.
RayFan fan_of(const RaySphereCones& cones, RayVector middle, double reach) {
  using V = Lanes::V;
  constexpr int kWidth = Lanes::kWidth;
  static_assert(kRayConeSlots % kWidth == 0);
  const double length = std::sqrt(middle.x * middle.x + middle.y * middle.y + middle.z * middle.z);
  const std::uint32_t every = cones.count == 0 ? 0u : ~0u >> (32 - cones.count);
  if (!(reach < 0.5 * length)) return {every, 0u, kRayMiss};  // too wide to be worth a bound
  const double sin_fan = reach / (length - reach);
  const double cos_fan = std::sqrt(1.0 - sin_fan * sin_fan);
  // Scaled by a reciprocal: the cone margin is many orders above that rounding.
  const V to_unit = Lanes::set(1.0 / length);
  const V middle_x = Lanes::set(middle.x), middle_y = Lanes::set(middle.y),
          middle_z = Lanes::set(middle.z);
  const V sin_of_fan = Lanes::set(sin_fan), cos_of_fan = Lanes::set(cos_fan);
  const V margin = Lanes::set(kRayConeMargin);
  const V zero = Lanes::set(0.0);
  constexpr int kLanes = (1 << kWidth) - 1;
  RayFan fan{cones.always, 0u, kRayMiss};
  std::uint32_t front = 0;  // spheres that every ray crossing them meets in front of the eye
  for (int i = 0; i < cones.count; i += kWidth) {
    // Below 0 where m points toward the centre.
    const V towards = (middle_x * Lanes::load(cones.axis_x + i) +
                       middle_y * Lanes::load(cones.axis_y + i) +
                       middle_z * Lanes::load(cones.axis_z + i)) * to_unit;
    const V cos_centre = Lanes::magnitude(towards);
    const V cos_half = Lanes::load(cones.cos_half + i);
    const V sin_half = Lanes::load(cones.sin_half + i);
    const V cos_reach = cos_of_fan * cos_half - sin_of_fan * sin_half;
    const V cos_within = cos_of_fan * cos_half + sin_of_fan * sin_half;
    // Not surely outside (a NaN too).
    const int may = ~Lanes::bits(Lanes::less(cos_centre, cos_reach - margin)) & kLanes;
    // Toward the centre, and a + b below a right angle: no ray meets the line behind the eye.
    const int ahead =
        Lanes::bits(Lanes::less(towards, zero)) & Lanes::bits(Lanes::greater(cos_reach, margin));
    const int within = Lanes::bits(Lanes::less(sin_of_fan, sin_half)) &
                       Lanes::bits(Lanes::greater(cos_centre, cos_within + margin));
    fan.spheres |= static_cast<std::uint32_t>(may) << i;
    front |= static_cast<std::uint32_t>(ahead) << i;
    fan.inside |= static_cast<std::uint32_t>(within) << i;
  }
  fan.spheres &= every;
  fan.inside &= fan.spheres & cones.sure_hits & ~cones.always;
  fan.hit = ray_fan_hit(cones, fan, front);
  return fan;
}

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
  alignas(64) double across_x[kRaySampleColumns * kWidth];
  alignas(64) double across_y[kRaySampleColumns * kWidth];
  alignas(64) double across_z[kRaySampleColumns * kWidth];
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
  RayFan tile_fans[kTiles];
  for (int tile = 0; tile < kTiles; ++tile) {
    const int first = tile * kTile;
    const int last = std::min(first + kTile, kRaySampleColumns) - 1;
    const int middle = (first + last) / 2;
    const int m = middle * kWidth + kMiddleLane;
    tile_fans[tile] = fan_of(cones, {across_x[m], across_y[m], across_z[m]},
                             (last - middle) * step_length + lane_reach);
  }
  for (int tile = 0; tile < kTiles; ++tile) {
    const int first = tile * kTile;
    const int last = std::min(first + kTile, kRaySampleColumns) - 1;
    const std::uint32_t spheres = tile_fans[tile].spheres;
    if (tile_fans[tile].hit != kRayMiss) {  // every ray of the tile is sure to hit one sphere
      const auto s = static_cast<std::int8_t>(tile_fans[tile].hit);
      for (int lane = 0; lane < kWidth; ++lane) {
        std::fill(slots + lane * stride + first, slots + lane * stride + last + 1, s);
      }
      continue;
    }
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
      // A sphere the tile meets alone is the hit wherever its line is crossed, its root being
      // sure to lie nearer than kRayFar: no root to work out.
      const bool alone = std::has_single_bit(spheres) && (spheres & cones.sure_hits) != 0;
      for (std::uint32_t left = spheres; left != 0; left &= left - 1) {
        const auto s = static_cast<std::int32_t>(std::countr_zero(left));  // in slot order
        const RaySphere& sphere = scene.spheres[s];
        const V b = x * Lanes::set(sphere.twice_oc.x) + y * Lanes::set(sphere.twice_oc.y) +
                    z * Lanes::set(sphere.twice_oc.z);
        const V disc = b * b - Lanes::set(sphere.k);
        const auto crosses = Lanes::greater(disc, zero);
        // Where no lane crosses the sphere every candidate is kRayFar, which never beats best.
        if (!Lanes::any(crosses)) continue;
        if (alone) {
          hit = Lanes::select(crosses, Lanes::set(static_cast<double>(s)), hit);
          continue;
        }
        const V candidate = Lanes::select(crosses, -b - Lanes::root(disc), far);
        const auto nearer = Lanes::less(candidate, best);  // strict: ties keep the earlier sphere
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
  alignas(64) double start_x[kWidth], start_y[kWidth], start_z[kWidth];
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
  alignas(64) double start_x[kWidth], start_y[kWidth], start_z[kWidth];
  for (int lane = 0; lane < kWidth; ++lane) {
    start_x[lane] = start.x;
    start_y[lane] = start.y;
    start_z[lane] = start.z;
  }
  std::int8_t slots[kWidth * kRaySampleColumns];
  band_cast(scene, cones, start_x, start_y, start_z, step, 0.0, slots, kRaySampleColumns);
  for (int i = 0; i < kRaySampleColumns; ++i) row[i] = ray_sample_of(scene, slots[i]);
}
