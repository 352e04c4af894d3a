/*
 * Turns a Page into the source of a java.awt program that redraws it. JavaWriter walks the
 * primitives and appends short text commands to data_, leaving out a colour, clip or stroke
 * command that repeats the one before. Each symbol's shape is written once, by a nested writer
 * whose origin is the symbol's point, and each placement becomes an M command. write() then wraps
 * the commands in the program head, the page constants, a string array split into chunks, and the
 * tail, whose Replay class parses the commands back.
 */
#include "kit/out_java.h"

#include <cstdio>
#include <map>
#include <tuple>
#include <type_traits>
#include <variant>

#include "kit/out_geometry.h"
#include "kit/text.h"

namespace kit {

namespace {

// The program that reads the commands. Each command is a letter and its numbers, separated by
// blanks; coordinates are page units with y running down, as java.awt's does:
//   C r g b               colour
//   S width cap n d...    stroke: width, cap (0 butt, 1 round), n dash lengths
//   K x y w h / U         clip to a rectangle (top left corner) / no clip
//   L n x y ...           open line through n points
//   P n x y ...           filled polygon
//   O n x y ...           polygon outline, one hairline
//   F                     the whole page filled
//   T size angle x y advance n text   text on its base line, n UTF-16 characters, stretched
//                         to the advance that the kit's own font gives it
//   Y id n body           a symbol's shape: the n characters of commands that follow, with
//                         coordinates from the symbol's point; kept, not drawn
//   M id x y              symbol `id` drawn with its point at x y
constexpr const char* kProgramHead = R"(import java.awt.*;
import java.awt.event.*;
import java.awt.geom.*;
import java.awt.image.BufferedImage;
import java.io.File;
import java.util.HashMap;

/** A plot page redrawn with java.awt. Run it to see the page, or with -png FILE [WIDTH]. */
public class ZelmorPlot extends Canvas {
)";

// Replay reads the joined chunks with one cursor. Y stores the range of its body and jumps past
// it. M runs that range at an offset, then restores the cursor, transform and clip. O draws with a
// fresh hairline, but the next L sets the kept stroke again, so S is still needed only when the
// stroke changes. draw scales by the smaller of the two width ratios, so the whole page fits.
constexpr const char* kProgramTail = R"(
  public void paint(Graphics g) {
    draw((Graphics2D) g, getWidth(), getHeight());
  }

  static void draw(Graphics2D g, int width, int height) {
    StringBuilder all = new StringBuilder();
    for (String chunk : DATA) all.append(chunk);
    new Replay(all.toString())
        .replay(g, Math.min(width / (double) PAGE_WIDTH, height / (double) PAGE_HEIGHT));
  }

  /** Reads the drawing commands and draws them. */
  static final class Replay {
    private final String commands;
    private int position;
    private final HashMap<Integer, int[]> shapes = new HashMap<>();
    private Shape pageClip;
    private Stroke stroke;
    private final float hairline = (float) HAIRLINE;
    private final Font sans = new Font("SansSerif", Font.PLAIN, 1);

    Replay(String commands) {
      this.commands = commands;
    }

    private void skipBlanks() {
      while (position < commands.length() && commands.charAt(position) == ' ') position++;
    }

    private double number() {
      skipBlanks();
      int start = position;
      while (position < commands.length() && commands.charAt(position) != ' ') position++;
      return Double.parseDouble(commands.substring(start, position));
    }

    private Path2D.Double path(boolean close) {
      int n = (int) number();
      Path2D.Double p = new Path2D.Double();
      for (int i = 0; i < n; i++) {
        double x = number();
        double y = number();
        if (i == 0) p.moveTo(x, y); else p.lineTo(x, y);
      }
      if (close) p.closePath();
      return p;
    }

    private void replay(Graphics2D g, double scale) {
      g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
      g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING,
          RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
      g.setRenderingHint(RenderingHints.KEY_FRACTIONALMETRICS,
          RenderingHints.VALUE_FRACTIONALMETRICS_ON);
      g.scale(scale, scale);
      pageClip = g.getClip();
      stroke = new BasicStroke(hairline);
      run(g, commands.length());
    }

    /** Draws the commands up to `end`. */
    private void run(Graphics2D g, int end) {
      while (true) {
        skipBlanks();
        if (position >= end) break;
        char op = commands.charAt(position++);
        switch (op) {
          case 'C':
            g.setColor(new Color((int) number(), (int) number(), (int) number()));
            break;
          case 'S': {
            float w = (float) number();
            int cap = number() == 1 ? BasicStroke.CAP_ROUND : BasicStroke.CAP_BUTT;
            int n = (int) number();
            float[] dashes = new float[n];
            float sum = 0;
            for (int i = 0; i < n; i++) sum += dashes[i] = (float) number();
            stroke = new BasicStroke(w, cap, BasicStroke.JOIN_ROUND, 10f, n > 0 && sum > 0 ? dashes : null, 0f);
            break;
          }
          case 'K':
            g.setClip(pageClip);
            g.clip(new Rectangle2D.Double(number(), number(), number(), number()));
            break;
          case 'U':
            g.setClip(pageClip);
            break;
          case 'L':
            g.setStroke(stroke);
            g.draw(path(false));
            break;
          case 'P':
            g.fill(path(true));
            break;
          case 'O':
            g.setStroke(new BasicStroke(hairline));
            g.draw(path(true));
            break;
          case 'F':
            g.fill(new Rectangle2D.Double(0, 0, PAGE_WIDTH, PAGE_HEIGHT));
            break;
          case 'Y': {
            int id = (int) number();
            int n = (int) number();
            position++;
            shapes.put(id, new int[] {position, position + n});
            position += n;
            break;
          }
          case 'M': {
            int[] body = shapes.get((int) number());
            double x = number();
            double y = number();
            int back = position;
            AffineTransform saved = g.getTransform();
            Shape clip = g.getClip();
            g.translate(x, y);
            position = body[0];
            run(g, body[1]);
            position = back;
            g.setTransform(saved);
            g.setClip(clip);
            break;
          }
          case 'T': {
            float size = (float) number();
            double angle = number();
            double x = number();
            double y = number();
            double advance = number();
            int n = (int) number();
            position++;
            String text = commands.substring(position, position + n);
            position += n;
            // Java's sans-serif face is not the kit's: each text keeps the kit's width, so that
            // it meets the texts and symbols placed after it.
            Font font = sans.deriveFont(size);
            double natural = font.getStringBounds(text, g.getFontRenderContext()).getWidth();
            if (advance > 0 && natural > 0) {
              font = font.deriveFont(AffineTransform.getScaleInstance(advance / natural, 1));
            }
            AffineTransform saved = g.getTransform();
            g.translate(x, y);
            if (angle != 0) g.rotate(-Math.toRadians(angle));
            g.setFont(font);
            g.drawString(text, 0f, 0f);
            g.setTransform(saved);
            break;
          }
          default:
            break;
        }
      }
    }
  }

  public static void main(String[] args) throws Exception {
    if (args.length >= 2 && args[0].equals("-png")) {
      int width = args.length >= 3 ? Integer.parseInt(args[2]) : 1188;
      int height = (int) Math.round(width * (double) PAGE_HEIGHT / PAGE_WIDTH);
      BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
      Graphics2D g = image.createGraphics();
      g.setColor(Color.WHITE);
      g.fillRect(0, 0, width, height);
      draw(g, width, height);
      g.dispose();
      javax.imageio.ImageIO.write(image, "png", new File(args[1]));
      return;
    }
    Frame frame = new Frame("zelmor plot");
    ZelmorPlot plot = new ZelmorPlot();
    plot.setBackground(Color.WHITE);
    plot.setPreferredSize(new Dimension(990, (int) Math.round(990.0 * PAGE_HEIGHT / PAGE_WIDTH)));
    frame.add(plot);
    frame.addWindowListener(new WindowAdapter() {
      public void windowClosing(WindowEvent e) {
        System.exit(0);
      }
    });
    frame.pack();
    frame.setVisible(true);
  }
}
)";

// color_, clip_ and stroke_ keep the text of the last command written. An equal command is
// skipped, so the replay's current state must match these caches.
class JavaWriter {
 public:
  // Coordinates are written from `origin`, y running down: the page's upper left corner for the
  // page, a symbol's point for its shape.
  JavaWriter(const Page& page, Point origin) : page_(page), origin_(origin) {}
  // Flips y about the page height. With a height of 2970, a point at page y 2970 is written as 0,
  // and y 0 as 2970.
  explicit JavaWriter(const Page& page) : JavaWriter(page, Point{0, double(page.height)}) {}

  // next only moves forward, so placements are met in order of their first primitive.
  std::string write() {
    std::size_t next = 0;  // the next placement of a symbol
    for (std::size_t i = 0; i < page_.primitives.size(); ++i) {
      while (next < page_.symbols.size() && page_.symbols[next].first < i) ++next;
      // A placement starting at primitive i stands for its count primitives. i jumps to the last
      // of them, and the loop's ++i moves past it.
      if (next < page_.symbols.size() && page_.symbols[next].first == i) {
        place(page_.symbols[next]);
        i += page_.symbols[next].count - 1;
        continue;
      }
      std::visit([this](const auto& p) { emit(p); }, page_.primitives[i]);
    }
    std::string out = kProgramHead;
    out += "  static final int PAGE_WIDTH = " + std::to_string(page_.width) + ";\n";
    out += "  static final int PAGE_HEIGHT = " + std::to_string(page_.height) + ";\n";
    // HAIRLINE goes through number(), so it carries at most one decimal.
    out += "  static final double HAIRLINE = " + number(kHairlinePageUnits) + ";\n";
    out += "  static final String[] DATA = {\n";
    // Each chunk becomes one Java string literal. DATA's reader joins them again, so where a cut
    // falls leaves the commands unchanged.
    for (std::size_t start = 0; start < data_.size();) {
      const std::size_t end = chunkEnd(start);
      out += "    \"";
      out.append(data_, start, end - start);
      out += "\",\n";
      start = end;
    }
    out += "  };\n";
    out += kProgramTail;
    return out;
  }

 private:
  // Prints one decimal and drops a trailing ".0". For example, 12.04 gives "12", 3.26 gives "3.3",
  // and -0.04 gives "-0.0", then "-0", then "0".
  static std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string s = text;
    if (s.size() > 2 && s.ends_with(".0")) s.resize(s.size() - 2);
    if (s == "-0") s = "0";
    return s;
  }

  // Chunks end at a blank, so that no escape sequence is cut; the reader joins them again.
  std::size_t chunkEnd(std::size_t start) const {
    // A rest that fits in one chunk is taken whole.
    if (data_.size() - start <= kJavaChunkLength) return data_.size();
    // The cut falls on a blank, which begins the next chunk. The reader skips it, since blanks
    // only separate tokens.
    std::size_t end = data_.rfind(' ', start + kJavaChunkLength);
    // end <= start happens when the only blank in reach sits at start itself. The chunk is then
    // cut hard at the full length.
    if (end == std::string::npos || end <= start) {
      end = start + kJavaChunkLength;
      const std::size_t escape = data_.rfind('\\', end);
      if (escape != std::string::npos && escape > start && end - escape < 6) end = escape;
    }
    return end;
  }

  // A symbol: its shape written once, at its first placement, and drawn from the table of shapes
  // at every placement.
  void place(const SymbolPlacement& placement) {
    // Only the first part gives the colour and clip for the whole placement and for the shape's
    // key.
    const Primitive& firstPart = page_.primitives[placement.first];
    const auto* line = std::get_if<Polyline>(&firstPart);
    const auto* area = std::get_if<Polygon>(&firstPart);
    const Rgb c = line ? line->color : area->fill;
    const std::optional<ClipRect>& where = line ? line->clip : area->clip;
    // The colour is packed as 0xRRGGBB, so r 255, g 0, b 16 gives 0xFF0010. Placements that agree
    // in number, size and colour share one shape.
    const auto key = std::make_tuple(placement.number, placement.size, (c.r << 16) | (c.g << 8) | c.b);
    auto found = shapes_.find(key);
    if (found == shapes_.end()) {
      // With the symbol's point as origin, the shape's coordinates are offsets from that point,
      // and M later translates them to each placement.
      JavaWriter shape(page_, placement.centre);
      for (std::size_t i = placement.first; i < placement.first + placement.count; ++i) {
        std::visit(
            [&](auto part) {
              if constexpr (!std::is_same_v<decltype(part), Fill> &&
                            !std::is_same_v<decltype(part), TextRun>) {
                // part is a copy, so the page's primitive keeps its clip.
                part.clip.reset();  // the placement is clipped where it is drawn
              }
              // With no clip on any part, the nested writer's clip cache stays at its initial "U
              // ", so the body never sets a clip of its own.
              shape.emit(part);
            },
            page_.primitives[i]);
      }
      // The id is the number of shapes before insertion, so ids run 0, 1, 2 and so on.
      found = shapes_.emplace(key, static_cast<int>(shapes_.size())).first;
      // The length is that of shape.data_ as written, and Java's Y reads exactly that many
      // characters after one blank.
      data_ += "Y " + std::to_string(found->second) + " " + std::to_string(shape.data_.size()) +
               " " + shape.data_;
    }
    // The clip is set here, outside the body, and Java restores it after M, so clip_ stays valid.
    clip(where);
    data_ += "M " + std::to_string(found->second) + " " + x(placement.centre.x) + " " +
             y(placement.centre.y) + " ";
    // The shape set its own colour and stroke.
    color_.clear();
    stroke_.clear();
  }

  // Offsets from origin_: x grows rightward as on the page, y grows downward.
  std::string x(double pageX) const { return number(pageX - origin_.x); }
  std::string y(double pageY) const { return number(origin_.y - pageY); }

  void color(const Rgb& c) {
    const std::string command =
        "C " + std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " ";
    if (command != color_) data_ += command;
    color_ = command;
  }

  // K takes the top left corner. The rectangle's top on the page is y + height, which is then
  // flipped. With origin y 2970, y 100 and height 50, the top is 150, written as 2820.
  void clip(const std::optional<ClipRect>& rect) {
    std::string command = "U ";
    if (rect) {
      command = "K " + x(rect->x) + " " + y(rect->y + rect->height) + " " + number(rect->width) +
                " " + number(rect->height) + " ";
    }
    if (command != clip_) data_ += command;
    clip_ = command;
  }

  // Writes the point count first, which Java's path() reads to know how many pairs follow.
  void points(char op, const std::vector<Point>& pts) {
    data_ += op;
    data_ += ' ';
    data_ += std::to_string(pts.size());
    for (const Point& p : pts) {
      data_ += ' ';
      data_ += x(p.x);
      data_ += ' ';
      data_ += y(p.y);
    }
    data_ += " ";
  }

  // F fills the whole page, so any clip is lifted first.
  void emit(const Fill& fill) {
    clip(std::nullopt);
    color(fill.color);
    data_ += "F ";
  }

  // Lines with fewer than two points write nothing.
  void emit(const Polyline& line) {
    if (line.points.size() < 2) return;
    clip(line.clip);
    color(line.color);
    // The stroke command holds width, cap (1 for round, 0 otherwise), the dash count and the
    // dashes. It is compared whole against the cache.
    std::string stroke = std::string("S ") + number(strokeWidth(line)) +
                         (line.cap == LineCap::Round ? " 1 " : " 0 ") +
                         std::to_string(line.dashes.size());
    for (double d : line.dashes) {
      stroke += ' ';
      stroke += number(d);
    }
    stroke += " ";
    if (stroke != stroke_) data_ += stroke;
    stroke_ = stroke;
    points('L', line.points);
  }

  // Polygons with fewer than three points write nothing.
  void emit(const Polygon& polygon) {
    if (polygon.points.size() < 3) return;
    clip(polygon.clip);
    color(polygon.fill);
    points('P', polygon.points);
    // The outline colour replaces the fill colour in color_, so a following fill of the old colour
    // writes C again.
    if (polygon.outline) {
      color(*polygon.outline);
      points('O', polygon.points);
    }
  }

  // Empty text and sizes of zero or less write nothing.
  void emit(const TextRun& run) {
    if (run.text.empty() || run.size <= 0) return;
    clip(std::nullopt);
    color(run.color);
    // The text as Java source: quotes and backslashes escaped, control characters as octal
    // escapes (a \u escape of a line end would end the literal), the rest beyond ASCII as \u.
    std::string text;
    // units counts UTF-16 code units, which is what Java's substring length counts after the
    // escapes are read.
    std::size_t units = 0;
    char escape[16];
    auto unit = [&](unsigned code) {
      ++units;
      if (code == '"' || code == '\\') {
        text += '\\';
        text += static_cast<char>(code);
      } else if (code < 0x20) {
        // Control characters go out as three-digit octal. A newline, code 10, becomes \012.
        std::snprintf(escape, sizeof escape, "\\%03o", code);
        text += escape;
      } else if (code < 0x7F) {
        text += static_cast<char>(code);
      } else {
        std::snprintf(escape, sizeof escape, "\\u%04x", code);
        text += escape;
      }
    };
    for (char32_t c : decodeUtf8(run.text)) {
      // Characters beyond the BMP become a surrogate pair. For example, U+1F600 minus 0x10000 is
      // 0xF600, giving the units 0xD83D and 0xDE00.
      if (c >= 0x10000) {
        unit(0xD800 + ((c - 0x10000) >> 10));
        unit(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        unit(c);
      }
    }
    // The advance comes from the kit's textAdvance for the run's font and size. The replay
    // stretches Java's text to that width.
    data_ += "T " + number(run.size) + " " + number(run.angle) + " " + x(run.origin.x) + " " +
             y(run.origin.y) + " " +
             number(textAdvance(run.text, run.font, run.size)) + " " + std::to_string(units) + " " +
             text + " ";
  }

  const Page& page_;
  Point origin_;
  std::string data_;
  std::string color_;
  std::string clip_ = "U ";
  std::string stroke_;
  // The map is keyed like place()'s key, and its value is the id used in Y and M commands.
  std::map<std::tuple<int, double, std::uint32_t>, int> shapes_;  // number, size, colour: id
};

}  // namespace

// A fresh writer per call, so no cache or shape table carries over between pages.
std::string encodeJava(const Page& page) {
  return JavaWriter(page).write();
}

}  // namespace kit
