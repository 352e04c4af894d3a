/*
 * Turns ASCII lowercase letters to uppercase in place; other bytes stay unchanged.
 */
#include "kit/dislin.h"

void UPSTR(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}
