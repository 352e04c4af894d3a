/*
 * Reads plot files and tool printouts back into structures a test can check. readHpgl walks HPGL
 * text one two-letter command at a time, carrying the pen, width, position and polygon mode, and
 * collects strokes, filled areas, labels and pen colours; commands it does not know are kept in
 * order. readWmf checks a placeable metafile header and its checksum, then steps record by record,
 * keeping an object table that creation records fill and selection records copy into the current
 * pen, brush or font, so each drawn shape or text carries the state of its moment. The two
 * background readers turn the text printed by pngcheck and giftext into 0xRRGGBB.
 */
#include "plot_readers.h"

#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <variant>

namespace zelmor_test {

HpglPlot readHpgl(const std::string& text) {
  HpglPlot plot;
  int pen = 0;
  double width = 0;
  PlotPoint position;
  HpglLabel label;
  bool polygonMode = false;
  HpglStroke area;
  HpglStroke* stroke = nullptr;
  std::size_t i = 0;
  auto numbers = [&](const std::string& params) {
    std::vector<double> values;
    std::stringstream in(params);
    std::string item;
    while (std::getline(in, item, ',')) {
      if (!item.empty()) values.push_back(std::strtod(item.c_str(), nullptr));
    }
    return values;
  };
  // Separators between commands are skipped; everything else starts a two-letter command.
  while (i < text.size()) {
    if (text[i] == '\n' || text[i] == ' ' || text[i] == ';') {
      ++i;
      continue;
    }
    const std::string op = text.substr(i, 2);
    i += 2;
    // A label's text ends at the ETX byte, not at a semicolon; it takes the current pen and
    // position and the last DI and SI values.
    if (op == "LB") {
      const std::size_t end = text.find('\3', i);
      label.text = text.substr(i, end - i);
      label.pen = pen;
      label.at = position;
      plot.labels.push_back(label);
      i = end + 1;
      continue;
    }
    // Other commands run to the next semicolon; their parameters are comma-separated and empty
    // items are dropped.
    const std::size_t end = text.find(';', i);
    const std::vector<double> v = numbers(text.substr(i, end - i));
    i = end + 1;
    if (op == "IN" || op == "NP") {
    } else if (op == "PC") {
      // PC1,255,128,0 gives pen 1 the colour 0xFF8000.
      plot.penColor[static_cast<int>(v.at(0))] = (static_cast<std::uint32_t>(v.at(1)) << 16) |
                                                 (static_cast<std::uint32_t>(v.at(2)) << 8) |
                                                 static_cast<std::uint32_t>(v.at(3));
    } else if (op == "SP") {
      // SP with no number selects pen 0.
      pen = v.empty() ? 0 : static_cast<int>(v[0]);
    } else if (op == "PW") {
      width = v.at(0);
    } else if (op == "PU" || op == "PA") {
      // The position is the last coordinate pair (PU10,20,30,40 moves to 30,40), and the open
      // stroke ends, so the next PD starts a new stroke.
      if (v.size() >= 2) position = {std::lround(v[v.size() - 2]), std::lround(v.back())};
      stroke = nullptr;
    } else if (op == "PD") {
      // In polygon mode the points go to the pending area; otherwise they extend the open stroke,
      // which starts at the current position when none is open.
      HpglStroke& target = polygonMode ? area : [&]() -> HpglStroke& {
        if (!stroke) {
          plot.strokes.push_back({pen, width, {position}});
          stroke = &plot.strokes.back();
        }
        return *stroke;
      }();
      for (std::size_t k = 0; k + 1 < v.size(); k += 2) {
        position = {std::lround(v[k]), std::lround(v[k + 1])};
        target.points.push_back(position);
      }
    } else if (op == "PM") {
      // PM0 or a bare PM opens an area at the current position, PM2 closes it, and PM1 changes
      // nothing.
      if (v.empty() || v[0] == 0) {
        polygonMode = true;
        area = {pen, width, {position}};
      } else if (v[0] == 2) {
        polygonMode = false;
      }
    } else if (op == "FP") {
      // The filled area takes the pen selected when FP comes, not when PM opened it.
      area.pen = pen;
      plot.areas.push_back(area);
    } else if (op == "DI") {
      label.run = v.at(0);
      label.rise = v.at(1);
    } else if (op == "SI") {
      label.widthCm = v.at(0);
      label.heightCm = v.at(1);
    } else {
      plot.unknown.push_back(op);
    }
  }
  return plot;
}

namespace {

// Reads little-endian words at absolute byte offsets; u32 puts the first word low.
struct Reader {
  const std::string& bytes;
  std::size_t at = 0;
  unsigned u16(std::size_t pos) const {
    return static_cast<unsigned char>(bytes[pos]) |
           (static_cast<unsigned char>(bytes[pos + 1]) << 8);
  }
  int s16(std::size_t pos) const { return static_cast<std::int16_t>(u16(pos)); }
  std::uint32_t u32(std::size_t pos) const { return u16(pos) | (u16(pos + 2) << 16); }
};

}  // namespace

WmfPlot readWmf(const std::string& bytes) {
  WmfPlot plot;
  Reader r{bytes};
  // A file under 40 bytes or without the placeable key comes back with every other field at its
  // default.
  if (bytes.size() < 40) return plot;
  plot.placeable = r.u32(0) == 0x9AC6CDD7;
  if (!plot.placeable) return plot;
  unsigned checksum = 0;
  // The checksum is the XOR of the header's first ten words, compared with the eleventh.
  for (int k = 0; k < 10; ++k) checksum ^= r.u16(2 * k);
  plot.checksumGood = checksum == r.u16(20);
  plot.left = r.s16(6);
  plot.top = r.s16(8);
  plot.right = r.s16(10);
  plot.bottom = r.s16(12);
  plot.unitsPerInch = r.u16(14);
  // The 22-byte placeable header comes first; the standard header follows it, giving the file size
  // in words at +6 and the object count at +12, and records begin 18 bytes in.
  const std::size_t header = 22;
  const std::uint32_t totalWords = r.u32(header + 6);
  using Object = std::variant<std::monostate, WmfPen, std::uint32_t, WmfFont>;
  std::vector<Object> table(r.u16(header + 12));
  WmfPen pen;
  std::uint32_t brush = 0xFFFFFF;
  WmfFont font;
  std::uint32_t textColor = 0;
  int backgroundMode = 2;
  std::size_t pos = header + 18;
  bool sizesAddUp = true;
  auto points = [&](std::size_t params) {
    std::vector<PlotPoint> pts;
    const int n = r.s16(params);
    for (int k = 0; k < n; ++k) {
      pts.push_back({r.s16(params + 2 + 4 * k), r.s16(params + 4 + 4 * k)});
    }
    return pts;
  };
  // A new object takes the lowest empty slot, so a deleted slot is reused first.
  auto create = [&](Object object) {
    for (auto& slot : table) {
      if (std::holds_alternative<std::monostate>(slot)) {
        slot = object;
        return;
      }
    }
    sizesAddUp = false;  // more objects than the header announced
  };
  while (pos + 6 <= bytes.size()) {
    const std::uint32_t size = r.u32(pos);
    const unsigned function = r.u16(pos + 4);
    const std::size_t params = pos + 6;
    // A size under three words or one that runs past the end stops the walk and fails sizeGood.
    if (size < 3 || pos + 2 * size > bytes.size()) {
      sizesAddUp = false;
      break;
    }
    switch (function) {
      case 0x0000:
        plot.endsWithEof = pos + 2 * size == bytes.size();
        break;
      case 0x020C:
        plot.windowHeight = r.s16(params);
        plot.windowWidth = r.s16(params + 2);
        break;
      case 0x0102:
        backgroundMode = r.u16(params);
        break;
      case 0x0209:
        textColor = r.u32(params);
        break;
      case 0x02FA:
        // Style, the pen width's x, then the colour; the width's y word is skipped.
        create(WmfPen{static_cast<int>(r.u16(params)), r.s16(params + 2), r.u32(params + 6)});
        break;
      case 0x02FC:
        create(r.u32(params + 2));
        break;
      case 0x02FB: {
        WmfFont f;
        f.height = r.s16(params);
        f.escapement = r.s16(params + 4);
        // The face name is read as a NUL-terminated string from byte 18 of the parameters.
        f.charset = static_cast<unsigned char>(bytes[params + 13]);
        f.face = std::string(bytes.c_str() + params + 18);
        create(f);
        break;
      }
      case 0x012D: {
        // Selecting copies the object into the current pen, brush or font according to its type.
        const Object& object = table.at(r.u16(params));
        if (const auto* p = std::get_if<WmfPen>(&object)) pen = *p;
        if (const auto* b = std::get_if<std::uint32_t>(&object)) brush = *b;
        if (const auto* f = std::get_if<WmfFont>(&object)) font = *f;
        break;
      }
      case 0x01F0: {
        Object& object = table.at(r.u16(params));
        if (std::holds_alternative<std::monostate>(object)) ++plot.deleteOfFreeSlot;
        object = std::monostate{};
        break;
      }
      case 0x0325:
        plot.polylines.push_back({points(params), pen, brush});
        break;
      case 0x0324:
        plot.polygons.push_back({points(params), pen, brush});
        break;
      case 0x0A32: {
        WmfText t;
        // The record gives y before x.
        t.at = {r.s16(params + 2), r.s16(params)};
        const int length = r.s16(params + 4);
        const unsigned options = r.u16(params + 6);
        // Either option bit means an 8-byte rectangle lies before the string.
        const std::size_t string = params + 8 + ((options & 0x0006) ? 8 : 0);
        t.bytes = bytes.substr(string, length);
        // The character advances follow the string (padded to whole words), when present.
        const std::size_t widths = string + length + (length % 2);
        // Example: length 5 puts the advances 6 bytes after the string start; they are read only
        // if all five fit inside the record.
        if (widths + 2 * length <= pos + 2 * size) {
          for (int k = 0; k < length; ++k) t.dx.push_back(r.s16(widths + 2 * k));
        }
        t.font = font;
        t.color = textColor;
        t.backgroundMode = backgroundMode;
        plot.texts.push_back(t);
        break;
      }
      case 0x020B:
      case 0x0103:
      case 0x0106:
      case 0x012E:
        break;
      default:
        ++plot.unknownRecords;
    }
    pos += 2 * size;
    if (function == 0) break;
  }
  // totalWords counts the standard header and records but not the 22-byte placeable header.
  plot.sizeGood = sizesAddUp && pos == bytes.size() && totalWords * 2 + header == bytes.size();
  return plot;
}

std::optional<std::uint32_t> pngcheckBackground(const std::string& pngcheckOutput) {
  std::smatch m;
  const std::regex chunk(
      "chunk bKGD [^\\n]*\\n\\s*red = 0x([0-9a-f]{4}), green = 0x([0-9a-f]{4}), "
      "blue = 0x([0-9a-f]{4})");
  if (!std::regex_search(pngcheckOutput, m, chunk)) return std::nullopt;
  std::uint32_t rgb = 0;
  for (int i = 1; i <= 3; ++i) {
    const unsigned long sample = std::stoul(m[i], nullptr, 16);
    // pngcheck prints 16-bit samples; only values up to 0xFF are taken, so 0x00ff, 0x00ff, 0x00e0
    // gives 0xFFFFE0.
    if (sample > 0xFF) return std::nullopt;
    rgb = (rgb << 8) | static_cast<std::uint32_t>(sample);
  }
  return rgb;
}

std::optional<std::uint32_t> giftextBackground(const std::string& giftextOutput) {
  std::smatch m;
  if (!std::regex_search(giftextOutput, m, std::regex("BackGround = ([0-9]+)")))
    return std::nullopt;
  // The global colour map follows the screen's line, four entries a line: "  5: ffh ffh 55h".
  const std::string map = m.suffix();
  // The leading anchor keeps index 5 from matching the entry of index 15.
  const std::regex entry("(?:^|\\s)" + m[1].str() +
                         ": ([0-9a-f]{2})h ([0-9a-f]{2})h ([0-9a-f]{2})h");
  if (!std::regex_search(map, m, entry)) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(m[1].str() + m[2].str() + m[3].str(), nullptr, 16));
}

}  // namespace zelmor_test
