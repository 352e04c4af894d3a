// Feeds arbitrary input to the free-format reader, as a file and as a text. The first byte
// chooses the kinds of up to four targets of every read; the reads go on until the end of the
// input, so every path through values, repeat counts, quotes and line ends is reachable.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "textio/free_format_reader.h"

namespace {

struct TargetSet {
  int integers[4] = {};
  double reals[4] = {};
  std::string texts[4];
  std::vector<ReadTarget> list;

  explicit TargetSet(std::uint8_t choice) {
    const int count = choice & 3;
    for (int i = 0; i <= count; ++i) {
      texts[i].assign(1 + (choice >> 5), ' ');
      switch ((choice >> (2 + i)) & 3) {
        case 0:
          list.emplace_back(integers[i]);
          break;
        case 1:
          list.emplace_back(reals[i]);
          break;
        case 2:
          list.push_back(ReadTarget::logical(integers[i]));
          break;
        default:
          list.push_back(ReadTarget::text(texts[i]));
          break;
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const char* input = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;

  TargetSet targets(choice);
  FreeFormatReader textReader(input, static_cast<int>(length));
  textReader.readValues(targets.list, false);
  textReader.skipLines(2);

  std::FILE* file = std::tmpfile();
  if (file == nullptr) return 0;
  std::fwrite(input, 1, length, file);
  std::rewind(file);
  FreeFormatReader fileReader(file);
  // Every read that does not meet the end passes over at least one line, so this ends.
  for (int read = 0; read <= static_cast<int>(length) + 1; ++read) {
    const int status = (read % 7 == 6) ? fileReader.skipLines(1 + (choice & 1))
                                       : fileReader.readValues(targets.list, true);
    if (status < 0) break;
  }
  std::fclose(file);
  return 0;
}
