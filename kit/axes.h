// Axis systems: automatic scaling, label values and texts, and the mapping of user values onto
// the page.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kit {

struct AxisScale {
  double lower = 0;  // value at the left or bottom end
  double upper = 1;  // value at the right or top end
  double first = 0;  // first label
  double step = 1;   // label step; negative on a descending axis
};

// The scale SETSCL asks for: the axis covers exactly the smallest to the largest value, labels
// stand at multiples of 1, 2 or 5 times a power of ten, about eight intervals over the range.
// A range of zero width is widened by a tenth of the value (or by 1 around 0), and `widened`
// tells so. With integer labels the step is at least 1.
AxisScale autoScale(const std::vector<double>& values, bool integerLabels, bool* widened = nullptr);

// The label values first, first + step, ... that lie in the closed range between the two ends.
std::vector<double> labelValues(const AxisScale& scale);

// The tick values between labels: `perInterval` intervals per label interval, over the whole
// axis, labels included.
std::vector<double> tickValues(const AxisScale& scale, int perInterval);

// Decimals of a label: `digits` when given (-1 gives whole numbers without a point), otherwise
// as many as the step needs.
int labelDecimals(std::optional<int> digits, double step);
std::string formatLabel(double value, int decimals);

}  // namespace kit
