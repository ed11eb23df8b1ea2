#include "tools/assets/art_models.h"

#include <cmath>
#include <numbers>

#include "tools/assets/art_models_shapes.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The renderer lights a face with its material's colour times, per light, the light's range
// (1000) over its distance and the cosine of its angle: a light at 1000 units lends the colour as
// it stands, a nearer one more. Colours below are chosen for the distances of their scene.
TdsMaterial solid(const char* name, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  TdsMaterial m;
  m.name = name;
  m.diffuse = {red, green, blue};
  m.shading = TdsShading::kMetal;  // flat, lit in the material's own colour
  return m;
}

// Flat lit like `solid`, then added to the frame rather than depth-tested: a glow.
TdsMaterial glow(const char* name, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  TdsMaterial m = solid(name, red, green, blue);
  m.additive = true;
  return m;
}

TdsLight omni(const char* name, Point3 at, std::uint8_t red, std::uint8_t green,
              std::uint8_t blue) {
  TdsLight light;
  light.name = name;
  light.position = {static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z)};
  light.colour = {red, green, blue};
  return light;
}

TdsPoint point(Point3 p) {
  return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

TdsCamera camera(const char* name, Point3 position, Point3 target, float lens) {
  TdsCamera c;
  c.name = name;
  c.position = point(position);
  c.target = point(target);
  c.lens = lens;
  return c;
}

// A pine: a trunk and two stacked cones of needles, standing on `base`.
void pine(TdsMesh& mesh, Point3 base, double height, std::uint32_t seed) {
  const double s = height / 95.0;
  shape_lathe(mesh, {{5 * s, 30 * s, "bark"}, {5 * s, -6 * s, "bark"}}, 7, {base});
  shape_lathe(mesh,
              {{0, 95 * s, "needles"},
               {17 * s, 62 * s, "needles"},
               {10 * s, 62 * s, "needles"},
               {25 * s, 32 * s, "needles"},
               {0, 32 * s, "needles"}},
              9, {base, 0.3 * seed}, 0.06, seed);
}

// Moves every vertex so that the vertex mean lies on the z axis: the renderer turns an object
// about that mean, and a turning model should turn about its own middle.
void centre_on_axis(TdsMesh& mesh) {
  Point3 mean;
  for (const TdsPoint& v : mesh.vertices) {
    mean.x += v.x;
    mean.y += v.y;
  }
  const double n = static_cast<double>(mesh.vertices.size());
  shape_shift(mesh, 0, {-mean.x / n, -mean.y / n, 0.0});
}

// A modeller keeps a keyframer node for everything in its scene, animated or not, and readers
// that build a scene graph rely on that: nodes without a track are added for whatever has none.
TdsFile with_all_nodes(TdsFile file) {
  const auto has = [&](TdsNode::Kind kind, const std::string& name) {
    for (const TdsNode& node : file.nodes) {
      if (node.kind == kind && node.name == name) return true;
    }
    return false;
  };
  std::vector<TdsNode> missing;
  for (const TdsMesh& mesh : file.meshes) {
    if (!has(TdsNode::Kind::kObject, mesh.name))
      missing.push_back({TdsNode::Kind::kObject, mesh.name, {}});
  }
  for (const TdsCamera& camera : file.cameras) {
    for (const TdsNode::Kind kind : {TdsNode::Kind::kCamera, TdsNode::Kind::kTarget}) {
      if (!has(kind, camera.name)) missing.push_back({kind, camera.name, {}});
    }
  }
  for (const TdsLight& light : file.lights) {
    const TdsNode::Kind kind = light.spot ? TdsNode::Kind::kSpot : TdsNode::Kind::kOmni;
    if (!has(kind, light.name)) missing.push_back({kind, light.name, {}});
  }
  file.nodes.insert(file.nodes.end(), missing.begin(), missing.end());
  return file;
}

}  // namespace

TdsFile model_sky() {
  constexpr float kIslandScale = 1.35f;
  TdsFile file;
  file.materials = {solid("grass", 86, 158, 62), solid("soil", 112, 82, 54),
                    solid("rock", 128, 112, 98), solid("stone", 214, 204, 186),
                    solid("roof", 176, 70, 50),  solid("window", 255, 214, 120),
                    solid("bark", 96, 64, 42),   solid("needles", 46, 118, 64)};
  TdsMesh island;
  island.name = "island";
  // The rock hangs below a domed lawn, its rim a band of soil.
  shape_lathe(island,
              {{0, 16, "grass"},
               {60, 14, "grass"},
               {120, 10, "grass"},
               {165, 4, "soil"},
               {160, -6, "rock"},
               {146, -34, "rock"},
               {120, -70, "rock"},
               {88, -104, "rock"},
               {52, -140, "rock"},
               {22, -172, "rock"},
               {0, -192, "rock"}},
              28, {}, 0.07, 11);
  // A round tower with a pointed roof and three lit windows.
  const Point3 tower{46, 24, 6};
  shape_lathe(island,
              {{0, 168, "roof"},
               {32, 120, "roof"},
               {23, 120, "stone"},
               {23, 16, "stone"},
               {28, 8, "stone"},
               {0, 8, "stone"}},
              14, {tower});
  for (int w = 0; w < 3; ++w) {
    const double turn = -kPi / 2 + w * 2.2;
    const double z = 58 + 22 * w;
    shape_box(island, "window", {21, -4, z}, {25, 4, z + 13}, {tower, turn});
  }
  pine(island, {-62, -44, 10}, 92, 3);
  pine(island, {-22, 72, 10}, 74, 5);
  pine(island, {78, -70, 9}, 66, 7);
  pine(island, {-104, 24, 8}, 80, 9);
  pine(island, {100, 58, 8}, 58, 13);
  // Small rocks drifting around the island, carried round with it.
  const Point3 drift[] = {{215, -40, -30}, {-200, -110, 10}, {-60, 220, -60}, {150, 170, 30}};
  for (int i = 0; i < 4; ++i) {
    const double r = 16 + 5 * i;
    shape_lathe(
        island,
        {{0, r, "grass"}, {r, r * 0.3, "rock"}, {r * 0.6, -r, "rock"}, {0, -r * 1.8, "rock"}}, 7,
        {drift[i], 0.7 * i}, 0.15, 20 + static_cast<std::uint32_t>(i));
  }
  centre_on_axis(island);
  // The fog takes every surface beyond 400 units: the island is built large and seen from far
  // enough that its far half and the rocks behind it lie beyond, while its near rim stays clear.
  for (TdsPoint& v : island.vertices) {
    v.x *= kIslandScale;
    v.y *= kIslandScale;
    v.z *= kIslandScale;
  }
  file.meshes.push_back(std::move(island));
  file.lights = {omni("sun", {-620, -520, 640}, 255, 238, 210),
                 omni("skyfill", {1500, 1100, 1400}, 150, 170, 255),
                 omni("bounce", {0, -200, -2500}, 120, 140, 120)};
  file.cameras = {camera("skycam", {0, -470, 160}, {0, 0, 100}, 70.0f)};
  return file;
}

TdsFile model_house() {
  constexpr double kEaves = 92.0;      // height of the roof's underside
  constexpr double kUnderEaves = 2.0;  // the walls' and beams' clearance below it
  TdsFile file;
  // Omni light 0 circles the house 300 units out, so its colours are lent about three times over.
  file.materials = {solid("wall", 80, 68, 54), solid("timber", 48, 32, 22),
                    solid("roof", 62, 26, 22), solid("window", 110, 92, 40),
                    solid("door", 58, 36, 20), solid("chimney", 66, 46, 38),
                    solid("lawn", 14, 30, 14), solid("path", 72, 64, 52),
                    solid("bark", 46, 32, 22), solid("needles", 22, 54, 30)};
  TdsMesh ground;
  ground.name = "ground";
  shape_lathe(ground, {{280, 0, "lawn"}, {280, -8, "lawn"}}, 36, {});
  shape_box(ground, "path", {-16, -250, -2}, {16, -76, 1});
  file.meshes.push_back(std::move(ground));

  TdsMesh house;
  house.name = "house";
  // The walls and the beams end a little under the roof (its underside is 92 up): a wall or a
  // beam reaching into the roof lies only a few units under its slope near the eaves, close
  // enough for the depth interpolation to let it through in a broken line.
  shape_box(house, "wall", {-110, -75, 0}, {110, 75, kEaves - kUnderEaves});
  // Beams along the eaves and the corners.
  shape_box(house, "timber", {-112, -77, kEaves - kUnderEaves - 6}, {112, 77, kEaves - kUnderEaves});
  for (const double x : {-112.0, 106.0}) {
    for (const double y : {-77.0, 71.0})
      shape_box(house, "timber", {x, y, 0}, {x + 6, y + 6, kEaves - kUnderEaves - 6});
  }
  // The gable roof: a triangle across y, drawn out along x over the eaves.
  shape_prism(house, "roof", {{-92, kEaves, 0}, {92, kEaves, 0}, {0, 168, 0}}, -122, 122,
              {{0, 0, 0}, kPi / 2, kPi / 2});
  shape_box(house, "chimney", {52, 20, 110}, {74, 42, 196});
  shape_box(house, "door", {-16, -78, 0}, {16, -75, 58});
  for (const double x : {-72.0, 48.0}) {
    shape_box(house, "window", {x, -78, 44}, {x + 26, -75, 74});
    shape_box(house, "window", {x, 75, 44}, {x + 26, 78, 74});
  }
  for (const double y : {-26.0, 10.0}) {
    shape_box(house, "window", {-113, y, 44}, {-110, y + 18, 72});
    shape_box(house, "window", {110, y, 44}, {113, y + 18, 72});
  }
  file.meshes.push_back(std::move(house));

  TdsMesh trees;
  trees.name = "trees";
  pine(trees, {172, 126, 0}, 150, 2);
  pine(trees, {-186, 104, 0}, 132, 4);
  pine(trees, {-160, -150, 0}, 118, 6);
  pine(trees, {196, -118, 0}, 104, 8);
  pine(trees, {22, 218, 0}, 126, 10);
  file.meshes.push_back(std::move(trees));

  file.lights = {omni("lantern", {300, 0, 260}, 255, 220, 160),
                 omni("moon", {-400, 900, 2000}, 140, 160, 220)};
  file.cameras = {camera("housecam", {300, 0, 300}, {0, 0, 150}, 50.0f)};
  return file;
}

TdsFile model_depth() {
  TdsFile file;
  // The camera swings through the middle of the scene: the objects stand where its path never
  // comes within 30 units of them. The first omni light rides with the camera, 100 to 300 units
  // from the objects: colours are kept low and burn bright facing it.
  file.materials = {solid("brass", 46, 38, 22), solid("crystal", 20, 42, 58),
                    solid("enamel", 56, 18, 42)};
  TdsMesh cog;
  cog.name = "cog";
  std::vector<Point3> teeth, hole;
  constexpr int kTeeth = 12;
  for (int k = 0; k < 4 * kTeeth; ++k) {
    // Each tooth: rise, top, fall, root, as four corners of the outline.
    const double angle = 2 * kPi * (k / 4 + (k % 4) * 0.25) / kTeeth;
    const double r = (k % 4 == 1 || k % 4 == 2) ? 64.0 : 50.0;
    teeth.push_back({r * std::cos(angle), r * std::sin(angle), 0});
    hole.push_back({17 * std::cos(angle), 17 * std::sin(angle), 0});
  }
  shape_holed_prism(cog, "brass", teeth, hole, -11, 11, {{28, -48, 24}, 0.0, 1.1});
  file.meshes.push_back(std::move(cog));

  TdsMesh gem;
  gem.name = "crystal";
  shape_lathe(gem,
              {{0, 70, "crystal"},
               {27, 24, "crystal"},
               {38, 0, "crystal"},
               {27, -24, "crystal"},
               {0, -70, "crystal"}},
              8, {{-70, 84, 22}, 0.2, 0.4});
  file.meshes.push_back(std::move(gem));

  TdsMesh knot;
  knot.name = "knot";
  constexpr double kKnotScale = 19.0, kTubeRadius = 9.0;
  const auto curve = [](double s) {
    return Point3{std::sin(s) + 2 * std::sin(2 * s), std::cos(s) - 2 * std::cos(2 * s),
                  -std::sin(3 * s)};
  };
  constexpr int kAlong = 120, kAround = 8;
  shape_tube(knot, "enamel", kAlong, kAround,
             [&](int i, int j) {
               const double s = 2 * kPi * i / kAlong;
               const Point3 c = curve(s);
               // The tangent never points along z (its xy part is at least 3 long), so the cross
               // product with z gives a frame that turns smoothly along the whole knot.
               const Point3 t{std::cos(s) + 4 * std::cos(2 * s), -std::sin(s) + 4 * std::sin(2 * s),
                              -3 * std::cos(3 * s)};
               Point3 n{t.y, -t.x, 0};
               const double nl = std::hypot(n.x, n.y);
               n = {n.x / nl, n.y / nl, 0};
               Point3 b{t.y * n.z - t.z * n.y, t.z * n.x - t.x * n.z, t.x * n.y - t.y * n.x};
               const double bl = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
               b = {b.x / bl, b.y / bl, b.z / bl};
               const double a = 2 * kPi * j / kAround;
               return Point3{
                   kKnotScale * c.x + kTubeRadius * (std::cos(a) * n.x + std::sin(a) * b.x),
                   kKnotScale * c.y + kTubeRadius * (std::cos(a) * n.y + std::sin(a) * b.y),
                   kKnotScale * c.z + kTubeRadius * (std::cos(a) * n.z + std::sin(a) * b.z)};
             },
             {{122, 104, -7}});
  file.meshes.push_back(std::move(knot));

  file.lights = {omni("eye", {0, -220, 0}, 255, 250, 240),
                 omni("deep", {1800, 1600, -900}, 90, 140, 200)};
  file.cameras = {camera("depthcam", {0, -220, 0}, {0, 0, 0}, 60.0f)};
  return file;
}

TdsFile model_stars() {
  constexpr std::uint32_t kLoopFrames = 320;  // 20 s of the music timer, then it wraps
  constexpr int kKeys = 9;                    // 8 spans; the last key repeats the first
  constexpr double kLookBelow = -200.0;       // height of the camera's target under the planet
  TdsFile file;
  file.start_frame = 0;
  file.end_frame = kLoopFrames;
  file.materials = {solid("planet", 48, 70, 130), solid("ring", 120, 104, 80),
                    glow("gold", 200, 150, 50), glow("white", 150, 150, 170),
                    glow("rose", 200, 80, 120)};
  const auto frame_of = [](int k) {
    return static_cast<std::uint32_t>(k) * kLoopFrames / (kKeys - 1);
  };

  TdsMesh planet;
  planet.name = "planet";
  std::vector<ProfilePoint> globe;
  for (int k = 0; k <= 12; ++k) {
    const double a = kPi * k / 12;
    globe.push_back({(k % 12 == 0) ? 0.0 : 62 * std::sin(a), 62 * std::cos(a), "planet"});
  }
  shape_lathe(planet, globe, 24, {});
  std::vector<Point3> outer, inner;
  for (int k = 0; k < 48; ++k) {
    const double a = 2 * kPi * k / 48;
    outer.push_back({118 * std::cos(a), 118 * std::sin(a), 0});
    inner.push_back({84 * std::cos(a), 84 * std::sin(a), 0});
  }
  shape_holed_prism(planet, "ring", outer, inner, -1.5, 1.5, {{}, 0.3, 0.35});
  file.meshes.push_back(std::move(planet));
  file.nodes.push_back({TdsNode::Kind::kObject, "planet", {{0, {0, 0, 0}}}});

  struct Orbit {
    const char* material;
    double radius, height, phase, turns, size;
  };
  // Radius, height and size keep every star 40 units and more clear of the camera's circle.
  constexpr Orbit kOrbits[] = {{"gold", 180, 30, 0.0, 1, 60},   {"white", 235, -60, 1.1, -1, 48},
                               {"rose", 140, -20, 2.3, 2, 44},  {"gold", 240, 80, 3.4, -1, 54},
                               {"white", 200, 110, 4.4, 1, 40}, {"rose", 230, -110, 5.3, 1, 56}};
  for (int s = 0; s < 6; ++s) {
    const Orbit& o = kOrbits[s];
    const auto at = [&](int k) {
      const double a = o.phase + o.turns * 2 * kPi * k / (kKeys - 1);
      return Point3{o.radius * std::cos(a), o.radius * std::sin(a),
                    o.height + 30 * std::sin(2 * a)};
    };
    TdsMesh star;
    star.name = "star" + std::to_string(s + 1);
    shape_star(star, o.material, 5, o.size, o.size * 0.42, o.size * 0.45,
               {at(0), 0.9 * s, 0.5 + 0.4 * s});
    TdsNode node{TdsNode::Kind::kObject, star.name, {}};
    for (int k = 0; k < kKeys; ++k) node.keys.push_back({frame_of(k), point(at(k % (kKeys - 1)))});
    file.nodes.push_back(std::move(node));
    file.meshes.push_back(std::move(star));
  }

  // The camera circles once per loop, rising and falling, and looks below the planet: the planet
  // rides high in the frame, clear of the bright band through the middle where the credits lie.
  TdsNode eye{TdsNode::Kind::kCamera, "starcam", {}};
  TdsNode look{TdsNode::Kind::kTarget, "starcam", {}};
  for (int k = 0; k < kKeys; ++k) {
    const double a = -kPi / 2 + 2 * kPi * (k % (kKeys - 1)) / (kKeys - 1);
    eye.keys.push_back(
        {frame_of(k), point({360 * std::cos(a), 360 * std::sin(a), 90 + 60 * std::sin(2 * a)})});
    look.keys.push_back(
        {frame_of(k), point({40 * std::sin(a), 40 * std::cos(a), kLookBelow + 10 * std::sin(a)})});
  }
  file.cameras = {camera("starcam", {eye.keys[0].value.x, eye.keys[0].value.y, eye.keys[0].value.z},
                         {look.keys[0].value.x, look.keys[0].value.y, look.keys[0].value.z},
                         60.0f)};
  file.nodes.push_back(std::move(eye));
  file.nodes.push_back(std::move(look));
  file.lights = {omni("sun", {-520, -420, 320}, 255, 244, 220),
                 omni("nebula", {900, 700, -600}, 160, 120, 255)};
  return file;
}

TdsFile model_normal() {
  constexpr int kRings = 11, kColumns = 20;
  constexpr double kRadius = 92.0;
  TdsFile file;
  // Indigo and amber, the colours of its picture and strip.
  file.materials = {solid("skin", 56, 34, 108), solid("band", 150, 92, 28)};
  TdsMesh ball;
  ball.name = "ball";
  // Poles first, then the rings from top to bottom: the scene reads vertex 20 i + j + 2 as
  // ring i, column j.
  shape_vertex(ball, {0, 0, kRadius});
  shape_vertex(ball, {0, 0, -kRadius});
  for (int i = 0; i < kRings; ++i) {
    const double polar = kPi * (i + 1) / (kRings + 1);
    for (int j = 0; j < kColumns; ++j) {
      const double a = 2 * kPi * j / kColumns;
      shape_vertex(ball, {kRadius * std::sin(polar) * std::cos(a),
                          kRadius * std::sin(polar) * std::sin(a), kRadius * std::cos(polar)});
    }
  }
  const auto v = [](int i, int j) {
    return static_cast<std::uint16_t>(2 + i * kColumns + j % kColumns);
  };
  const auto material = [](int i, int j) { return ((i + j / 2) % 2 == 0) ? "skin" : "band"; };
  for (int j = 0; j < kColumns; ++j) {
    shape_face(ball, material(-1, j), 0, v(0, j), v(0, j + 1));
    for (int i = 0; i + 1 < kRings; ++i) {
      shape_face(ball, material(i, j), v(i, j), v(i + 1, j), v(i + 1, j + 1), 0b110);
      shape_face(ball, material(i, j), v(i, j), v(i + 1, j + 1), v(i, j + 1), 0b011);
    }
    shape_face(ball, material(kRings, j), 1, v(kRings - 1, j + 1), v(kRings - 1, j));
  }
  shape_orient(ball, 0);
  ball.mapping.push_back({0.5f, 0.0f});
  ball.mapping.push_back({0.5f, 1.0f});
  for (int i = 0; i < kRings; ++i) {
    for (int j = 0; j < kColumns; ++j) {
      ball.mapping.push_back(
          {static_cast<float>(j) / kColumns, static_cast<float>(i + 1) / (kRings + 1)});
    }
  }
  file.meshes.push_back(std::move(ball));
  file.lights = {omni("key", {-420, -520, 380}, 255, 240, 220),
                 omni("fill", {1400, -700, -1200}, 160, 120, 255)};
  file.cameras = {camera("ballcam", {0, -245, 30}, {0, 0, 0}, 85.0f)};
  return file;
}

TdsFile model_torus() {
  TdsFile file;
  file.materials = {solid("gold", 206, 160, 64), solid("steel", 136, 160, 196),
                    solid("copper", 196, 104, 62)};
  struct Ring {
    const char* name;
    const char* material;
    double radius, tube, turn, tilt;
  };
  // Concentric, each tube clear of the next whatever the turns: 134..166, 95..121, 57..79.
  constexpr Ring kRings[] = {{"outer", "gold", 150, 16, 0.0, kPi / 2},
                             {"middle", "steel", 108, 13, kPi / 2, kPi / 2},
                             {"inner", "copper", 68, 11, kPi / 4, kPi / 3}};
  for (const Ring& r : kRings) {
    TdsMesh torus;
    torus.name = r.name;
    constexpr int kAlong = 48, kAround = 12;
    shape_tube(torus, r.material, kAlong, kAround,
               [&](int i, int j) {
                 const double a = 2 * kPi * i / kAlong, b = 2 * kPi * j / kAround;
                 const double d = r.radius + r.tube * std::cos(b);
                 return Point3{d * std::cos(a), d * std::sin(a), r.tube * std::sin(b)};
               },
               {{}, r.turn, r.tilt});
    file.meshes.push_back(std::move(torus));
  }
  file.lights = {omni("key", {-500, -600, 500}, 255, 236, 200),
                 omni("fill", {1500, -500, -700}, 120, 150, 255)};
  file.cameras = {camera("ringcam", {0, -265, 35}, {0, 0, 0}, 85.0f)};
  return file;
}

std::vector<LibraryMember> model_members() {
  const auto bytes = [](TdsFile file) { return tds_write(with_all_nodes(std::move(file))); };
  return {{"skyb.3ds", bytes(model_sky())},      {"hda.3ds", bytes(model_house())},
          {"depth.3ds", bytes(model_depth())},   {"stars.3ds", bytes(model_stars())},
          {"normal.3ds", bytes(model_normal())}, {"torus.3ds", bytes(model_torus())}};
}
