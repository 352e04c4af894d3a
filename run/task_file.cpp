// The task file TASKNAME.tid: the uncertainties, the parameter lines with their fitted flags, the
// protonation constants of the weak acid, then up to ten curves, each a header (H:A ratio and the
// curve's four parameters) followed by its data lines V, E, w and a terminator line whose volume
// says what follows. Every entry is one free-format read; a line short of values takes the rest
// from the lines below it, so a data line that gives fewer than three values must end with "/".
#include "run/task_file.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "model/calibration_data.h"
#include "run/run_state.h"
#include "textio/free_format_reader.h"
#include "textio/free_format_writer.h"

namespace {

// A volume at or below this ends the curve: the line is a terminator, not a point.
constexpr double kTerminatorLimit = -1e-10;
// A terminator volume below this announces the readings to be converted.
constexpr double kConversionLimit = -999.0;

// Terminator volumes between -9.9 and -0.99 (both excluded) announce the next curve; any other
// ends the data, and one below kConversionLimit announces the readings to be converted.
bool announcesNextCurve(double terminator) {
  return terminator > -9.9 && terminator < -0.99;
}

// The relative step of the model's difference quotients: the double nearest to 0.1, raised to the
// ninth power and rounded once, as a constant power of 0.1 is evaluated at compile time. That is
// 1.0000000000000005e-9, two units in the last place above the double nearest to 1e-9.
double relativeStepValue() {
  return std::pow(0.1, 9);
}

bool failTask(std::initializer_list<FreePiece> message) {
  writeMessage(message);
  closeTaskFile();
  return false;
}

enum class CurveEnd { PointCapacity, EndOfFile, Terminator };

class TaskReading {
 public:
  explicit TaskReading(FreeFormatReader& reader) : reader_(reader), data_(calibrationData) {}

  bool readHeader() {
    data_.readingUncertainty = 0.1;
    if (reader_.readValues({data_.readingUncertainty}, false) != 0) {
      return failTask({"Incorrect syntax for the uncertainty of pHm", " or Em."});
    }
    if (data_.readingUncertainty <= 0.0) {
      return failTask({"The uncertainty of Em or pHm must be larger", " than 0."});
    }

    data_.volumeUncertaintyAbs = 0.001;
    data_.volumeUncertaintyRel = 0.001;
    if (reader_.readValues({data_.volumeUncertaintyAbs, data_.volumeUncertaintyRel}, false) != 0) {
      return failTask({"Incorrect syntax for the uncertainty of V."});
    }
    // One positive uncertainty is enough: a point's volume uncertainty is the larger of the two.
    if (data_.volumeUncertaintyAbs <= 0.0 && data_.volumeUncertaintyRel <= 0.0) {
      return failTask({"The uncertainty of V must be larger than 0."});
    }

    for (int p = 1; p <= kParameterCount; ++p) {
      data_.paramValue[p - 1] = 0.0;
      data_.paramFitted[p - 1] = 0;
    }
    data_.paramName = kMillivoltParamNames;
    // The junction exponents are 1 and fixed; the reserved parameters stay 0.
    data_.paramValue[kParamXJH - 1] = 1.0;
    data_.paramValue[kParamYJOH - 1] = 1.0;
    for (int p : {kParamPKw, kParamE0, kParamSlope, kParamJH, kParamJOH, kParamCBase, kParamCCO3,
                  kParamLgB1CO3, kParamLgB2CO3}) {
      if (!readParameterLine(p)) return false;
    }

    int stepCount = 0;
    if (reader_.readValues({stepCount}, false) != 0) {
      return failTask({"Incorrect syntax for the number of the", " protonation steps."});
    }
    data_.protonationStepCount = stepCount;
    if (stepCount < 0 || stepCount > kMaxProtonationSteps) {
      return failTask({"The number of the protonation steps must be", " between 0 and ",
                       kMaxProtonationSteps, "."});
    }
    for (int j = 1; j <= stepCount; ++j) {
      if (!readParameterLine(acidConstantParam(j))) return false;
    }
    // The constants beyond the step count enter no equation; each filler lies ten decades below
    // the one before it, so the unused steps stay far out of the measured range.
    for (int j = stepCount + 1; j <= kMaxProtonationSteps; ++j) {
      data_.paramValue[acidConstantParam(j) - 1] =
          data_.paramValue[acidConstantParam(j) - 2] - 10.0;
    }
    return true;
  }

  bool readCurves() {
    data_.curveCount = 0;
    data_.pointCount = 0;
    data_.blankFirstPoint = -1;
    data_.blankLastPoint = -1;
    data_.terminatorVolume = 0.0;
    for (int k = 1; k <= kMaxCurves; ++k) {
      data_.curveRatioHA[k - 1] = 0.0;
      data_.curveLastPoint[k - 1] = 0;
      data_.skipAtStart[k - 1] = 0;
      data_.skipAtEnd[k - 1] = 0;
    }

    for (;;) {
      const int k = ++data_.curveCount;
      if (k > kMaxCurves) return failTask({"Too many curves!"});

      if (reader_.readValues({data_.curveRatioHA[k - 1]}, false) != 0) {
        return failTask({"Incorrect syntax for the H:A ratio of", " curve ", k, "."});
      }
      for (int p = curveV0Param(k); p <= curveShiftParam(k); ++p) {
        if (!readParameterLine(p)) return false;
      }
      const bool isBlank =
          data_.blankFirstPoint < 0 && data_.paramValue[curveTA0Param(k) - 1] < kBlankAcidLimit;
      if (isBlank) data_.blankFirstPoint = data_.pointCount + 1;

      CurveEnd end = CurveEnd::Terminator;
      if (!readDataLines(k, end)) return false;

      data_.curveLastPoint[k - 1] = data_.pointCount;
      if (isBlank) data_.blankLastPoint = data_.pointCount;
      const int first = curveFirstPoint(data_, k);
      sortCurvePoints(first, data_.pointCount);
      countSkippedPoints(k, first, data_.pointCount);

      if (end != CurveEnd::Terminator) return true;
      if (!announcesNextCurve(data_.terminatorVolume)) return true;
    }
  }

  void decideReadingMode() {
    data_.isMillivoltReading = std::fabs(data_.readingMax - data_.readingMin) > kMillivoltSpan;
    if (!data_.isMillivoltReading) applyPhParamNames(data_);
  }

 private:
  bool readParameterLine(int p) {
    if (reader_.readValues({data_.paramValue[p - 1], data_.paramFitted[p - 1]}, false) != 0) {
      return failTask({"Incorrect syntax in the line of parameter ", paramNameText(data_, p), "."});
    }
    return true;
  }

  // Reads the data lines of curve k into the slots after the points kept so far, up to the line
  // that ends the curve; leaves pointCount at the curve's last point.
  bool readDataLines(int k, CurveEnd& end) {
    int n = data_.pointCount + 1;
    for (;;) {
      double& volume = data_.pointVolume[n - 1];
      double& reading = data_.pointReading[n - 1];
      volume = -1.0;
      reading = -1.0;
      double weight = 1.0;
      data_.pointCurve[n - 1] = k;
      const int status = reader_.readValues({volume, reading, weight}, /*endAccepted=*/true);
      if (status > 0) return failTask({"Incorrect syntax in the line of", n, ". datum."});
      const bool atEnd = status < 0;

      if (volume < 0.0) weight = 1.0;
      // A line without weight vanishes: the next line takes its slot.
      if (weight <= 0.0) continue;

      data_.pointUsedFlag[n - 1] = weight >= kOmitWeight ? '1' : '0';
      takeExtremes(volume, reading);
      setWeights(n, volume, weight);
      data_.pointInputIndex[n - 1] = n;

      if (n == kMaxPoints + 1) {
        if (atEnd) data_.terminatorVolume = -10.0;
        // The capacity ends the data whatever this line is; say so when it held more: a point,
        // another curve or readings to convert.
        const bool moreData =
            volume > kTerminatorLimit || volume < kConversionLimit || announcesNextCurve(volume);
        if (!atEnd && moreData) {
          writeMessage({"Too many points! Only the first", kMaxPoints, " points are read."});
        }
        end = CurveEnd::PointCapacity;
        break;
      }
      if (atEnd) {
        data_.terminatorVolume = -10.0;
        end = CurveEnd::EndOfFile;
        break;
      }
      data_.terminatorVolume = volume;
      if (volume <= kTerminatorLimit) {
        end = CurveEnd::Terminator;
        break;
      }
      ++n;
    }
    data_.pointCount = n - 1;
    return true;
  }

  // Every line that is not dropped takes part, terminator lines and the line that met the end of
  // the file included. After the first line the minima take only lines with a volume of 0 or
  // more, so a terminator's negative volume never becomes volumeMin, while its reading (the
  // preset -1 of a line such as "-1.0 /") can still raise readingMax.
  void takeExtremes(double volume, double reading) {
    if (!extremesTaken_) {
      data_.volumeMin = data_.volumeMax = volume;
      data_.readingMin = data_.readingMax = reading;
      extremesTaken_ = true;
      return;
    }
    if (volume < data_.volumeMin && volume >= 0.0) data_.volumeMin = volume;
    if (volume > data_.volumeMax) data_.volumeMax = volume;
    if (reading < data_.readingMin && volume >= 0.0) data_.readingMin = reading;
    if (reading > data_.readingMax) data_.readingMax = reading;
  }

  // The fit weights w/sigma^2: the reading's sigma is UE; the volume's is the larger of the
  // absolute uncertainty and the relative one times |V|. A zero volume sigma (V = 0 with only a
  // relative uncertainty) holds that volume's error at zero instead of dividing by zero.
  void setWeights(int n, double volume, double weight) {
    const double ue = data_.readingUncertainty;
    data_.pointWeight[n - 1] = weight;
    data_.pointWeightE[n - 1] = weight / (ue * ue);
    const double relative = data_.volumeUncertaintyRel * std::fabs(volume);
    const double sigmaV =
        data_.volumeUncertaintyAbs > relative ? data_.volumeUncertaintyAbs : relative;
    data_.pointWeightV[n - 1] = sigmaV == 0.0 ? 0.0 : weight / (sigmaV * sigmaV);
    data_.volumeFree[n - 1] = data_.pointWeightV[n - 1] != 0.0 ? 1 : 0;
  }

  // The omitted points at both ends of the sorted curve; a curve of omitted points only counts
  // all of them at either end.
  void countSkippedPoints(int k, int first, int last) {
    int atStart = 0;
    while (first + atStart <= last && data_.pointUsedFlag[first + atStart - 1] == '0') ++atStart;
    int atEnd = 0;
    while (last - atEnd >= first && data_.pointUsedFlag[last - atEnd - 1] == '0') ++atEnd;
    data_.skipAtStart[k - 1] = atStart;
    data_.skipAtEnd[k - 1] = atEnd;
  }

  FreeFormatReader& reader_;
  CalibrationData& data_;
  bool extremesTaken_ = false;
};

}  // namespace

void sortCurvePoints(int first, int last) {
  CalibrationData& data = calibrationData;
  // Neighbour exchanges on strictly greater volumes only, so equal volumes keep their file order
  // and pointInputIndex still leads back to it.
  for (int i = last - 1; i >= first; --i) {
    for (int j = i; j <= last - 1; ++j) {
      const int a = j - 1;
      const int b = j;
      if (!(data.pointVolume[a] > data.pointVolume[b])) continue;
      std::swap(data.pointVolume[a], data.pointVolume[b]);
      std::swap(data.pointReading[a], data.pointReading[b]);
      std::swap(data.pointWeightV[a], data.pointWeightV[b]);
      std::swap(data.pointWeightE[a], data.pointWeightE[b]);
      std::swap(data.pointWeight[a], data.pointWeight[b]);
      std::swap(data.volumeFree[a], data.volumeFree[b]);
      std::swap(data.pointUsedFlag[a], data.pointUsedFlag[b]);
      std::swap(data.pointInputIndex[a], data.pointInputIndex[b]);
    }
  }
}

bool checkE0AndShifts() {
  const CalibrationData& data = calibrationData;
  // With E0 and every curve's shift free, a common offset moves between them without changing
  // any prediction: the fit has no unique solution. Only positive flags count here.
  int fittedOffsets = data.paramFitted[kParamE0 - 1] > 0 ? 1 : 0;
  for (int k = 1; k <= data.curveCount; ++k) {
    if (data.paramFitted[curveShiftParam(k) - 1] > 0) ++fittedOffsets;
  }
  if (fittedOffsets <= data.curveCount) return true;
  const std::string_view e0Name = paramNameText(data, kParamE0).substr(kParamNameLength - 2);
  writeMessage({"The ", e0Name, " and all the shift", " parameters cannot be fitted together!"});
  return false;
}

bool readTaskFile(const std::string& tidFileName) {
  closeTaskFile();
  const std::string fileName(withoutTrailingBlanks(tidFileName));
  std::FILE* file = openInputFile(fileName);
  if (file == nullptr) {
    writeMessage({"\"", fileName, "\" file cannot be", " found."});
    writeMessage({"Type \"zelmor.exe -h\" for help!"});
    return false;
  }
  runState.taskFile = file;
  FreeFormatReader& reader = runState.taskReader.emplace(file);

  writeProgressMessage(": Reading data ...");
  calibrationData.relativeStep = relativeStepValue();

  TaskReading reading(reader);
  if (!reading.readHeader() || !reading.readCurves()) return false;
  reading.decideReadingMode();
  if (!checkE0AndShifts()) {
    closeTaskFile();
    return false;
  }
  return true;
}
