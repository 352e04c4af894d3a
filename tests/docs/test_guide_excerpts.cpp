// Every excerpt of output that the user's guide quotes is what the program writes today.
//
// In docs/guide.md each quoted output is a fenced block right after a marker line, an HTML
// comment that the rendered page does not show:
//
//   <!-- excerpt of "zelmort calib_mv -": calib_mv.res -->
//   <!-- excerpt of "zelmort calib_mv -" with zelmor.cfg line 33 "T": zelmor.odr -->
//   <!-- excerpt of "zelmort -h": standard output -->
//   <!-- excerpt of examples/calib_mv.tid -->
//
// The first three run zelmort with those arguments in a folder of its own that holds the example
// task files (and, with "with zelmor.cfg line N", examples/zelmor.cfg with line N's values
// replaced), and compare the block with the file the run wrote there, or with its standard
// output or standard error. The last compares the block with a file of the source tree.
//
// A block quotes its file line for line. A line holding nothing but "..." (indented or not)
// stands for one or more lines left out; a block that does not begin with "..." begins at the
// file's first line, and one that does not end with "..." ends at its last line. What varies from
// run to run is the same in both before they are compared: the date and time of the progress
// messages and the build date in the version text.
//
// A fenced block without a language and without a marker fails the test, so that a new quotation
// of output cannot stand in the guide unchecked: give it a marker, or a language (`sh` for
// commands, `text` for what no file holds, such as a line of the dialog's list).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "process_support.h"

namespace {

namespace fs = std::filesystem;
using process_support::Folder;
using process_support::linesOf;
using process_support::readText;

const fs::path kSourceDir = ZELMOR_SOURCE_DIR;

// The date and time of a progress message and the build date in the version text.
std::string normalised(const std::string& line) {
  static const std::regex dateTime(
      R"(\b(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ \d]\d \d\d:\d\d:\d\d \d{4}\b)");
  static const std::regex buildDate(R"((Zelmor v[0-9][0-9.]*a?-)\d{8}\b)");
  return std::regex_replace(std::regex_replace(line, dateTime, "<date and time>"), buildDate,
                            "$1<build date>");
}

bool isElision(const std::string& line) {
  const auto first = line.find_first_not_of(' ');
  return first != std::string::npos && line.compare(first, std::string::npos, "...") == 0;
}

// Where an excerpt fails to match its file: empty when it matches.
std::string excerptMismatch(const std::vector<std::string>& excerpt,
                            const std::vector<std::string>& file) {
  if (excerpt.empty()) return "the excerpt is empty";
  std::vector<std::vector<std::string>> runs(1);
  for (const std::string& line : excerpt) {
    if (isElision(line)) {
      if (!runs.back().empty()) runs.emplace_back();
    } else {
      runs.back().push_back(normalised(line));
    }
  }
  if (runs.back().empty()) runs.pop_back();
  if (runs.empty()) return "the excerpt quotes no line";
  const bool openStart = isElision(excerpt.front());
  const bool openEnd = isElision(excerpt.back());
  std::vector<std::string> lines;
  for (const std::string& line : file) lines.push_back(normalised(line));

  auto matchesAt = [&lines](const std::vector<std::string>& run, std::size_t at) {
    if (at + run.size() > lines.size()) return false;
    for (std::size_t k = 0; k < run.size(); ++k) {
      if (lines[at + k] != run[k]) return false;
    }
    return true;
  };
  // The runs in order, each as early as it can stand: a later run then has the most room. Every
  // elision, also one at the start or the end, leaves out at least one line.
  std::size_t from = openStart ? 1 : 0;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::vector<std::string>& run = runs[r];
    const bool anchoredStart = r == 0 && !openStart;
    const bool lastRun = r + 1 == runs.size();
    const bool anchoredEnd = lastRun && !openEnd;
    // The last line the run may end on, one past it.
    const std::size_t limit =
        lastRun && openEnd ? lines.size() - std::min<std::size_t>(1, lines.size()) : lines.size();
    std::size_t found = lines.size();
    for (std::size_t at = from; at + run.size() <= limit; ++at) {
      if (anchoredStart && at != 0) break;
      if (anchoredEnd && at + run.size() != limit) continue;
      if (matchesAt(run, at)) {
        found = at;
        break;
      }
    }
    if (found == lines.size()) {
      // The place where most of the run's first lines match, and the first line that differs
      // there, as a hint for the one who mends the guide.
      std::size_t bestAt = from;
      std::size_t bestCount = 0;
      for (std::size_t at = from; at < lines.size(); ++at) {
        std::size_t k = 0;
        while (k < run.size() && at + k < lines.size() && lines[at + k] == run[k]) ++k;
        if (k > bestCount) {
          bestAt = at;
          bestCount = k;
        }
      }
      const std::size_t differs = bestAt + bestCount;
      const char* where = anchoredStart && anchoredEnd ? "as the whole file"
                          : anchoredStart              ? "at the file's first line"
                          : anchoredEnd                ? "at the file's end"
                                                       : "in order after the lines before them";
      return "the " + std::to_string(run.size()) + " lines of the excerpt from \"" + run[0] +
             "\" do not stand " + where + " in the file; the nearest place differs at\n  guide: " +
             (bestCount < run.size() ? run[bestCount] : std::string("(nothing)")) + "\n  file:  " +
             (differs < lines.size() ? lines[differs] : std::string("(the end of the file)"));
    }
    from = found + run.size() + 1;
  }
  return "";
}

// One quotation of the guide.
struct Excerpt {
  int guideLine = 0;    // the marker's line in docs/guide.md
  std::string command;  // zelmort's arguments; empty for a file of the source tree
  int configLine = 0;   // the line of examples/zelmor.cfg replaced, or 0 for no zelmor.cfg
  std::string configValues;
  std::string file;  // a file name, "standard output" or "standard error"
  std::vector<std::string> lines;
};

struct GuideBlocks {
  std::vector<Excerpt> excerpts;
  std::vector<std::string> problems;
};

GuideBlocks readGuideBlocks() {
  GuideBlocks guide;
  static const std::regex runMarker(
      R"re(^<!-- excerpt of "zelmort ?([^"]*)"(?: with zelmor\.cfg line (\d+) "([^"]*)")?: (.+) -->$)re");
  static const std::regex sourceMarker(R"(^<!-- excerpt of (examples/[^ ]+) -->$)");
  const std::vector<std::string> lines = linesOf(readText(kSourceDir / "docs" / "guide.md"));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::smatch match;
    Excerpt excerpt;
    excerpt.guideLine = static_cast<int>(i + 1);
    const bool isRun = std::regex_match(line, match, runMarker);
    const bool isSource = !isRun && std::regex_match(line, match, sourceMarker);
    if (isRun) {
      excerpt.command = match[1];
      if (match[2].matched) excerpt.configLine = std::stoi(match[2]);
      excerpt.configValues = match[3];
      excerpt.file = match[4];
    } else if (isSource) {
      excerpt.file = match[1];
    } else if (line.rfind("<!-- excerpt", 0) == 0) {
      guide.problems.push_back("line " + std::to_string(i + 1) + ": a marker of unknown form");
      continue;
    }
    if (line.rfind("```", 0) == 0) {
      // A fence that no marker claimed: it must name its language.
      const bool bare = line.find_first_not_of(' ', 3) == std::string::npos;
      if (bare) {
        guide.problems.push_back("line " + std::to_string(i + 1) +
                                 ": a fenced block with neither an excerpt marker nor a language");
      }
      for (++i; i < lines.size() && lines[i].rfind("```", 0) != 0; ++i) {
      }
      continue;
    }
    if (!isRun && !isSource) continue;
    if (i + 1 >= lines.size() || lines[i + 1] != "```") {
      guide.problems.push_back("line " + std::to_string(i + 1) +
                               ": an excerpt marker not followed by a bare ``` fence");
      continue;
    }
    for (i += 2; i < lines.size() && lines[i].rfind("```", 0) != 0; ++i) {
      excerpt.lines.push_back(lines[i]);
    }
    guide.excerpts.push_back(excerpt);
  }
  return guide;
}

// The files of one run of zelmort, as the guide's excerpts name them.
struct RunOutput {
  std::map<std::string, std::string> files;
};

RunOutput runForExcerpt(const Excerpt& excerpt) {
  Folder folder;
  for (const auto& entry : fs::directory_iterator(kSourceDir / "examples")) {
    if (entry.path().extension() == ".tid") {
      fs::copy_file(entry.path(), folder.path() / entry.path().filename());
    }
  }
  if (excerpt.configLine > 0) {
    std::vector<std::string> config = linesOf(readText(kSourceDir / "examples" / "zelmor.cfg"));
    EXPECT_LE(excerpt.configLine, static_cast<int>(config.size()));
    std::string& line = config.at(excerpt.configLine - 1);
    const auto comment = line.find('/');
    line = excerpt.configValues + "  " + (comment == std::string::npos ? "" : line.substr(comment));
    std::ofstream out(folder.path() / "zelmor.cfg");
    for (const std::string& l : config) out << l << '\n';
  }
  const std::string command = "cd '" + folder.path().string() + "' && '" ZELMORT_PATH "' " +
                              excerpt.command + " > standard.out 2> standard.err < /dev/null";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  RunOutput run;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    const std::string key = name == "standard.out"   ? "standard output"
                            : name == "standard.err" ? "standard error"
                                                     : name;
    run.files[key] = readText(entry.path());
  }
  return run;
}

TEST(GuideExcerpts, every_excerpt_of_output_is_what_the_program_writes) {
  const GuideBlocks guide = readGuideBlocks();
  for (const std::string& problem : guide.problems) ADD_FAILURE() << "docs/guide.md " << problem;
  ASSERT_FALSE(guide.excerpts.empty()) << "no excerpt markers in docs/guide.md";

  std::map<std::string, RunOutput> runs;  // one run per command and configuration
  for (const Excerpt& excerpt : guide.excerpts) {
    SCOPED_TRACE("docs/guide.md line " + std::to_string(excerpt.guideLine) + ": " + excerpt.file);
    std::string text;
    if (excerpt.command.empty() && excerpt.configLine == 0 &&
        excerpt.file.rfind("examples/", 0) == 0) {
      text = readText(kSourceDir / excerpt.file);
      ASSERT_FALSE(text.empty()) << "no such file in the source tree";
    } else {
      const std::string key =
          excerpt.command + "|" + std::to_string(excerpt.configLine) + "|" + excerpt.configValues;
      if (!runs.count(key)) runs[key] = runForExcerpt(excerpt);
      const auto file = runs[key].files.find(excerpt.file);
      ASSERT_NE(file, runs[key].files.end())
          << "the run of \"zelmort " << excerpt.command << "\" wrote no " << excerpt.file;
      text = file->second;
    }
    const std::string mismatch = excerptMismatch(excerpt.lines, linesOf(text));
    EXPECT_EQ(mismatch, "") << "the guide's excerpt differs from what the program writes; "
                               "run the command and copy its output into the guide";
  }
}

// The guide quotes each file of the example's run: a guide that dropped its quotations would
// otherwise pass the test above.
TEST(GuideExcerpts, the_guide_quotes_every_file_of_the_example) {
  std::set<std::string> quoted;
  for (const Excerpt& excerpt : readGuideBlocks().excerpts) {
    if (excerpt.command == "calib_mv -" && excerpt.configLine == 0) quoted.insert(excerpt.file);
  }
  for (const char* file :
       {"calib_mv.res", "calib_mv.crv", "calib_mv.cin", "calib_mv.phv", "standard output"}) {
    EXPECT_TRUE(quoted.count(file))
        << "docs/guide.md quotes no excerpt of " << file << " from \"zelmort calib_mv -\"";
  }
}

// The matching rules on small files.
TEST(GuideExcerpts, an_excerpt_matches_by_its_anchors_and_elisions) {
  const std::vector<std::string> file = {"a", "b", "c", "d", "e"};
  struct Case {
    std::vector<std::string> excerpt;
    bool matches;
  };
  const std::vector<Case> cases = {
      {{"a", "b", "c", "d", "e"}, true},
      {{"a", "b", "c", "d"}, false},  // ends before the file's end without "..."
      {{"b", "c", "d", "e"}, false},  // begins after the file's start without "..."
      {{"a", "b", "...", "e"}, true},
      {{"a", "...", "c", "..."}, true},
      {{"a", "...", "b", "..."}, false},         // "..." leaves out at least one line
      {{"...", "d", "...", "b", "..."}, false},  // out of order
      {{"  ...", "c", "d", "  ..."}, true},
      {{"...", "c", "e"}, false},  // the lines of a run stand together
      {{"...", "e", "f"}, false},  // runs past the file's end
      {{"a", "...", "d", "e", "f"}, false},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& line : c.excerpt) text += line + "|";
    EXPECT_EQ(excerptMismatch(c.excerpt, file).empty(), c.matches) << text;
  }
}

TEST(GuideExcerpts, only_the_date_and_the_build_date_are_left_out_of_the_comparison) {
  const std::vector<std::string> file = {" Zelmor v1.0.0a-20261214",
                                         " at Mon Dec 14 10:10:08 2026: Reading data ...",
                                         "***** Used version: Zelmor v1.0.0a-20261214"};
  EXPECT_EQ(
      excerptMismatch({" Zelmor v1.0.0a-20270101", " at Tue Jan  5 23:59:59 2027: Reading data ...",
                       "***** Used version: Zelmor v1.0.0a-20270101"},
                      file),
      "");
  EXPECT_NE(excerptMismatch({" Zelmor v1.0.1a-20261214", "..."}, file), "");
  EXPECT_NE(excerptMismatch({"...", " at Mon Dec 14 10:10:08 2026: Reading data", "..."}, file),
            "");
  EXPECT_NE(excerptMismatch({"...", "at Mon Dec 14 10:10:08 2026: Reading data ...", "..."}, file),
            "");
}

}  // namespace
