// A C interface to the titration model and to the run's fit, for the test that fits the same
// calibrations with the fitting library that our engine follows. The test loads this library
// into a Python process beside that library, so both fit one and the same model function: the
// calls below evaluate it exactly as DODRC calls it back during a fit, and run our own DODRC
// with the arguments and options of the calibration run.
#include <algorithm>
#include <cmath>

#include "model/calibration_data.h"
#include "model/titration_model.h"
#include "odr/odrpack.h"
#include "run/fit.h"

namespace {

double odrWork[kOdrWorkLength];
int odrIntWork[kOdrIntWorkLength];

// A non-positive first element asks for the library's default steps or scales; one array serves
// for the parameters' and the volumes' steps and scales alike.
const double libraryDefaults[kPointCapacity] = {-1.0};

}  // namespace

extern "C" {

// The counts that reference_fit returns, in this order.
enum ReferenceCount { kNiter, kNfev, kNjev, kIrank, kNpp };

// The number of parameters, which the caller sizes its arrays by.
int reference_parameter_count() {
  return kParameterCount;
}

// The run's control values of every fit: JOB, NDIGIT, TAUFAC, SSTOL, PARTOL, MAXIT.
void reference_fit_options(int* job, int* ndigit, double* taufac, double* sstol, double* partol,
                           int* maxit) {
  *job = fitOptions.job;
  *ndigit = fitOptions.ndigit;
  *taufac = fitOptions.taufac;
  *sstol = fitOptions.sstol;
  *partol = fitOptions.partol;
  *maxit = fitOptions.maxit;
}

// Replaces the task in calibrationData: the 70 parameters with their flags, the curves (their
// H:A ratios and last points) and the points with their curves, volumes, readings, weights and
// free-volume flags, as the task file reader leaves them. Returns 0, or 1 for sizes out of range.
int reference_load(int pointCount, int curveCount, int stepCount, const double* param,
                   const int* fitted, const double* ratioHA, const int* curveLastPoint,
                   const int* pointCurve, const double* volume, const double* reading,
                   const double* weightE, const double* weightV, const int* volumeFree) {
  if (pointCount < 1 || pointCount > kMaxPoints || curveCount < 1 || curveCount > kMaxCurves ||
      stepCount < 0 || stepCount > kMaxProtonationSteps) {
    return 1;
  }
  static const CalibrationData blank{};
  calibrationData = blank;
  CalibrationData& d = calibrationData;
  // As the task file reader sets it: 0.1 to the ninth power, 1.0000000000000005e-9.
  d.relativeStep = std::pow(0.1, 9);
  d.pointCount = pointCount;
  d.curveCount = curveCount;
  d.protonationStepCount = stepCount;
  std::copy(param, param + kParameterCount, d.paramValue);
  std::copy(fitted, fitted + kParameterCount, d.paramFitted);
  std::copy(ratioHA, ratioHA + curveCount, d.curveRatioHA);
  std::copy(curveLastPoint, curveLastPoint + curveCount, d.curveLastPoint);
  std::copy(pointCurve, pointCurve + pointCount, d.pointCurve);
  std::copy(volume, volume + pointCount, d.pointVolume);
  std::copy(reading, reading + pointCount, d.pointReading);
  std::copy(weightE, weightE + pointCount, d.pointWeightE);
  std::copy(weightV, weightV + pointCount, d.pointWeightV);
  std::copy(volumeFree, volumeFree + pointCount, d.volumeFree);
  return 0;
}

// The model as the fit calls it back: at `beta` (70 values) and the volumes `xplusd`, with the
// loaded flags as IFIXB and IFIXX. IDEVAL as the library's: 2 readings into f, 10 the
// parameter Jacobian into fjacb (pointCount x 70, column-major), 100 the volume derivatives into
// fjacd, 110 both Jacobians in one call. Returns ISTOP.
int reference_model(const double* beta, const double* xplusd, int ideval, double* f, double* fjacb,
                    double* fjacd) {
  CalibrationData& d = calibrationData;
  const int n = d.pointCount;
  // The fit settles the floor of the volume steps before it calls DODRC.
  settleVolumeStepFloor();
  int istop = 0;
  titrationModel(n, 1, kParameterCount, 1, n, 1, kParameterCount, beta, xplusd, d.paramFitted,
                 d.volumeFree, kPointCapacity, ideval, f, fjacb, fjacd, istop);
  return istop;
}

// Our DODRC on the loaded task, called as the run calls it (fitParameters in run/fit.cpp) but
// without a report. The loaded parameter values are the starting values; beta receives the
// estimates and sd their standard deviations (70 each), counts the ReferenceCount values and wss
// the weighted sum of squares. Returns INFO.
int reference_fit(double* beta, double* sd, int* counts, double* wss) {
  CalibrationData& d = calibrationData;
  const int n = d.pointCount;
  settleVolumeStepFloor();
  int info = 0;
  DODRC(titrationModel, n, 1, kParameterCount, 1, d.paramValue, d.pointReading, kPointCapacity,
        d.pointVolume, kPointCapacity, d.pointWeightE, kPointCapacity, 1, d.pointWeightV,
        kPointCapacity, 1, d.paramFitted, d.volumeFree, kPointCapacity, fitOptions.job,
        fitOptions.ndigit, fitOptions.taufac, fitOptions.sstol, fitOptions.partol, fitOptions.maxit,
        fitOptions.iprint, 0, 0, libraryDefaults, libraryDefaults, kPointCapacity, libraryDefaults,
        libraryDefaults, kPointCapacity, odrWork, kOdrWorkLength, odrIntWork, kOdrIntWorkLength,
        info);

  // The results at the positions DWINF and DIWINF give, in the order of their outputs.
  int w[50];
  DWINF(n, 1, kParameterCount, 1, kPointCapacity, 1, true, w[0], w[1], w[2], w[3], w[4], w[5], w[6],
        w[7], w[8], w[9], w[10], w[11], w[12], w[13], w[14], w[15], w[16], w[17], w[18], w[19],
        w[20], w[21], w[22], w[23], w[24], w[25], w[26], w[27], w[28], w[29], w[30], w[31], w[32],
        w[33], w[34], w[35], w[36], w[37], w[38], w[39], w[40], w[41], w[42], w[43], w[44], w[45],
        w[46], w[47], w[48], w[49]);
  int iw[22];
  DIWINF(1, kParameterCount, 1, iw[0], iw[1], iw[2], iw[3], iw[4], iw[5], iw[6], iw[7], iw[8],
         iw[9], iw[10], iw[11], iw[12], iw[13], iw[14], iw[15], iw[16], iw[17], iw[18], iw[19],
         iw[20], iw[21]);
  // Positions count from 1.
  auto work = [](int position) { return odrWork + position - 1; };
  auto intWork = [](int position) { return odrIntWork[position - 1]; };
  const int sdi = w[4], wssi = w[7];
  const int nppi = iw[5], niteri = iw[15], nfevi = iw[16], njevi = iw[17], iranki = iw[19];

  std::copy(d.paramValue, d.paramValue + kParameterCount, beta);
  std::copy(work(sdi), work(sdi) + kParameterCount, sd);
  counts[kNiter] = intWork(niteri);
  counts[kNfev] = intWork(nfevi);
  counts[kNjev] = intWork(njevi);
  counts[kIrank] = intWork(iranki);
  counts[kNpp] = intWork(nppi);
  *wss = *work(wssi);
  return info;
}

}  // extern "C"
