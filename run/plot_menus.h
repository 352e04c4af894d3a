// The plot window's menus, drawn into the screen page inside the rounded frame in its upper right
// corner: the curve-and-skip menu (ten curve boxes with their skip counts and the four skip
// buttons) and the command menu (twelve plot-file formats, "save&Quit", "Calculate", the
// "working..." box and the pKw and slope fields). The boxes are laid out from the page size alone,
// so the window's keys and clicks are read against the same boxes that are drawn.
#pragma once

// A box of a menu in page coordinates (page units, origin in the lower left corner, y upward).
struct MenuBox {
  int left = 0;
  int right = 0;
  int bottom = 0;
  int top = 0;

  // Strictly inside: a click on an edge belongs to no box.
  bool contains(int x, int y) const { return left < x && x < right && bottom < y && y < top; }
  int middleX() const { return (left + right) / 2; }
  int middleY() const { return (bottom + top) / 2; }
  // Where a text of height 30 stands centred in a 60-unit box (MESSAG takes its top edge).
  int textY() const { return (3 * top + bottom) / 4; }
};

inline constexpr int kCurveSkipBoxCount = 14;  // curve boxes 1 to 10, skip buttons 11 to 14
inline constexpr int kCommandBoxCount = 17;    // formats 1 to 12, 13 save&Quit, 14 Calculate,
                                               // 15 working..., 16 pKw field, 17 slope field
inline constexpr int kSkipPlusStart = 11;
inline constexpr int kSkipPlusEnd = 12;
inline constexpr int kSkipMinusStart = 13;
inline constexpr int kSkipMinusEnd = 14;
inline constexpr int kSaveAndQuitBox = 13;
inline constexpr int kCalculateBox = 14;
inline constexpr int kWorkingBox = 15;
inline constexpr int kPKwField = 16;
inline constexpr int kSlopeField = 17;

// Box k (from 1) of either menu, as the latest layoutPlotMenus left it.
const MenuBox& curveSkipBox(int k);
const MenuBox& commandBox(int j);

// Lays out both menus for a page of the given size; the boxes stay until the next layout.
void layoutPlotMenus(int pageWidth, int pageHeight);

// Draws both menus and the value fields on the screen page and puts the pointer on "Calculate",
// leaving the text justified right, height 30, line width 1 and the foreground colour current.
void drawPlotMenus();

// Draws curve box k (1 to 10) as it stands: its fill shows the selection, its counts the points
// skipped at the curve's start and end. The caller has set TXTJUS("CENT"), height 30, width 1.
void drawCurveBox(int k);

// The label of command box j (1 to 15) without its trailing blanks.
const char* commandLabel(int j);
