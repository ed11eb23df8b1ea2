// What assimp, a 3DS reader nobody here wrote, sees in a file: the objects of its scene graph with
// their faces, distinct vertex positions and faces per material, and its cameras and lights. It
// splits an object into one mesh per material and repeats vertices, so vertices are compared as
// distinct positions, which neither changes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

struct AssimpObject {
  std::string name;
  int faces = 0;
  int positions = 0;  // distinct vertex positions its faces use
  std::map<std::string, int> faces_by_material;
};

struct AssimpView {
  std::vector<AssimpObject> objects;  // in the file's order
  int cameras = -1;
  int lights = -1;
  std::string log;  // assimp's output, for failure messages
};

inline std::string assimp_run(const std::string& command) {
  std::string output;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
  if (!pipe) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, n);
  return output;
}

inline int assimp_count(const std::string& info, const std::string& label) {
  const std::size_t at = info.find(label);
  if (at == std::string::npos) return -1;
  return std::stoi(info.substr(at + label.size()));
}

// `assimp info` for the scene graph and the counts, `assimp export` to OBJ for the faces: the OBJ
// writer names each mesh's group after the index of the 3DS object it came from and keeps one
// vertex per distinct position.
inline AssimpView assimp_view(const std::filesystem::path& file) {
  AssimpView view;
  const std::string info = assimp_run("assimp info '" + file.string() + "'");
  view.log = info;
  view.cameras = assimp_count(info, "Cameras:");
  view.lights = assimp_count(info, "Lights:");
  const std::size_t graph = info.find("Node hierarchy:");
  if (graph == std::string::npos) return view;
  std::istringstream lines(info.substr(graph));
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t mesh = line.find(" (mesh ");
    const std::size_t branch = line.find("\u2574");  // the tree's "╴" before a node name
    if (mesh == std::string::npos || branch == std::string::npos) continue;
    const std::size_t name = branch + std::string("\u2574").size();
    view.objects.push_back({line.substr(name, mesh - name), 0, 0, {}});
  }

  const std::filesystem::path obj = file.string() + ".obj";
  view.log += assimp_run("assimp export '" + file.string() + "' '" + obj.string() + "'");
  std::ifstream in(obj);
  std::vector<std::set<long>> used(view.objects.size());
  int group = -1;
  std::string material;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "g") {
      words >> group;
    } else if (word == "usemtl") {
      words >> material;
    } else if (word == "f" && group >= 0 && group < static_cast<int>(view.objects.size())) {
      AssimpObject& object = view.objects[static_cast<std::size_t>(group)];
      ++object.faces;
      ++object.faces_by_material[material];
      while (words >> word) used[static_cast<std::size_t>(group)].insert(std::stol(word));
    }
  }
  for (std::size_t i = 0; i < view.objects.size(); ++i) {
    view.objects[i].positions = static_cast<int>(used[i].size());
  }
  return view;
}
