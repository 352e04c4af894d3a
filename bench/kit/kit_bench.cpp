// How long a plot page of ten curves of 999 points takes to record, to render at screen size,
// and to record and show in a real plot window (when a display is reachable).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <vector>

#include "kit/dislin.h"
#include "kit/render_cairo.h"
#include "kit/test_seam.h"

namespace {

constexpr int kCurves = 10;
constexpr int kPoints = 999;
constexpr int kDrawWidth = 1141;  // the drawing widget of a 1152 by 922 plot window
constexpr int kDrawHeight = 886;

// The main panel of a full task: axes, grid, and per curve a dashed initial curve, a symbol at
// every point and a solid fitted curve.
void drawPage(int pageHeight) {
  std::vector<double> v(kPoints), e(kPoints);
  MIXALF();
  HEIGHT(30);
  AXCLRS(8, "ALL", "XY");
  AXSPOS(250, 155);
  AXSLEN(1234, pageHeight - 685);
  TICPOS("REVERS", "XY");
  LABDIG(-1, "Y");
  AX2GRF();
  FRAME(0);
  NAME("V]$ (cm[3$)", "X");
  NAME("E (mV)", "Y");
  const double xRange[] = {-0.2, 10.2};
  const double yRange[] = {-320, 320};
  SETSCL(xRange, 2, "X");
  SETSCL(yRange, 2, "Y");
  GRAF(0, 1, 0, 1, 0, 1, 0, 1);
  SETCLR(8);
  DOTL();
  GRID(1, 1);
  for (int k = 0; k < kCurves; ++k) {
    for (int i = 0; i < kPoints; ++i) {
      v[static_cast<std::size_t>(i)] = 10.0 * i / (kPoints - 1);
      e[static_cast<std::size_t>(i)] =
          300 * std::tanh((v[static_cast<std::size_t>(i)] - 2 - 0.6 * k) * 2);
    }
    SETCLR(k + 1);
    INCMRK(0);
    THKCRV(1);
    DASHM();
    CURVE(v.data(), e.data(), kPoints);
    INCMRK(-1);
    HSYMBL(12);
    for (int i = 0; i < kPoints; ++i)
      RLSYMB(21, v[static_cast<std::size_t>(i)], e[static_cast<std::size_t>(i)]);
    INCMRK(0);
    THKCRV(3);
    SOLID();
    CURVE(v.data(), e.data(), kPoints);
  }
  ENDGRF();
}

int pageHeightOfWindow() {
  return static_cast<int>(2970.0 / kDrawWidth * kDrawHeight);
}

void openPage() {
  METAFL("CONS");
  PAGE(2970, pageHeightOfWindow());
  SCRMOD("REVERS");
  DISINI();
  PAGORG("BOTTOM");
  SETVLT("VGA");
}

void BM_RecordPage(benchmark::State& state) {
  kit::test::forceHeadless(true);
  for (auto _ : state) {
    openPage();
    drawPage(pageHeightOfWindow());
    benchmark::DoNotOptimize(kit::test::lastPage().primitives.size());
    WINMOD("NOHOLD");
    DISFIN();
  }
}
BENCHMARK(BM_RecordPage)->Unit(benchmark::kMillisecond);

void BM_RenderPageAtScreenSize(benchmark::State& state) {
  kit::test::forceHeadless(true);
  openPage();
  drawPage(pageHeightOfWindow());
  WINMOD("NOHOLD");
  DISFIN();
  const kit::Page& page = kit::test::lastPage();
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kDrawWidth, kDrawHeight);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    kit::renderPage(cr, page, kit::RenderOptions{static_cast<double>(kDrawWidth) / 2970});
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  cairo_surface_destroy(surface);
  state.counters["primitives"] = static_cast<double>(page.primitives.size());
}
BENCHMARK(BM_RenderPageAtScreenSize)->Unit(benchmark::kMillisecond);

// The whole screen path: the page recorded and drawn into the plot window's backing pixmap, then
// shown (SENDBF), as the plot window does after "Calculate".
void BM_RecordAndShowInPlotWindow(benchmark::State& state) {
  kit::test::forceHeadless(false);
  int screenWidth = 0, screenHeight = 0;
  GETSCR(screenWidth, screenHeight);
  if (screenWidth == 0) {
    state.SkipWithError("no display");
    for (auto _ : state) {
    }
    return;
  }
  int form = 0, draw = 0;
  SWGPOP("NOOK");
  SWGPOP("NOQUIT");
  SWGPOP("NOHELP");
  SWGPOS(64, 51);
  SWGSIZ(kDrawWidth + 11, kDrawHeight + 36);
  WGINI("FORM", form);
  SWGPOS(1, 1);
  SWGSIZ(kDrawWidth, kDrawHeight);
  WGDRAW(form, draw);
  REAWGT();
  SETXID(draw, "WIDGET");
  openPage();
  for (auto _ : state) {
    ERASE();
    drawPage(pageHeightOfWindow());
    SENDBF();
  }
  WINMOD("NOHOLD");
  DISFIN();
  SENDOK();
  WGFIN();
}
BENCHMARK(BM_RecordAndShowInPlotWindow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
