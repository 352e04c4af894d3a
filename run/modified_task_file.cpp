// TASKNAME.cin and TASKNAME.phv. Every line is one record layout; on each parameter line the
// label ("parameter  1", "parameter 18", ...) ends in column 73, after 12 columns of value, 2 of
// flag, 4 for the "/ " that ends the line's read and the comment.
#include "run/modified_task_file.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "model/ph_backcalculation.h"
#include "run/plot_window.h"
#include "run/result_file.h"
#include "run/results_files.h"
#include "run/task_file.h"
#include "textio/free_format_reader.h"
#include "textio/free_format_writer.h"
#include "textio/record_layout.h"

namespace {

// The "/" ends the read of each line, so whatever follows it is a comment for the reader.
constexpr std::string_view kSlash = "/ ";

// Readings that differ by less than this count as equal in the blank-curve interpolation.
constexpr double kSameReading = 1e-10;

// TASKNAME.cin stays open from writeModifiedTask to writeBackCalculation.
ResultFile modifiedTaskFile;

// Point numbers of one curve in task-file order: inputOrder[m - first] is the point whose
// pointInputIndex is m. Sized once for the largest task.
int inputOrder[kPointCapacity];

// A value the task file reader compares with the limits: when its exponent field of `decimals`
// digits would round it to the other side of one of them (a weight of 9.99e-6 in E9.1 gives
// 1.0E-05, a used point), it is written exactly, as a value too wide for its field is.
LayoutValue keepingSide(double value, int decimals, std::initializer_list<double> limits) {
  const double rounded = exponentFieldValue(value, decimals);
  for (double limit : limits) {
    if ((rounded < limit) != (value < limit)) return LayoutValue::exactReal(value);
  }
  return value;
}

// The weight of a point: used or omitted (kOmitWeight) and excluded by a skip button or not
// (kSkippedWeightLimit) as before.
LayoutValue pointWeightField(double weight) {
  return keepingSide(weight, 1, {kOmitWeight, kSkippedWeightLimit});
}

// How TASKNAME.cin writes the readings that decide its reading mode. The reader takes the mode
// from the span of the readings it meets in the data: the points', the first line's whatever its
// volume, and those of the terminator lines behind the curves (the preset -1 of "-1.0 /", and of
// the end of the file). A task file's own terminator may carry a reading ("-0.5 320 /" keeps
// readings of a narrow span in mV), and a last line cut by the end of the file counts for the
// span without being a point; TASKNAME.cin carries such a reading over on its terminator lines
// where the mode depends on it.
struct ReadingLines {
  bool exactReadings = false;      // readings in their exact form, not rounded to 5 decimals
  bool carried = false;            // the terminator lines carry a reading
  double firstLineReading = -1.0;  // carried by a terminator that is the data's first line
  double endReading = -1.0;        // carried by every other terminator line
};

// The reading that the reader takes back from a reading's field with 5 decimals, or from its
// exact form.
double writtenReading(double reading, bool exact) {
  const double rounded = exponentFieldValue(reading, 5);
  return exact || !std::isfinite(rounded) ? reading : rounded;
}

double pointLineReading(const CalibrationData& data, int i, bool exact) {
  return writtenReading(data.pointReading[i - 1], exact);
}

// The reading of the terminator line behind curve k, as the line gives it.
double terminatorReading(const CalibrationData& data, const ReadingLines& lines, int k) {
  if (!lines.carried) return -1.0;
  const bool firstLine = k == 1 && data.curveLastPoint[0] == 0;
  return writtenReading(firstLine ? lines.firstLineReading : lines.endReading, lines.exactReadings);
}

// The lowest reading that the points' lines give the reader: the first line of the data (curve
// 1's first point in task-file order) whatever its volume, later lines only with a volume of 0 or
// more. +infinity when no point takes part.
double lowestPointReading(const CalibrationData& data, bool exact) {
  double low = std::numeric_limits<double>::infinity();
  for (int i = 1; i <= data.pointCount; ++i) {
    const bool firstLine = i <= data.curveLastPoint[0] && data.pointInputIndex[i - 1] == 1;
    if (firstLine || data.pointVolume[i - 1] >= 0.0) {
      low = std::min(low, pointLineReading(data, i, exact));
    }
  }
  return low;
}

// Whether the reader takes TASKNAME.cin written with `lines` for readings in mV. Every reading
// raises the maximum; with curve 1 empty, the terminator behind it is the data's first line.
bool readsAsMillivolts(const CalibrationData& data, const ReadingLines& lines) {
  double low = lowestPointReading(data, lines.exactReadings);
  if (data.curveLastPoint[0] == 0) low = std::min(low, terminatorReading(data, lines, 1));
  double high = -std::numeric_limits<double>::infinity();
  for (int i = 1; i <= data.pointCount; ++i) {
    high = std::max(high, pointLineReading(data, i, lines.exactReadings));
  }
  for (int k = 1; k <= data.curveCount; ++k) {
    high = std::max(high, terminatorReading(data, lines, k));
  }
  return std::fabs(high - low) > kMillivoltSpan;
}

// The plainest lines that keep the task's reading mode: the points' readings rounded to their
// fields and terminators without a reading where that keeps it, as it does for nearly every task.
// Otherwise the terminators carry the task's highest reading; the terminator that is the data's
// first line, its lowest. When a line that is no point (the last line cut by the end of the file)
// gave the task a lower reading than any point gives TASKNAME.cin, the terminators' reading is
// raised by the difference, so that the span stays the task's.
ReadingLines chooseReadingLines(const CalibrationData& data) {
  const bool millivolts = !hasPhParamNames(data);
  ReadingLines lines;
  for (bool carried : {false, true}) {
    for (bool exact : {false, true}) {
      lines.carried = carried;
      lines.exactReadings = exact;
      lines.firstLineReading = data.readingMin;
      // With curve 1 empty, the terminator behind it is the first line and brings the lowest
      // reading itself.
      const double lowered = data.curveLastPoint[0] > 0
                                 ? std::max(0.0, lowestPointReading(data, exact) - data.readingMin)
                                 : 0.0;
      lines.endReading = data.readingMax + (std::isfinite(lowered) ? lowered : 0.0);
      if (!std::isfinite(lines.endReading)) lines.endReading = std::numeric_limits<double>::max();
      if (readsAsMillivolts(data, lines) == millivolts) return lines;
    }
  }
  return lines;
}

double value(const CalibrationData& data, int p) {
  return data.paramValue[p - 1];
}
int flag(const CalibrationData& data, int p) {
  return data.paramFitted[p - 1];
}

void writeHeader(std::FILE* file, const CalibrationData& data) {
  const bool phReading = hasPhParamNames(data);
  // Lines 5 to 7 follow the name of JH: "JH^p" in pH mode.
  const bool phJunction = paramNameText(data, kParamJH).back() == 'p';
  const std::string_view e0Name = paramNameText(data, kParamE0).substr(kParamNameLength - 2);

  writeReadableLayout(
      file, "(1P1E9.3,A9,A)",
      {data.readingUncertainty, kSlash, phReading ? "uncertainty of pHm" : "uncertainty of Em"});
  writeReadableLayout(
      file, "(1P1E7.1,1E8.1,A3,A)",
      {data.volumeUncertaintyAbs, data.volumeUncertaintyRel, kSlash, "uncertainty of Vm"});

  auto parameterLine = [&](std::string_view layout, int p, std::string_view comment,
                           std::string_view label) {
    writeReadableLayout(file, layout, {value(data, p), flag(data, p), kSlash, comment, label});
  };
  parameterLine("(1P1E12.5,I2,A4,A,A52)", kParamPKw, "pKw", "parameter  1");
  parameterLine("(1P1E12.5,I2,A4,A,A53)", kParamE0, e0Name, "parameter  2");
  if (phJunction) {
    parameterLine("(1P1E12.5,I2,A4,A,A49)", kParamSlope, "m(=-1)", "parameter  3");
    parameterLine("(1P1E12.5,I2,A4,A,A51)", kParamJH, "JH^p", "parameter  4");
    parameterLine("(1P1E12.5,I2,A4,A,A50)", kParamJOH, "JOH^p", "parameter  6");
  } else {
    parameterLine("(1P1E12.5,I2,A4,A,A38)", kParamSlope, "m(=ln(10)RT/(zF))", "parameter  3");
    parameterLine("(1P1E12.5,I2,A4,A,A53)", kParamJH, "JH", "parameter  4");
    parameterLine("(1P1E12.5,I2,A4,A,A52)", kParamJOH, "JOH", "parameter  6");
  }
  parameterLine("(1P1E12.5,I2,A4,A,A20)", kParamCBase, "c0 in mol/dm3 for the base solution",
                "parameter 18");
  parameterLine("(1P1E12.5,I2,A4,A,A16)", kParamCCO3, "c(CO32-) in mol/dm3 for the impuritites",
                "parameter 19");
  parameterLine("(1P1E12.5,I2,A4,A,A35)", kParamLgB1CO3, "log beta_1 for CO32-", "parameter 20");
  parameterLine("(1P1E12.5,I2,A4,A,A35)", kParamLgB2CO3, "log beta_2 for CO32-", "parameter 21");

  const int steps = data.protonationStepCount;
  writeReadableLayout(file, "(I2,A16,A)",
                      {steps, kSlash, "number of given formation constants (<=9)"});
  for (int j = 1; j <= steps; ++j) {
    const int p = acidConstantParam(j);
    writeReadableLayout(file, "(1P1E12.5,I2,A4,A,I1,A,A25,I2)",
                        {value(data, p), flag(data, p), kSlash, "log beta_", j,
                         " for the weak acid", "parameter ", p});
  }
}

void writeCurve(std::FILE* file, const CalibrationData& data, int k, bool exactReadings) {
  writeReadableLayout(
      file, "(1P1E12.5,A6,A,I3)",
      {data.curveRatioHA[k - 1], kSlash, "H:A ratio in the weighted material (or 0) for curve", k});
  // A TA0 below the limit makes the curve a blank one, whose corrections convert the readings.
  auto parameterLine = [&](std::string_view layout, int p, std::string_view comment) {
    const LayoutValue parameter =
        p == curveTA0Param(k) ? keepingSide(value(data, p), 5, {kBlankAcidLimit}) : value(data, p);
    writeReadableLayout(file, layout,
                        {parameter, flag(data, p), kSlash, comment, k, "parameter ", p});
  };
  parameterLine("(1P1E12.5,I2,A4,A,I2,A32,I2)", curveV0Param(k), "V0 in cm3 for curve");
  parameterLine("(1P1E12.5,I2,A4,A,I2,A24,I2)", curveTH0Param(k), "+T(H)0 in mol/dm3 for curve");
  parameterLine("(1P1E12.5,I2,A4,A,I2,A25,I2)", curveTA0Param(k), "T(A)0 in mol/dm3 for curve");
  parameterLine("(1P1E12.5,I2,A4,A,I2,A15,I2)", curveShiftParam(k),
                "shift in the measured E/pH for curve");

  // The reader sorted the curve by volume; pointInputIndex puts the points back in the order of
  // the task file, a permutation of the curve's own point numbers.
  const int first = curveFirstPoint(data, k);
  const int last = data.curveLastPoint[k - 1];
  for (int i = first; i <= last; ++i) {
    const int m = data.pointInputIndex[i - 1];
    assert(m >= first && m <= last);
    inputOrder[m - first] = i;
  }
  // The weight now in effect: the task file's w, times 1e-20 while the point is skipped.
  for (int m = first; m <= last; ++m) {
    const int i = inputOrder[m - first];
    const double reading = data.pointReading[i - 1];
    writeReadableLayout(file, "(1P1E11.5,E13.5,E9.1)",
                        {data.pointVolume[i - 1],
                         exactReadings ? LayoutValue::exactReal(reading) : LayoutValue(reading),
                         pointWeightField(data.pointWeight[i - 1])});
  }
}

// The reading of one conversion pair corrected by the blank curve: the fit's reading
// corrections of the first pair of neighbouring blank points whose readings enclose it,
// interpolated linearly in the reading. False when no pair encloses it.
bool interpolateOnBlank(const CalibrationData& data, const FitResults& fit, double em,
                        double& corrected) {
  for (int i = data.blankFirstPoint; i < data.blankLastPoint; ++i) {
    const double yi = data.pointReading[i - 1];
    const double yNext = data.pointReading[i];
    const bool encloses = (yi <= em && em <= yNext) || (em <= yi && yNext < em) ||
                          std::fabs(em - yi) < kSameReading || std::fabs(em - yNext) < kSameReading;
    if (!encloses) continue;
    const double ei = fit.readingCorrection[i - 1];
    const double eNext = fit.readingCorrection[i];
    if (std::fabs(ei - eNext) < kSameReading) {
      corrected = em + ei;
    } else if (std::fabs(yi - yNext) < kSameReading) {
      corrected = em + (eNext + ei) * 0.5;
    } else {
      corrected = em + eNext + (ei - eNext) * (em - yNext) / (yi - yNext);
    }
    return true;
  }
  return false;
}

std::string fileName(const std::string& paddedName) {
  return std::string(withoutTrailingBlanks(paddedName));
}

// A terminator line: its volume, the reading it carries (when it carries one) and "/".
void writeTerminator(std::FILE* file, const CalibrationData& data, const ReadingLines& lines, int k,
                     std::string_view volume) {
  if (!lines.carried) {
    writeLayout(file, "(A,A)", {volume, " /"});
    return;
  }
  // The blank keeps a negative reading from reading as the volume's sign exponent.
  const double reading = terminatorReading(data, lines, k);
  writeReadableLayout(
      file, "(A,1X,1P1E12.5,A)",
      {volume, lines.exactReadings ? LayoutValue::exactReal(reading) : reading, " /"});
}

// Whether the conversion section is read and copied behind the data: only in the first cycle,
// while the task file is still open, for a task with a blank curve whose data announced it.
bool convertsPairs(const CalibrationData& data) {
  return data.terminatorVolume < -999.0 && data.blankFirstPoint > 0 && data.blankLastPoint > 0 &&
         runState.taskReader.has_value() && modifiedTaskFile.isOpen();
}

}  // namespace

bool writeModifiedTask(const CalibrationData& data, const TaskTexts& texts) {
  if (!modifiedTaskFile.create(fileName(texts.cinFileName))) return false;
  std::FILE* file = modifiedTaskFile.file();
  writeHeader(file, data);
  const ReadingLines lines = chooseReadingLines(data);
  for (int k = 1; k <= data.curveCount; ++k) {
    writeCurve(file, data, k, lines.exactReadings);
    if (k < data.curveCount) writeTerminator(file, data, lines, k, "-1.0");
  }
  // Behind the last curve the conversion's announcement ends the data, or else the end of the
  // file, whose preset reading -1 a carried reading must replace.
  if (lines.carried && !convertsPairs(data)) {
    writeTerminator(file, data, lines, data.curveCount, "-0.5");
  }
  return true;
}

void dropModifiedTask() {
  modifiedTaskFile.discard();
}

bool writeBackCalculation(const CalibrationData& data, const FitResults& fit,
                          const TaskTexts& texts) {
  // The task file is closed at the end of the first cycle, so later cycles never convert again.
  const bool convert = convertsPairs(data);
  bool taskGoesOn = true;
  ResultFile phv;
  if (convert) {
    std::FILE* cinFile = modifiedTaskFile.file();
    writeTerminator(cinFile, data, chooseReadingLines(data), data.curveCount, "-1000.0");
    const double kw = std::pow(10.0, -value(data, kParamPKw));
    const double e0 = value(data, kParamE0);
    const double slope = value(data, kParamSlope);
    const double jh = value(data, kParamJH);
    const double joh = value(data, kParamJOH);
    // Only positive flags count here: the junction terms are taken as fitted when their flags
    // add up to more than 0.
    const bool junctionFitted =
        static_cast<long long>(flag(data, kParamJH)) + flag(data, kParamJOH) > 0;
    const bool phMode = hasPhParamNames(data);

    if (!phv.create(fileName(texts.phvFileName))) {
      taskGoesOn = false;
    } else {
      std::FILE* phvFile = phv.file();
      const char* suffix = junctionFitted ? (phMode ? " (from JH^p & JOH^p)" : " (from JH & JOH)")
                                          : " (from interpolation)";
      if (phMode) {
        writeLayout(phvFile, "(1A3,1A16,1A7,1A23,A)",
                    {"Vm", "p[H]", "pHm", "pHc,Nernstian", suffix});
      } else {
        writeLayout(phvFile, "(1A3,1A16,1A6,1A23,A)", {"Vm", "p[H]", "Em", "Ec,Nernstian", suffix});
      }

      FreeFormatReader& reader = *runState.taskReader;
      for (;;) {
        double vm = 0.0;
        double em = 0.0;
        const int status = reader.readValues({vm, em}, true);
        if (status < 0) break;  // the end of the file, also inside a pair, ends the section
        if (status > 0) {
          writeMessage({"Incorrect syntax for an experimental value."});
          taskGoesOn = false;
          break;
        }
        writeReadableLayout(cinFile, "(1P1E11.5,E13.5)", {vm, em});

        double nernstian = 0.0;
        const double pH = backcalculatePH(em, kw, e0, slope, 0.0, 1.0, 0.0, 1.0, nernstian);
        if (junctionFitted) {
          // The junction exponents are always 1.
          double withJunction = 0.0;
          backcalculatePH(em, kw, e0, slope, jh, 1.0, joh, 1.0, withJunction);
          writeLayout(phvFile, "(1P1E10.4,0P1F10.4,1P2E13.5)", {vm, pH, em, withJunction});
          continue;
        }
        double corrected = 0.0;
        if (interpolateOnBlank(data, fit, em, corrected)) {
          writeLayout(phvFile, "(1P1E10.4,0P1F10.4,1P2E13.5)", {vm, pH, em, corrected});
        } else {
          writeLayout(phvFile, "(1P1E10.4,0P1F10.4,1P1E13.5,A30)",
                      {vm, pH, em, "Outside of calibrated range."});
        }
      }
    }
  }
  // TASKNAME.cin is put in place first: when it cannot be completed, the p[H] file is dropped, as
  // none follows a modified task file that cannot be created. After a wrong value too, both files
  // hold the pairs before it.
  if (!modifiedTaskFile.commit()) {
    phv.discard();
    taskGoesOn = false;
  } else if (!phv.commit()) {
    taskGoesOn = false;
  }
  closeTaskFile();
  return taskGoesOn;
}
