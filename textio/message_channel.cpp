// The message channel: standard output in the console variant, the file zelmor.msg in the window
// variant once the program entry has opened it.
#include <cstdio>

#include "textio/free_format_writer.h"

namespace {
std::FILE* messageFile = nullptr;
}  // namespace

std::FILE* messageChannel() {
  return messageFile != nullptr ? messageFile : stdout;
}

bool openMessageFile() {
  if (messageFile == nullptr) messageFile = std::fopen("zelmor.msg", "w");
  return messageFile != nullptr;
}

void closeMessageFile() {
  if (messageFile == nullptr) return;
  std::fclose(messageFile);
  messageFile = nullptr;
}
