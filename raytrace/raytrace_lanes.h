// The body of a vector caster, included once per register width by raytrace_x86.cpp (and by
// raytrace_wasm.cpp) inside a namespace that defines Lanes: its register type V of kWidth doubles
// and the few operations that need an instruction of their own. A comparison gives whatever the
// instruction set keeps lane masks in (a register of all-ones lanes, or a mask register), which
// only Lanes reads. Each lane is one row of corner
// rays, so the repeated additions that build a row's directions run kWidth rows side by side
// instead of one after another. Every lane does the plain path's arithmetic in the plain path's
// order, with no fused multiply-add, so each sample comes out bit for bit the same.
// No include guard: it is meant to be included more than once.

// The fans of up to kFans tiles around their middle directions (middle_x[t], middle_y[t],
// middle_z[t]), each reaching reach[t]: the length of the middle direction, the sine and cosine
// of the fan's half-angle and the reciprocal of the length, kWidth fans at a time. Each is a
// chain of square roots and divisions; side by side in one register the chains overlap, where
// one tile at a time they ran one after another.
struct FanShapes {
  static constexpr int kFans = ray_whole_registers((kRaySampleColumns + kRayTile - 1) / kRayTile);
  alignas(64) double middle_x[kFans], middle_y[kFans], middle_z[kFans], reach[kFans];
  alignas(64) double length[kFans], sin_fan[kFans], cos_fan[kFans], to_unit[kFans];

  // The shapes of fans 0 .. count - 1; those past them are copies of fan 0.
  void shape(int count) {
    using V = Lanes::V;
    for (int t = count; t < kFans; ++t) {
      middle_x[t] = middle_x[0];
      middle_y[t] = middle_y[0];
      middle_z[t] = middle_z[0];
      reach[t] = reach[0];
    }
    const V one = Lanes::set(1.0);
    for (int t = 0; t < kFans; t += Lanes::kWidth) {
      const V x = Lanes::load(middle_x + t), y = Lanes::load(middle_y + t),
              z = Lanes::load(middle_z + t);
      const V r = Lanes::load(reach + t);
      const V l = Lanes::root(x * x + y * y + z * z);
      // A fan too wide to be bounded (below) gives a sine above 1 and a NaN cosine, never read.
      const V sine = r / (l - r);
      Lanes::store(length + t, l);
      Lanes::store(sin_fan + t, sine);
      Lanes::store(cos_fan + t, Lanes::root(one - sine * sine));
      Lanes::store(to_unit + t, one / l);
    }
  }
};

// The bounds of fan t of `shapes` (see kRayConeMargin), kWidth spheres at a time.
RayFan fan_of(const RaySphereCones& cones, const FanShapes& shapes, int t) {
  using V = Lanes::V;
  constexpr int kWidth = Lanes::kWidth;
  static_assert(kRayConeSlots % kWidth == 0);
  const RayVector middle{shapes.middle_x[t], shapes.middle_y[t], shapes.middle_z[t]};
  const double length = shapes.length[t];
  const double reach = shapes.reach[t];
  const std::uint32_t every = cones.count == 0 ? 0u : ~0u >> (32 - cones.count);
  if (!(reach < 0.5 * length)) return {every, 0u, kRayMiss};  // too wide to be worth a bound
  const double sin_fan = shapes.sin_fan[t];
  const double cos_fan = shapes.cos_fan[t];
  // Scaled by a reciprocal: the cone margin is many orders above that rounding.
  const V to_unit = Lanes::set(shapes.to_unit[t]);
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
  // Most fans have no sphere inside: no call for those.
  if (fan.inside != 0) fan.hit = ray_fan_hit(cones, fan, front);
  return fan;
}

// Slots first .. first + count - 1 of one row set to s, count being at most kRayTile: a whole
// tile as one word.
inline void tile_fill(std::int8_t* slots, int count, std::int8_t s) {
  if (count == kRayTile) {
    const std::uint64_t word = static_cast<std::uint8_t>(s) * std::uint64_t{0x0101010101010101u};
    std::memcpy(slots, &word, sizeof word);
  } else {
    std::fill(slots, slots + count, s);
  }
}

// b = D . 2oc for directions (x, y, z), in the plain path's order.
inline Lanes::V toward_centre(const RaySphere& sphere, Lanes::V x, Lanes::V y, Lanes::V z) {
  return x * Lanes::set(sphere.twice_oc.x) + y * Lanes::set(sphere.twice_oc.y) +
         z * Lanes::set(sphere.twice_oc.z);
}

// The slot of the nearest of `spheres` along unit directions (x, y, z), as the plain path finds
// it.
inline Lanes::V nearest_hit(const RayScene& scene, const RaySphereCones& cones,
                            std::uint32_t spheres, Lanes::V x, Lanes::V y, Lanes::V z) {
  using V = Lanes::V;
  const V zero = Lanes::set(0.0);
  const V far = Lanes::set(kRayFar);
  V best = far;
  V hit = Lanes::set(static_cast<double>(kRayMiss));
  // A sphere the tile meets alone is the hit wherever its line is crossed, its root being sure
  // to lie nearer than kRayFar: no root to work out.
  const bool alone = std::has_single_bit(spheres) && (spheres & cones.sure_hits) != 0;
  for (std::uint32_t left = spheres; left != 0; left &= left - 1) {
    const auto s = static_cast<std::int32_t>(std::countr_zero(left));  // in slot order
    const RaySphere& sphere = scene.spheres[s];
    const V b = toward_centre(sphere, x, y, z);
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
  return hit;
}

// The slots along directions (x, y, z) of squared length `square`, not normalised, told by
// which side of each sphere's tangents they lie (kRaySideMargin) where that settles them: every
// ray crossing at most one of `spheres`, and that one of sure_hits. Returns whether it did; the
// caster works them out in full where not (a ray near a tangent, or crossing two spheres).
inline bool sides_hit(const RayScene& scene, const RaySphereCones& cones, std::uint32_t spheres,
                      Lanes::V x, Lanes::V y, Lanes::V z, Lanes::V square, Lanes::V& hit) {
  using V = Lanes::V;
  constexpr int kLanes = (1 << Lanes::kWidth) - 1;
  if ((Lanes::bits(Lanes::greater(square, Lanes::set(kRaySideLeast))) &
       Lanes::bits(Lanes::less(square, Lanes::set(kRaySideMost)))) != kLanes) {
    return false;
  }
  int crossed = 0;  // bit r: lane r crosses a sphere
  V found = hit;
  for (std::uint32_t left = spheres; left != 0; left &= left - 1) {
    const auto s = static_cast<std::int32_t>(std::countr_zero(left));
    const RaySphere& sphere = scene.spheres[s];
    const V b = toward_centre(sphere, x, y, z);
    const V squared = b * b;
    const auto crosses = Lanes::greater(squared, Lanes::set(cones.crossed_above[s]) * square);
    const int across = Lanes::bits(crosses);
    const int passes =
        Lanes::bits(Lanes::less(squared, Lanes::set(cones.passed_below[s]) * square));
    if ((across | passes) != kLanes) return false;  // near a tangent, or NaN
    if (across == 0) continue;
    if ((across & crossed) != 0 || (cones.sure_hits & (1u << s)) == 0) return false;
    crossed |= across;
    found = Lanes::select(crosses, Lanes::set(static_cast<double>(s)), found);
  }
  hit = found;
  return true;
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
  // The spheres a tile of kTile columns of the band may cross, the tile bounded around one of its
  // rays: the others would give every one of its rays a candidate of kRayFar.
  constexpr int kTile = kRayTile;
  constexpr int kTiles = (kRaySampleColumns + kTile - 1) / kTile;
  constexpr int kMiddleLane = kWidth / 2;
  const double step_length = std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
  const double lane_reach = std::max(kMiddleLane, kWidth - 1 - kMiddleLane) * spread;
  // The directions of the band's kWidth rows at the first column of each tile, at tile x kWidth:
  // a tile that is cast adds its columns' up again from there, the same additions giving the
  // same directions, where keeping every column's would make three stores of each.
  alignas(64) double first_x[kTiles * kWidth], first_y[kTiles * kWidth], first_z[kTiles * kWidth];
  const V step_x = Lanes::set(step.x);
  const V step_y = Lanes::set(step.y);
  const V step_z = Lanes::set(step.z);
  // Worked out for every tile before any is cast.
  FanShapes shapes;
  {
    V x = Lanes::load(start_x);
    V y = Lanes::load(start_y);
    V z = Lanes::load(start_z);
    for (int tile = 0; tile < kTiles; ++tile) {
      const int first = tile * kTile;
      const int last = std::min(first + kTile, kRaySampleColumns) - 1;
      const int middle = (first + last) / 2;
      Lanes::store(first_x + tile * kWidth, x);
      Lanes::store(first_y + tile * kWidth, y);
      Lanes::store(first_z + tile * kWidth, z);
      for (int i = first; i <= last; ++i) {
        if (i == middle) {
          alignas(64) double lanes[3][kWidth];
          Lanes::store(lanes[0], x);
          Lanes::store(lanes[1], y);
          Lanes::store(lanes[2], z);
          shapes.middle_x[tile] = lanes[0][kMiddleLane];
          shapes.middle_y[tile] = lanes[1][kMiddleLane];
          shapes.middle_z[tile] = lanes[2][kMiddleLane];
        }
        x = x + step_x;
        y = y + step_y;
        z = z + step_z;
      }
      shapes.reach[tile] = (last - middle) * step_length + lane_reach;
    }
  }
  const V miss = Lanes::set(static_cast<double>(kRayMiss));
  shapes.shape(kTiles);
  RayFan tile_fans[kTiles];
  for (int tile = 0; tile < kTiles; ++tile) tile_fans[tile] = fan_of(cones, shapes, tile);
  for (int tile = 0; tile < kTiles; ++tile) {
    const int first = tile * kTile;
    const int last = std::min(first + kTile, kRaySampleColumns) - 1;
    const std::uint32_t spheres = tile_fans[tile].spheres;
    // A tile that meets no sphere is all misses, nothing to normalise; one whose every ray is
    // sure to hit one sphere takes it.
    if (spheres == 0 || tile_fans[tile].hit != kRayMiss) {
      const auto s = static_cast<std::int8_t>(spheres == 0 ? kRayMiss : tile_fans[tile].hit);
      for (int lane = 0; lane < kWidth; ++lane) {
        tile_fill(slots + lane * stride + first, last + 1 - first, s);
      }
      continue;
    }
    // Whether each ray's side of every sphere's tangents can be told without normalising it.
    const bool sided = (spheres & ~cones.sided) == 0;
    V column_x = Lanes::load(first_x + tile * kWidth);
    V column_y = Lanes::load(first_y + tile * kWidth);
    V column_z = Lanes::load(first_z + tile * kWidth);
    for (int i = first; i <= last; ++i) {
      V x = column_x, y = column_y, z = column_z;
      column_x = column_x + step_x;
      column_y = column_y + step_y;
      column_z = column_z + step_z;
      const V square = x * x + y * y + z * z;
      V hit = miss;
      if (!sided || !sides_hit(scene, cones, spheres, x, y, z, square, hit)) {
        const V length = Lanes::root(square);
        x = x / length;
        y = y / length;
        z = z / length;
        hit = nearest_hit(scene, cones, spheres, x, y, z);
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
