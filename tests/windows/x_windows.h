// The program's windows seen from outside, as a user's tools see them: the window tree that
// xwininfo lists, screenshots by ImageMagick's import, and the pixels of a screenshot.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "window_test_support.h"

namespace x_windows {

// One window of a tree, its position on the screen.
struct Window {
  std::string id;  // as xwininfo writes it (0x...) or xdotool (decimal)
  int x = 0, y = 0, width = 0, height = 0;
  int parent = -1;  // index in the tree, -1 for the top's children
  std::vector<int> children;
  bool leaf() const { return children.empty(); }
  int centreX() const { return x + width / 2; }
  int centreY() const { return y + height / 2; }
};

// Every window below the top-level window `id`, in xwininfo's order.
inline std::vector<Window> tree(const std::string& id) {
  std::vector<Window> windows;
  std::istringstream lines(window_test::output("xwininfo -tree -id " + id));
  static const std::regex line(
      R"(^( *)(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$)");
  std::vector<std::pair<std::size_t, int>> open;  // indentation and index of the ancestors
  std::string text;
  while (std::getline(lines, text)) {
    std::smatch m;
    if (!std::regex_match(text, m, line)) continue;
    Window w;
    std::size_t indent = m[1].length();
    w.id = m[2];
    w.width = std::stoi(m[3]);
    w.height = std::stoi(m[4]);
    w.x = std::stoi(m[5]);
    w.y = std::stoi(m[6]);
    while (!open.empty() && open.back().first >= indent) open.pop_back();
    w.parent = open.empty() ? -1 : open.back().second;
    int index = static_cast<int>(windows.size());
    if (w.parent >= 0) windows[static_cast<std::size_t>(w.parent)].children.push_back(index);
    windows.push_back(w);
    open.emplace_back(indent, index);
  }
  return windows;
}

// The size of a top-level window, "WxH", or empty when it is not viewable.
inline std::string viewableSize(const std::string& id) {
  std::string info = window_test::output("xwininfo -id " + id, 5);
  if (info.find("Map State: IsViewable") == std::string::npos) return "";
  std::smatch w, h;
  static const std::regex width(R"(Width: (\d+))"), height(R"(Height: (\d+))");
  if (!std::regex_search(info, w, width) || !std::regex_search(info, h, height)) return "";
  return w[1].str() + "x" + h[1].str();
}

// The viewable top-level windows whose title matches the regular expression (xdotool's).
inline std::vector<std::string> visibleWindows(const std::string& title) {
  std::vector<std::string> ids;
  std::istringstream lines(
      window_test::output("xdotool search --onlyvisible --name '" + title + "'", 5));
  for (std::string id; std::getline(lines, id);) {
    if (!id.empty()) ids.push_back(id);
  }
  return ids;
}

// Waits for a viewable window of that title other than `except`; its id, or empty.
inline std::string waitForWindow(const std::string& title, const std::string& except = "",
                                 double seconds = 30) {
  std::string found;
  window_test::waitFor(
      [&] {
        for (const std::string& id : visibleWindows(title)) {
          if (id != except) found = id;
        }
        return !found.empty();
      },
      seconds);
  return found;
}

// The row of buttons of the preselection window or the dialog: the window whose children are all
// leaves, at least three of them, above everything else; sorted from left to right.
inline std::vector<Window> buttonRow(const std::vector<Window>& windows) {
  for (const Window& w : windows) {
    if (w.children.size() < 3) continue;
    bool leaves = true;
    for (int c : w.children) leaves = leaves && windows[static_cast<std::size_t>(c)].leaf();
    if (!leaves) continue;
    std::vector<Window> row;
    for (int c : w.children) row.push_back(windows[static_cast<std::size_t>(c)]);
    std::sort(row.begin(), row.end(), [](const Window& a, const Window& b) { return a.x < b.x; });
    return row;
  }
  return {};
}

// An RGB screenshot.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  bool empty() const { return rgb.empty(); }
  std::uint32_t at(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return (static_cast<std::uint32_t>(rgb[i]) << 16) | (rgb[i + 1] << 8) | rgb[i + 2];
  }
};

// Reads the pixels of an image file (through ImageMagick's convert).
inline Image readImage(const std::string& file) {
  Image image;
  const std::string ppm = file + ".ppm";
  if (window_test::run("convert '" + file + "' '" + ppm + "'") != 0) return image;
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> image.width >> image.height >> maxValue;
  in.get();
  if (magic != "P6" || maxValue != 255 || image.width <= 0 || image.height <= 0) return Image{};
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()),
          static_cast<std::streamsize>(image.rgb.size()));
  std::remove(ppm.c_str());
  if (!in) return Image{};
  return image;
}

// Takes a screenshot of a window (any window of a tree) into `png`, kept for whoever looks at a
// failure, and reads its pixels.
inline Image screenshot(const std::string& id, const std::string& png) {
  if (window_test::run("import -window " + id + " '" + png + "'") != 0) return Image{};
  return readImage(png);
}

// How many pixels of the rectangle satisfy the test.
template <typename Test>
int countPixels(const Image& image, int left, int top, int right, int bottom, Test test) {
  int count = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, image.height); ++y) {
    for (int x = std::max(left, 0); x < std::min(right, image.width); ++x) {
      if (test(image.at(x, y))) ++count;
    }
  }
  return count;
}

inline bool dark(std::uint32_t pixel) {
  return ((pixel >> 16) & 0xFF) < 90 && ((pixel >> 8) & 0xFF) < 90 && (pixel & 0xFF) < 90;
}

}  // namespace x_windows
