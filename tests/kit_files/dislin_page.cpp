#include "dislin_page.h"

#include <cmath>
#include <vector>

#include "kit/dislin.h"

namespace zelmor_test {

namespace {

bool isOneOf(const std::string& device, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (device == name) return true;
  }
  return false;
}

}  // namespace

void drawTestPlot(const PlotFileSetup& setup) {
  const std::string& device = setup.device;
  METAFL(device);
  if (isOneOf(device, {"SVG ", "TIFF", "PNG ", "PPM ", "BMP ", "GIF "})) {
    WINSIZ(setup.rasterWidth, setup.rasterHeight);
  }
  WINMOD("NOHOLD");
  SETFIL(setup.file);
  // The page by device: PostScript on its A4 page, the rest 2970 units wide with the aspect of
  // the raster image (or of a 1152 by 922 pixel plot window).
  const int rasterHeight = static_cast<int>(2970.0 / setup.rasterWidth * setup.rasterHeight);
  const int windowHeight = static_cast<int>(2970.0 / (1152 - 11) * (922 - 36));
  if (device == "PS  ") {
    SETPAG("PS4L");
  } else if (device == "EPS ") {
    PAGMOD("NONE");
    PAGE(2970, windowHeight);
  } else if (isOneOf(device, {"SVG ", "TIFF", "PNG ", "PPM ", "BMP ", "GIF "})) {
    PAGE(2970, rasterHeight);
  } else {
    PAGE(2970, windowHeight);
  }
  SCRMOD("REVERS");
  // Device settings outlive a plot: say it either way, so that plots drawn one after another
  // in one process do not inherit each other's transparency.
  GIFMOD(setup.transparent ? "ON" : "OFF", "TRANSPARENCY");
  PNGMOD(setup.transparent ? "ON" : "OFF", "TRANSPARENCY");
  ERRDEV("FILE");
  ERRFIL(setup.logFile);
  DISINI();
  ERASE();
  ERRMOD("PROTOCOL", "OFF");
  PAGORG("BOTTOM");
  int pageWidth = 0, pageHeight = 0;
  GETPAG(pageWidth, pageHeight);
  SETVLT("VGA");
  CHNCRV("NONE");
  NOCHEK();
  SIMPLX();
  SMXALF("GREEK", "#", "#", 1);
  SMXALF("INSTRUCTION", "^", "^", 2);
  if (device == "PDF ") PSFONT("Helvetica");
  if (isOneOf(device, {"EPS ", "PS  ", "SVG "})) PSFONT("Helvetica-Narrow");
  MIXALF();
  AXCLRS(8, "ALL", "XY");
  TICLEN(16, 8);
  // An explicit light yellow page, as the plot page fills it; a GIF or PNG whose background is
  // to stay clear is meant for that page but keeps its background clear.
  PAGFLL((1 << 24) + static_cast<int>(kTestPageFill >> 16) +
         256 * static_cast<int>((kTestPageFill >> 8) & 0xFF) +
         65536 * static_cast<int>(kTestPageFill & 0xFF));

  const int a = 52 * pageWidth / 100;
  const int b = 48 * pageWidth / 100;

  // Main panel: volume against potential, curves in the three line styles with symbols.
  std::vector<double> volume, initial, fitted, measured;
  for (int i = 0; i <= 40; ++i) {
    const double v = 0.25 * i;
    volume.push_back(v);
    initial.push_back(-300 + 600 / (1 + std::exp(-(v - 5.2) * 2.0)));
    fitted.push_back(-300 + 600 / (1 + std::exp(-(v - 5.0) * 2.2)));
    measured.push_back(fitted.back() + 6 * std::sin(3.0 * i));
  }
  HEIGHT(36);
  AXSPOS(250, 155);
  AXSLEN(a - 310, pageHeight - 685);
  TICPOS("REVERS", "XY");
  LABDIG(-1, "Y");
  AX2GRF();
  FRAME(0);
  NAME("V]$ (cm[3$)", "X");
  NAME("E (mV)", "Y");
  const double xRange[2] = {-0.2, 10.2};
  const double yRange[2] = {-320, 320};
  SETSCL(xRange, 2, "X");
  SETSCL(yRange, 2, "Y");
  GRAF(0, 0, 0, 0, 0, 0, 0, 0);
  SETCLR(8);
  DOTL();
  GRID(1, 1);
  const int colors[] = {4, 1, 5};
  for (int k = 0; k < 3; ++k) {
    std::vector<double> shifted(measured);
    for (double& e : shifted) e -= 40 * k;
    SETCLR(colors[k]);
    INCMRK(0);
    THKCRV(1);
    DASHM();
    CURVE(volume.data(), initial.data(), static_cast<int>(volume.size()));
    INCMRK(-1);
    HSYMBL(20);
    for (std::size_t i = 0; i < volume.size(); ++i) {
      RLSYMB(i % 7 == 3 ? 15 : 21, volume[i], shifted[i]);
    }
    INCMRK(0);
    THKCRV(3);
    SOLID();
    CURVE(volume.data(), fitted.data(), static_cast<int>(volume.size()));
  }
  std::string legend(300, ' ');
  HEIGHT(30);
  LINESP(2.0);
  LEGINI(legend, 7, 16);
  LEGTIT("");
  LEGOPT(4.0, 0.5, 0.01);
  SETCLR(-1);
  LEGPAT(-1, 1, 15, -1, -1, 1);
  LEGLIN(legend, "omitted data", 1);
  LEGPAT(-1, 1, 21, -1, -1, 2);
  LEGLIN(legend, "fitted data", 2);
  LEGPAT(5, 1, -1, -1, -1, 3);
  LEGLIN(legend, "initial curve(s)", 3);
  LEGPAT(0, 3, -1, -1, -1, 4);
  LEGLIN(legend, "fitted curve(s)", 4);
  for (int k = 0; k < 3; ++k) {
    LEGPAT(-1, 1, -1, colors[k], 16, 5 + k);
    LEGLIN(legend, "curve  " + std::to_string(k + 1), 5 + k);
  }
  LEGEND(legend, 7);
  ENDGRF();

  // E-residual panel with its pH axis falling upward.
  std::vector<double> residual, pH;
  for (std::size_t i = 0; i < volume.size(); ++i) {
    residual.push_back(0.4 * std::sin(1.7 * static_cast<double>(i)));
    pH.push_back(2.0 + 10.0 * static_cast<double>(i) / 40);
  }
  HEIGHT(30);
  AXSPOS(b + 250, 155);
  AXSLEN(a - 310, pageHeight - 685);
  LABDIG(-1, "Y");
  AX2GRF();
  FRAME(0);
  NAME("pH]c$", "Y");
  NAME("E]c$-E]m$ (mV)", "X");
  NAMJUS("RIGHT", "Y");
  RESET("SETSCL");
  const double eRange[2] = {-0.45, 0.45};
  SETSCL(eRange, 2, "X");
  GRAF(0, 0, 0, 0, 12.2, 1.8, 12, -1);
  SETCLR(8);
  DOTL();
  GRID(1, 1);
  SETCLR(2);
  THKCRV(1);
  SOLID();
  INCMRK(0);
  HSYMBL(16);
  CURVE(residual.data(), pH.data(), static_cast<int>(residual.size()));
  INCMRK(-1);
  for (std::size_t i = 0; i < residual.size(); ++i) RLSYMB(21, residual[i], pH[i]);
  ENDGRF();

  // The results frame with texts in every code and two rectangles.
  SETCLR(-1);
  LINWID(5);
  RNDREC(a - 50, pageHeight - 10, pageWidth - 10 - (a - 50), 480, 2);
  LINWID(1);
  HEIGHT(36);
  TXTJUS("LEFT");
  MESSAG("lg]]] $#b#]1$^C-3^[A$ = 9.87[.$10[-5", a, pageHeight - 60);
  MESSAG("#D#pK]w$ = 13.79 \"q\" \\ 100%", a, pageHeight - 140);
  SHDPAT(16);
  SETCLR(4);
  RECTAN(a, pageHeight - 400, 200, 100);
  SHDPAT(0);
  SETCLR(1);
  RECTAN(a + 250, pageHeight - 400, 200, 100);
  DISFIN();
}

}  // namespace zelmor_test
