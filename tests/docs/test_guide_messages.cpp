// The guide's table of messages against the messages the program can write. Every message is a
// call of writeMessage, failTask or writeProgressMessage in the sources with its text pieces as
// string literals; the pieces that are not literals (a line number, a file name, a parameter's
// name) are holes that the guide writes as a word in angle brackets, or as an example value.
// Each message in the sources must stand in the guide's table (or, for the usage text, in the
// guide's copy of it), and each message of the table must be one that the sources can write.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = ZELMOR_SOURCE_DIR;

// The calls that put a message on the message channel. A function that hands its own argument
// on to one of them (as failTask does) must be named here, so that its callers are read too.
const std::vector<std::string> kMessageCalls = {"writeMessage", "failTask", "writeProgressMessage"};

// Messages whose text is taken from a table of the sources: the function that writes the message
// and the table whose string literals are the texts it can write.
struct MessageTable {
  std::string function;
  std::string table;
};
const std::vector<MessageTable> kMessageTables = {{"fitParameters", "kUnconvergedFitMessages"}};

// The one message made of nothing but filled-in text: the banner, the program's version.
const std::string kBannerFunction = "startProgram";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One piece of a message's text: a literal, or a hole filled in at run time.
struct Piece {
  bool hole = false;
  std::string text;  // a literal's text; for a hole, its code
};

// A hole that is a named integer constant (kMaxPoints) or a number: the message channel writes
// it as a blank and its digits, which the guide must show as they are.
bool isIntegerConstant(const Piece& piece) {
  static const std::regex constant(R"(\s*(k[A-Z]\w*|\d+)\s*)");
  return piece.hole && std::regex_match(piece.text, constant);
}

struct SourceMessage {
  std::string where;  // file:line of the call
  std::vector<Piece> pieces;

  bool onlyHoles() const {
    return std::all_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.hole; });
  }
  // The text with its literals only, for the messages without holes.
  std::string literalText() const {
    std::string text;
    for (const Piece& p : pieces) {
      if (!p.hole) text += p.text;
    }
    return text;
  }
};

bool isIdentifierChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return "";
  const auto last = text.find_last_not_of(" \t\n");
  return std::string(text.substr(first, last - first + 1));
}

std::string collapsedBlanks(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// The end of a C++ string literal that begins at `at` (a double quote); the literal's characters
// with their escapes resolved go to `value`.
std::size_t readStringLiteral(const std::string& code, std::size_t at, std::string& value) {
  value.clear();
  std::size_t i = at + 1;
  while (i < code.size() && code[i] != '"') {
    if (code[i] == '\\' && i + 1 < code.size()) {
      const char escaped = code[i + 1];
      value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
      i += 2;
    } else {
      value += code[i++];
    }
  }
  return i + 1;
}

// The end of the argument list whose "(" stands at `open`: the position of its ")".
std::size_t closingParenthesis(const std::string& code, std::size_t open) {
  int depth = 0;
  std::string ignored;
  for (std::size_t i = open; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      i = readStringLiteral(code, i, ignored) - 1;
    } else if (c == '\'') {
      i += code[i + 1] == '\\' ? 3 : 2;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return i;
    }
  }
  return std::string::npos;
}

// Splits the argument text into literals and holes: code between two literals that is more than
// blanks, braces, commas and "+" is a hole.
std::vector<Piece> piecesOf(const std::string& arguments) {
  std::vector<Piece> pieces;
  auto addGap = [&pieces](std::string_view gap) {
    const auto first = gap.find_first_not_of(" \t\n{},+");
    if (first == std::string_view::npos) return;
    const auto last = gap.find_last_not_of(" \t\n{},+");
    const std::string code(gap.substr(first, last - first + 1));
    if (pieces.empty() || !pieces.back().hole) {
      pieces.push_back({true, code});
    } else {
      pieces.back().text += " " + code;
    }
  };
  std::size_t gapStart = 0;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == '\'') {
      i += arguments[i + 1] == '\\' ? 3 : 2;
      continue;
    }
    if (arguments[i] != '"') continue;
    addGap(std::string_view(arguments).substr(gapStart, i - gapStart));
    std::string value;
    const std::size_t end = readStringLiteral(arguments, i, value);
    if (!pieces.empty() && !pieces.back().hole) {
      pieces.back().text += value;
    } else {
      pieces.push_back({false, value});
    }
    gapStart = end;
    i = end - 1;
  }
  addGap(std::string_view(arguments).substr(gapStart));
  return pieces;
}

int lineOf(const std::string& code, std::size_t at) {
  return 1 + static_cast<int>(std::count(code.begin(), code.begin() + at, '\n'));
}

// The name of the function whose definition encloses `at`: the last line before it that begins
// in column 1, holds a "(" and ends with "{".
std::string enclosingFunction(const std::string& code, std::size_t at) {
  static const std::regex definition(R"(^[A-Za-z].*?\b([A-Za-z_]\w*)\(.*\{\s*$)");
  std::string name;
  std::istringstream lines(code.substr(0, at));
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, match, definition)) name = match[1];
  }
  return name;
}

struct SourceScan {
  std::vector<SourceMessage> messages;
  std::vector<std::string> problems;  // calls whose text cannot be read from the sources
};

// The string literals of a table's initializer ("NAME[] = {" ... "};") in the sources, each a
// message of its own.
std::vector<SourceMessage> tableMessages(const std::string& table) {
  std::vector<SourceMessage> messages;
  for (const char* subsystem : {"entry", "run", "textio", "model", "odr", "kit"}) {
    for (const auto& entry : fs::recursive_directory_iterator(kSourceDir / subsystem)) {
      const std::string code = readFile(entry.path());
      const std::size_t at = code.find(table + "[] = {");
      if (at == std::string::npos) continue;
      const std::size_t end = code.find("};", at);
      const std::string body = code.substr(at, end - at);
      std::string value;
      for (std::size_t i = body.find('"'); i != std::string::npos; i = body.find('"', i)) {
        const std::size_t next = readStringLiteral(body, i, value);
        messages.push_back({fs::relative(entry.path(), kSourceDir).string() + ":" +
                                std::to_string(lineOf(code, at + i)),
                            {{false, value}}});
        i = next;
      }
    }
  }
  return messages;
}

SourceScan scanSources() {
  SourceScan scan;
  // The message channel itself lives in textio/; everything that writes a message lies here.
  for (const char* subsystem : {"entry", "run", "model", "odr", "kit"}) {
    for (const auto& entry : fs::recursive_directory_iterator(kSourceDir / subsystem)) {
      if (entry.path().extension() != ".cpp") continue;
      const std::string code = readFile(entry.path());
      const std::string file = fs::relative(entry.path(), kSourceDir).string();
      for (const std::string& call : kMessageCalls) {
        for (std::size_t at = code.find(call); at != std::string::npos;
             at = code.find(call, at + call.size())) {
          if (at > 0 && isIdentifierChar(code[at - 1])) continue;
          std::size_t open = at + call.size();
          while (open < code.size() && code[open] == ' ') ++open;
          if (open >= code.size() || code[open] != '(') continue;
          // A definition or declaration: a type word stands before the name.
          const std::size_t lineStart = code.rfind('\n', at) + 1;
          const std::string before = trimmed(code.substr(lineStart, at - lineStart));
          static const std::regex typeWord(R"((^|\s)(void|bool|int|static|auto)$)");
          if (std::regex_search(before, typeWord)) continue;
          const std::size_t close = closingParenthesis(code, open);
          if (close == std::string::npos) continue;
          const std::string arguments = code.substr(open + 1, close - open - 1);
          const std::string where = file + ":" + std::to_string(lineOf(code, at));

          SourceMessage message{where, piecesOf(arguments)};
          if (message.onlyHoles()) {
            // No literal text: the text comes from elsewhere.
            const std::string function = enclosingFunction(code, at);
            const auto table =
                std::find_if(kMessageTables.begin(), kMessageTables.end(),
                             [&](const MessageTable& t) { return t.function == function; });
            if (std::find(kMessageCalls.begin(), kMessageCalls.end(), function) !=
                kMessageCalls.end()) {
              // A function that hands its argument on; its callers hold the texts.
            } else if (table != kMessageTables.end()) {
              const std::vector<SourceMessage> texts = tableMessages(table->table);
              if (texts.empty()) scan.problems.push_back(where + ": no table " + table->table);
              scan.messages.insert(scan.messages.end(), texts.begin(), texts.end());
            } else if (function == kBannerFunction) {
              scan.messages.push_back(message);
            } else {
              scan.problems.push_back(where + ": " + function + " writes a message with no text" +
                                      " of its own; name the function that passes it on in" +
                                      " kMessageCalls, or the table of its texts in" +
                                      " kMessageTables");
            }
            continue;
          }
          if (call == "writeProgressMessage") {
            message.pieces.insert(message.pieces.begin(), {{false, "at "}, {true, ""}});
          }
          scan.messages.push_back(message);
        }
      }
    }
  }
  return scan;
}

std::string regexEscaped(std::string_view text) {
  static const std::string special = R"(\^$.|?*+()[]{})";
  std::string out;
  for (char c : text) {
    if (special.find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// A pattern that the guide's quotation of the message must match as a whole: the literals as
// they stand, blanks included, so that the guide's text can be searched for the program's; a
// named integer constant as a blank and digits, as the message channel writes it; any other hole
// as text that is not blank (the guide's word in angle brackets or an example value), after the
// blanks that the hole itself may bring (an integer's blank, a name's right-justifying blanks).
std::regex patternOf(const SourceMessage& message) {
  std::string pattern;
  for (std::size_t k = 0; k < message.pieces.size(); ++k) {
    const Piece& piece = message.pieces[k];
    if (isIntegerConstant(piece)) {
      pattern += R"( \d+)";
    } else if (piece.hole) {
      pattern += R"(\s*\S.*?)";
    } else {
      std::string text = piece.text;
      if (k == 0) text.erase(0, text.find_first_not_of(' '));
      if (k + 1 == message.pieces.size()) text.erase(text.find_last_not_of(' ') + 1);
      pattern += regexEscaped(text);
    }
  }
  return std::regex(pattern);
}

bool quotes(const std::string& guideMessage, const SourceMessage& message) {
  // A message that is nothing but filled-in text (the banner) is quoted as one placeholder.
  if (message.onlyHoles()) {
    return std::regex_match(guideMessage, std::regex(R"(<[^<>]+>)"));
  }
  return std::regex_match(guideMessage, patternOf(message));
}

struct GuideMessages {
  std::vector<std::string> table;  // the first cells of the table under "## Messages"
  std::string usageText;           // the block under "### Usage text", blanks collapsed
};

GuideMessages readGuide() {
  GuideMessages guide;
  std::istringstream lines(readFile(kSourceDir / "docs" / "guide.md"));
  std::string line;
  enum class Place { Elsewhere, Messages, UsageHeading, UsageBlock } place = Place::Elsewhere;
  std::string usage;
  while (std::getline(lines, line)) {
    if (line.rfind("## ", 0) == 0) place = Place::Elsewhere;
    if (line == "## Messages") place = Place::Messages;
    if (line == "### Usage text") place = Place::UsageHeading;
    if (line.rfind("```", 0) == 0) {
      if (place == Place::UsageHeading) {
        place = Place::UsageBlock;
        continue;
      }
      if (place == Place::UsageBlock) place = Place::Elsewhere;
    }
    if (place == Place::UsageBlock) usage += line + "\n";
    if (place == Place::Messages && line.rfind("| `", 0) == 0) {
      const std::size_t end = line.find('`', 3);
      if (end != std::string::npos) guide.table.push_back(line.substr(3, end - 3));
    }
  }
  guide.usageText = collapsedBlanks(usage);
  return guide;
}

TEST(GuideMessages, every_call_that_writes_a_message_can_be_read_from_the_sources) {
  const SourceScan scan = scanSources();
  for (const std::string& problem : scan.problems) ADD_FAILURE() << problem;
}

TEST(GuideMessages, every_message_of_the_program_stands_in_the_guide) {
  const SourceScan scan = scanSources();
  const GuideMessages guide = readGuide();
  for (const SourceMessage& message : scan.messages) {
    const bool inTable = std::any_of(guide.table.begin(), guide.table.end(),
                                     [&](const std::string& g) { return quotes(g, message); });
    const bool inUsage =
        std::none_of(message.pieces.begin(), message.pieces.end(),
                     [](const Piece& p) { return p.hole; }) &&
        guide.usageText.find(collapsedBlanks(message.literalText())) != std::string::npos;
    EXPECT_TRUE(inTable || inUsage)
        << message.where << ": the message \"" << message.literalText()
        << "\" (holes left out) is missing from the guide's table of messages";
  }
}

TEST(GuideMessages, every_message_of_the_guide_is_one_the_program_writes) {
  const SourceScan scan = scanSources();
  const GuideMessages guide = readGuide();
  ASSERT_FALSE(guide.table.empty()) << "no table under \"## Messages\" in docs/guide.md";
  for (const std::string& quoted : guide.table) {
    const bool written = std::any_of(scan.messages.begin(), scan.messages.end(),
                                     [&](const SourceMessage& m) { return quotes(quoted, m); });
    EXPECT_TRUE(written) << "the guide's message \"" << quoted
                         << "\" is not written by the program";
  }
}

// The matching itself, on messages of the shapes the sources hold.
TEST(GuideMessages, a_quotation_matches_the_literals_and_fills_the_holes) {
  const SourceMessage configLine{"", piecesOf(R"({"There is a wrong value in line", line,
                                                 " of \"zelmor.cfg\" file!"})")};
  EXPECT_TRUE(quotes(R"(There is a wrong value in line <n> of "zelmor.cfg" file!)", configLine));
  EXPECT_TRUE(quotes(R"(There is a wrong value in line 12 of "zelmor.cfg" file!)", configLine));
  EXPECT_FALSE(quotes(R"(There is a wrong value in line <n> of "zelmor.cfg" file)", configLine));
  EXPECT_FALSE(quotes(R"(There is a wrong value in line of "zelmor.cfg" file!)", configLine));

  const SourceMessage steps{"", piecesOf(R"({"The number of the protonation steps must be",
                                            " between 0 and ", kMaxProtonationSteps, "."})")};
  EXPECT_TRUE(quotes("The number of the protonation steps must be between 0 and  9.", steps));
  EXPECT_FALSE(quotes("The number of the protonation steps must be between 0 and 9.", steps));

  const SourceMessage ratio{"", piecesOf(R"({"Incorrect syntax for the H:A ratio of", " curve ",
                                            k, "."})")};
  EXPECT_TRUE(quotes("Incorrect syntax for the H:A ratio of curve  <k>.", ratio));
  EXPECT_FALSE(quotes("Incorrect syntax for the H:A ratio ofcurve <k>.", ratio));

  const SourceMessage created{"", piecesOf(R"({"\"" + name + "\" file cannot be created."})")};
  EXPECT_TRUE(quotes(R"("<file>" file cannot be created.)", created));
  EXPECT_FALSE(quotes(R"("<file>" file cannot be found.)", created));

  const SourceMessage joined{"", piecesOf(R"({"Incorrect syntax for the uncertainty of pHm",
                                             " or Em."})")};
  EXPECT_TRUE(quotes("Incorrect syntax for the uncertainty of pHm or Em.", joined));
  EXPECT_FALSE(quotes("Incorrect syntax for the uncertainty of pHm  or Em.", joined));

  const SourceMessage banner{"", piecesOf("{withoutTrailingBlanks(task.versionText)}")};
  EXPECT_TRUE(quotes("<version text>", banner));
  EXPECT_FALSE(quotes("Too many curves!", banner));
}

}  // namespace
