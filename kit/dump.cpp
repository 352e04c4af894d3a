/*
 * Turns a recorded page into text lines and, when ZELMOR_KIT_DUMP names a directory, writes them
 * there as numbered files. pageDumpLines visits each primitive with LineWriter, which rounds
 * coordinates to whole page units and writes colours as hex. writeDump numbers files with one
 * counter shared by page dumps and widget dumps. dumpPageIfAsked also replays a file device's page
 * through the PDF writer, beside its text.
 */
#include "kit/dump.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kit/devices.h"
#include "kit/text.h"

namespace kit {

namespace {

// Two lower-case hex digits per channel, so {255, 128, 0} gives "ff8000"; the eight bytes hold the
// six digits and the terminating zero.
std::string hex(const Rgb& c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02x%02x%02x", c.r, c.g, c.b);
  return buffer;
}

// Halves round away from zero: 12.5 becomes 13 and -12.5 becomes -13.
long whole(double v) {
  return std::lround(v);
}

// Pairs are "x,y" joined by single blanks, e.g. "0,0 2970,2100"; an empty list gives an empty
// string.
std::string points(const std::vector<Point>& list) {
  std::string out;
  for (const Point& p : list) {
    if (!out.empty()) out += ' ';
    out += std::to_string(whole(p.x)) + ',' + std::to_string(whole(p.y));
  }
  return out;
}

// The leading blank lets the result follow the previous field directly; without a clip nothing is
// added.
std::string clipText(const std::optional<ClipRect>& clip) {
  if (!clip) return "";
  return " clip=" + std::to_string(whole(clip->x)) + ',' + std::to_string(whole(clip->y)) + ',' +
         std::to_string(whole(clip->width)) + ',' + std::to_string(whole(clip->height));
}

const char* styleName(LineStyle style) {
  switch (style) {
    case LineStyle::Solid:
      return "SOLID";
    case LineStyle::Dot:
      return "DOT";
    case LineStyle::Dash:
      return "DASH";
    case LineStyle::ChainDash:
      return "CHNDSH";
    case LineStyle::ChainDot:
      return "CHNDOT";
    case LineStyle::DashMid:
      return "DASHM";
    case LineStyle::DotLong:
      return "DOTL";
    case LineStyle::DashLong:
      return "DASHL";
  }
  return "SOLID";
}

// One overload per alternative of Primitive, so std::visit finds a writer for every kind; a
// polyline's line names its style, not its dash lengths.
struct LineWriter {
  std::string operator()(const Fill& fill) const { return "fill rgb=" + hex(fill.color); }
  std::string operator()(const Polyline& line) const {
    return "line rgb=" + hex(line.color) + " w=" + std::to_string(whole(line.width)) +
           " hair=" + std::to_string(line.hairlines) + " style=" + styleName(line.style) +
           clipText(line.clip) + " pts=" + points(line.points);
  }
  std::string operator()(const Polygon& polygon) const {
    std::string outline = polygon.outline ? " outline=" + hex(*polygon.outline) : "";
    return "polygon rgb=" + hex(polygon.fill) + outline + clipText(polygon.clip) +
           " pts=" + points(polygon.points);
  }
  std::string operator()(const TextRun& run) const {
    // The height shown is the cap height, the unit in which the program gives text sizes.
    return "text x=" + std::to_string(whole(run.origin.x)) +
           " y=" + std::to_string(whole(run.origin.y)) +
           " h=" + std::to_string(whole(run.size * capHeightRatio(run.font))) +
           " angle=" + std::to_string(whole(run.angle)) + " rgb=" + hex(run.color) + " \"" +
           run.text + "\"";
  }
};

}  // namespace

std::vector<std::string> pageDumpLines(const Page& page) {
  std::vector<std::string> lines;
  lines.push_back("page w=" + std::to_string(page.width) + " h=" + std::to_string(page.height) +
                  " device=" + page.device + " background=" + hex(page.background));
  // After the single header line, primitives follow in the order they were recorded.
  for (const Primitive& primitive : page.primitives) {
    lines.push_back(std::visit(LineWriter{}, primitive));
  }
  return lines;
}

namespace {

// Dump files are numbered in the order they are written, across pages and windows. Returns the
// file's path without its ".txt", or an empty path when no dump is asked for.
std::filesystem::path writeDump(const std::vector<std::string>& lines, const std::string& suffix) {
  const char* directory = std::getenv("ZELMOR_KIT_DUMP");
  // An unset or empty variable means no dump, and the counter is not advanced.
  if (directory == nullptr || *directory == '\0') return {};
  static int sequence = 0;
  ++sequence;
  char number[16];
  // The counter lives as long as the process; "%03d" pads to three digits, so the first file is
  // dump-001-…, and from 1000 on the number grows to four digits.
  std::snprintf(number, sizeof number, "%03d", sequence);
  const std::filesystem::path stem =
      std::filesystem::path(directory) / (std::string("dump-") + number + "-" + suffix);
  // The text goes to the stem plus ".txt"; the stem is returned bare so a caller can add another
  // extension.
  std::ofstream out(stem.string() + ".txt");
  for (const std::string& line : lines) out << line << '\n';
  return stem;
}

}  // namespace

void dumpPageIfAsked(const Page& page, std::string_view event) {
  // Returning here spares building the lines when no dump is wanted; an empty value still reaches
  // writeDump, which then returns an empty stem.
  if (std::getenv("ZELMOR_KIT_DUMP") == nullptr) return;
  const std::filesystem::path stem =
      writeDump(pageDumpLines(page), "page-" + page.device + "-" + std::string(event));
  // A file page is also kept as PDF: the picture every other format is measured against.
  if (stem.empty() || page.device == "CONS") return;
  DeviceSettings pdf;
  pdf.device = "PDF";
  pdf.file = stem.string() + ".pdf";
  // The PDF lands beside the text as the stem plus ".pdf", the other settings keep their defaults,
  // and whatever the writer passes to the callback is dropped.
  writeDeviceFile(page, pdf, [](std::string_view) {});
}

void dumpLinesIfAsked(const std::vector<std::string>& lines, std::string_view name) {
  writeDump(lines, std::string(name));
}

}  // namespace kit
