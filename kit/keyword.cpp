/*
 * Reduces keyword arguments to a comparable form: trimTrailing strips trailing blanks, tabs and
 * NULs, keywordOf also skips leading blanks and keeps four upper-cased letters, and keywordIs
 * compares two such forms.
 */
#include "kit/keyword.h"

namespace kit {

namespace {
char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

std::string_view trimTrailing(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0' || text[end - 1] == '\t')) {
    --end;
  }
  return text.substr(0, end);
}

std::string keywordOf(std::string_view given) {
  std::string_view text = trimTrailing(given);
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  // "  center  " becomes "CENT", so "CENTER" and "cent" match.
  text = text.substr(start, 4);
  std::string key;
  for (char c : text) key.push_back(upper(c));
  return key;
}

bool keywordIs(std::string_view given, std::string_view keyword) {
  return keywordOf(given) == keywordOf(keyword);
}

bool namesAxis(std::string_view axes, char axis) {
  for (char c : axes) {
    if (upper(c) == upper(axis)) return true;
  }
  return false;
}

}  // namespace kit
