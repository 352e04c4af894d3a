// Helpers of the free-format reader tests: a set of targets built from one letter per target,
// shown after a read as texts, and files made from a string.
#pragma once

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "textio/free_format_reader.h"

namespace textio_test {

// Values that a target holds before a read, so that "left unchanged" shows in the results.
inline constexpr int kUnsetInteger = -99;
inline constexpr double kUnsetReal = -99.0;
inline constexpr int kTextLength = 12;
inline const std::string kUnsetText(kTextLength, '#');

// One target per letter: I integer, R real, L logical, T text of kTextLength characters.
class Targets {
 public:
  explicit Targets(const std::string& kinds) : kinds_(kinds) {
    integers_.assign(kinds.size(), kUnsetInteger);
    reals_.assign(kinds.size(), kUnsetReal);
    texts_.assign(kinds.size(), kUnsetText);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      switch (kinds[i]) {
        case 'I':
          targets_.emplace_back(integers_[i]);
          break;
        case 'R':
          targets_.emplace_back(reals_[i]);
          break;
        case 'L':
          targets_.push_back(ReadTarget::logical(integers_[i]));
          break;
        default:
          targets_.push_back(ReadTarget::text(texts_[i]));
          break;
      }
    }
  }
  Targets(const Targets&) = delete;
  Targets& operator=(const Targets&) = delete;

  const std::vector<ReadTarget>& list() const { return targets_; }

  // Each target's value as text: reals in their shortest exact decimal form, integers and
  // logicals in decimal, texts as they stand.
  std::vector<std::string> shown() const {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
      switch (kinds_[i]) {
        case 'R': {
          char buffer[64];
          auto end = std::to_chars(buffer, buffer + sizeof buffer, reals_[i]).ptr;
          values.emplace_back(buffer, end);
          break;
        }
        case 'I':
        case 'L':
          values.push_back(std::to_string(integers_[i]));
          break;
        default:
          values.push_back(texts_[i]);
          break;
      }
    }
    return values;
  }

 private:
  std::string kinds_;
  std::vector<int> integers_;
  std::vector<double> reals_;
  std::vector<std::string> texts_;
  std::vector<ReadTarget> targets_;
};

// A temporary file holding `content`, positioned at its start.
inline std::FILE* fileHolding(const std::string& content) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return nullptr;
  std::fwrite(content.data(), 1, content.size(), file);
  std::rewind(file);
  return file;
}

// What is left of the file from its current position.
inline std::string restOf(std::FILE* file) {
  std::string rest;
  for (int c = std::getc(file); c != EOF; c = std::getc(file)) rest += static_cast<char>(c);
  return rest;
}

inline int signOf(int status) {
  return status > 0 ? 1 : (status < 0 ? -1 : 0);
}

// A text target value: `text` blank padded to kTextLength.
inline std::string padded(const std::string& text) {
  std::string value = text;
  value.resize(kTextLength, ' ');
  return value;
}

}  // namespace textio_test
