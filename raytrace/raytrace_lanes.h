// The body of a vector row caster, included once per register width by raytrace_x86.cpp inside a
// namespace that defines Lanes: its register type V of kWidth doubles and the few operations that
// need an instruction of their own. Every lane does the plain path's arithmetic in the plain
// path's order, with no fused multiply-add, so each sample comes out bit for bit the same.
// No include guard: it is meant to be included more than once.

// See RayRowCast.
void row_cast(const RayScene& scene, const RaySphereCones& cones, RayVector start, RayVector step,
              RaySample* row) {
  using V = Lanes::V;
  constexpr int kWidth = Lanes::kWidth;
  // The directions past the row's end are cast with the rest and dropped.
  constexpr int kPadded = (kRaySampleColumns + kWidth - 1) / kWidth * kWidth;
  alignas(32) double across_x[kPadded];
  alignas(32) double across_y[kPadded];
  alignas(32) double across_z[kPadded];
  RayVector direction = start;
  for (int i = 0; i < kPadded; ++i) {
    across_x[i] = direction.x;
    across_y[i] = direction.y;
    across_z[i] = direction.z;
    direction = {direction.x + step.x, direction.y + step.y, direction.z + step.z};
  }
  const V zero = Lanes::set(0.0);
  const V far = Lanes::set(kRayFar);
  // The spheres a fan of kFan neighbouring rays may cross: the others would give every one of
  // its rays a candidate of kRayFar.
  constexpr int kFan = 32;
  static_assert(kFan % kWidth == 0);
  std::uint32_t fan_spheres = 0;
  const double step_length = std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
  for (int i = 0; i < kPadded; i += kWidth) {
    if (i % kFan == 0) {
      const int last = std::min(i + kFan, kPadded) - 1;
      const int middle = (i + last) / 2;
      fan_spheres = ray_fan_spheres(cones, {across_x[middle], across_y[middle], across_z[middle]},
                                    (last - middle) * step_length);
    }
    if (fan_spheres == 0) {  // a fan that meets no sphere: all misses, nothing to normalise
      for (int lane = 0; lane < kWidth && i + lane < kRaySampleColumns; ++lane)
        row[i + lane] = ray_sample_of(scene, kRayMiss);
      continue;
    }
    V x = Lanes::load(across_x + i);
    V y = Lanes::load(across_y + i);
    V z = Lanes::load(across_z + i);
    const V length = Lanes::root(x * x + y * y + z * z);
    x = x / length;
    y = y / length;
    z = z / length;
    V best = far;
    V hit = Lanes::set(static_cast<double>(kRayMiss));
    for (std::uint32_t left = fan_spheres; left != 0; left &= left - 1) {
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
    std::int32_t slots[kWidth];
    Lanes::store_slots(hit, slots);
    for (int lane = 0; lane < kWidth && i + lane < kRaySampleColumns; ++lane)
      row[i + lane] = ray_sample_of(scene, slots[lane]);
  }
}
