// The span kernels of a vector path, included once per register width by raster_x86.cpp inside
// a namespace that defines Lanes: its register type V of kWidth 32-bit lanes and the few
// operations that need an instruction of their own. Columns go in groups of kWidth that start at
// a multiple of kWidth, so a group never leaves its row (640 is a multiple of every width); every
// lane outside the run, or whose depth test fails, stores back what it loaded, so each pixel and
// depth comes out as the plain kernels leave it, with no branch per pixel. The depth and texture
// accumulators wrap per lane as the plain ones do per column.
// No include guard: it is meant to be included more than once.

struct Spans {
  using V = Lanes::V;
  static constexpr int kWidth = Lanes::kWidth;

  // The first column of the group that holds x.
  static int group_of(int x) { return x & -kWidth; }

  // Lane masks read from two tables rather than compared against the run's ends: a load from
  // kStarts at kWidth - b sets the lanes from b on, one from kEnds at kWidth - e the lanes below
  // e. A row then needs no vector of its own for its ends; each table is one cache line, so no
  // load straddles two.
  alignas(64) static constexpr std::array<std::int32_t, 2 * kWidth> kStarts = [] {
    std::array<std::int32_t, 2 * kWidth> lanes{};
    for (int i = kWidth; i < 2 * kWidth; ++i) lanes[i] = -1;
    return lanes;
  }();
  alignas(64) static constexpr std::array<std::int32_t, 2 * kWidth> kEnds = [] {
    std::array<std::int32_t, 2 * kWidth> lanes{};
    for (int i = 0; i < kWidth; ++i) lanes[i] = -1;
    return lanes;
  }();

  // The lanes of each group that lie in the run, the groups taken in order from the first.
  class Columns {
   public:
    Columns(int x_begin, int x_end)
        : end_(x_end),
          first_(Lanes::load(kStarts.data() + kWidth - (x_begin - group_of(x_begin)))) {}
    // The group at x, after those before it.
    V inside(int x) const {
      return Lanes::both(first_, Lanes::load(kEnds.data() + kWidth - std::min(end_ - x, kWidth)));
    }
    void next() { first_ = Lanes::load(kStarts.data() + kWidth); }

   private:
    int end_;
    V first_;  // the lanes the run begins at in its first group; every lane in the later ones
  };

  // The same lanes found by comparing each group's columns with the run's ends, as the textured
  // kernel finds them: with the table's loads it drew no faster in the fill and sphere benchmarks.
  struct ComparedColumns {
    V column, before, end;
    ComparedColumns(int x_begin, int x_end)
        : column(Lanes::ramp(static_cast<std::uint32_t>(group_of(x_begin)), 1u)),
          before(Lanes::splat(static_cast<std::uint32_t>(x_begin - 1))),
          end(Lanes::splat(static_cast<std::uint32_t>(x_end))) {}
    V inside(int) const {
      return Lanes::both(Lanes::greater(column, before), Lanes::greater(end, column));
    }
    void next() { column = Lanes::add(column, Lanes::splat(kWidth)); }
  };

  // A 16.16 accumulator at each lane of the group that holds x_begin, the lane at x_begin
  // holding `at_begin`.
  static V accumulator(int x_begin, std::uint32_t at_begin, std::uint32_t step) {
    const auto before = static_cast<std::uint32_t>(x_begin - group_of(x_begin));
    return Lanes::ramp(at_begin - before * step, step);
  }

  // The lanes of a group, among those `inside`, whose 16.16 depth is nearer than the depth
  // buffer's: they receive that depth, and the mask of them is returned.
  static V depth_test(std::int32_t* depths, V z, V inside) {
    const V d = Lanes::depth_of(z);
    const V old = Lanes::load(depths);
    const V pass = Lanes::both(inside, Lanes::greater(old, d));
    Lanes::store(depths, Lanes::select(pass, d, old));
    return pass;
  }

  static void flat(Pixel32* row, int x_begin, int x_end, Pixel32 colour) {
    const V value = Lanes::splat(colour);
    Columns columns(x_begin, x_end);
    for (int x = group_of(x_begin); x < x_end; x += kWidth, columns.next()) {
      Lanes::store(row + x, Lanes::select(columns.inside(x), value, Lanes::load(row + x)));
    }
  }

  static void additive(Pixel32* row, int x_begin, int x_end, Pixel32 colour) {
    const V value = Lanes::splat(colour);
    Columns columns(x_begin, x_end);
    for (int x = group_of(x_begin); x < x_end; x += kWidth, columns.next()) {
      const V old = Lanes::load(row + x);
      Lanes::store(row + x, Lanes::select(columns.inside(x), Lanes::add_saturate(old, value), old));
    }
  }

  static void flat_depth(Pixel32* row, std::int32_t* depth_row, int x_begin, int x_end,
                         std::uint32_t z, std::uint32_t dz, Pixel32 colour) {
    const V value = Lanes::splat(colour);
    const V z_step = Lanes::splat(dz * kWidth);
    V zs = accumulator(x_begin, z, dz);
    Columns columns(x_begin, x_end);
    for (int x = group_of(x_begin); x < x_end; x += kWidth, columns.next()) {
      const V pass = depth_test(depth_row + x, zs, columns.inside(x));
      Lanes::store(row + x, Lanes::select(pass, value, Lanes::load(row + x)));
      zs = Lanes::add(zs, z_step);
    }
  }

  static void textured(Pixel32* row, std::int32_t* depth_row, int x_begin, int x_end,
                       TexturedRun run, const Pixel32* texels) {
    const V z_step = Lanes::splat(run.dz * kWidth);
    const V u_step = Lanes::splat(run.du * kWidth);
    const V v_step = Lanes::splat(run.dv * kWidth);
    V zs = accumulator(x_begin, run.z, run.dz);
    V us = accumulator(x_begin, run.u, run.du);
    V vs = accumulator(x_begin, run.v, run.dv);
    ComparedColumns columns(x_begin, x_end);
    for (int x = group_of(x_begin); x < x_end; x += kWidth, columns.next()) {
      const V pass = depth_test(depth_row + x, zs, columns.inside(x));
      // Every lane's index is a texel of the texture, whether it draws or not.
      const V texel = Lanes::gather(texels, Lanes::texel_index(us, vs));
      Lanes::store(row + x, Lanes::select(pass, texel, Lanes::load(row + x)));
      zs = Lanes::add(zs, z_step);
      us = Lanes::add(us, u_step);
      vs = Lanes::add(vs, v_step);
    }
  }
};
