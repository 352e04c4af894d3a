// A task that cannot get its memory: one allocation of the run fails (any one of them, in turn),
// as it does under an address-space limit. The task ends with its message (or, when the failure
// comes while the task is being finished, the program entry writes it), nothing aborts, and every
// file is the earlier one or the complete one of an undisturbed run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "run/calibration_run.h"
#include "run/run_state.h"
#include "test_calibration_run_support.h"

namespace {

// Only the run under test is armed, so the test framework's own allocations never fail: while
// it is, allocations are counted, and the one that finds no allocations left before the failure
// fails (none when that count is negative).
bool armed = false;
long allocationsCounted = 0;
long allocationsBeforeFailure = -1;

}  // namespace

// new and delete are replaced together, so that what malloc gives free takes back (a sanitizer
// checks that they match).
void* operator new(std::size_t size) {
  if (armed) {
    ++allocationsCounted;
    if (allocationsBeforeFailure >= 0 && allocationsBeforeFailure-- == 0) throw std::bad_alloc();
  }
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

#if defined(__GNUC__) && !defined(__clang__)
// GCC sees free() behind a pointer from operator new, not that this operator new is malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* memory) noexcept {
  std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

using run_test::WorkingDirectory;

const char* const kFiles[] = {"task.cin", "task.res", "task.crv", "zelmor.odr"};

struct Outcome {
  std::vector<std::string> messages;
  bool escaped = false;  // the failure left the task, to the program entry's handler
};

// Runs the task in batch mode with the allocation `failing` (counted from 0) failing, or none
// when it is negative.
Outcome runTask(long failing) {
  run_test::resetRun();
  Outcome outcome;
  openMessageFile();
  const std::string texts[] = {taskText("task"),     taskText("task.tid"),
                               taskText("-"),        taskText("task.crv"),
                               taskText("task.res"), taskText("task.phv"),
                               taskText("task.cin"), taskText("Zelmor v1.0.0-20240101")};
  allocationsBeforeFailure = failing;
  allocationsCounted = 0;
  armed = true;
  try {
    runCalibrationTask(texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6],
                       texts[7]);
  } catch (const std::bad_alloc&) {
    outcome.escaped = true;
  }
  armed = false;
  closeMessageFile();
  closeTaskFile();
  outcome.messages = run_test::linesOf(run_test::maskDates(run_test::readFile("zelmor.msg")));
  return outcome;
}

void writeEarlierFiles() {
  for (const char* name : kFiles) run_test::writeFile(name, std::string("earlier ") + name + "\n");
}

TEST(RunUnderMemoryFaults, a_failed_allocation_ends_the_task_with_a_message_and_loses_no_file) {
  WorkingDirectory dir;
  run_test::writeFile("task.tid", run_test::joinLines(run_test::simpleTaskLines()));
  std::vector<std::string> config =
      run_test::linesOf(run_test::readFixture("batch/report_and_repeat.cfg"));
  config[34] = "F";  // one cycle
  run_test::writeFile("zelmor.cfg", run_test::joinLines(config));

  const Outcome undisturbed = runTask(-1);
  const long total = allocationsCounted;
  ASSERT_FALSE(undisturbed.escaped);
  ASSERT_GT(total, 10);
  std::vector<std::string> complete;
  for (const char* name : kFiles) complete.push_back(run_test::readFile(name));

  const std::string memoryMessage = " There is not enough memory for the task!";
  int endedByMessage = 0;
  for (long failing = 0; failing < total; ++failing) {
    SCOPED_TRACE(failing);
    writeEarlierFiles();
    const Outcome outcome = runTask(failing);
    const std::vector<std::string>& lines = outcome.messages;
    const bool said = std::find(lines.begin(), lines.end(), memoryMessage) != lines.end();
    if (said) {
      ++endedByMessage;
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), " at DATE: Task has been finished.");
    }
    EXPECT_TRUE(said || outcome.escaped) << "the failure went unnoticed";
    if (outcome.escaped) {
      // Only the end of the task lets a failure through, to the program entry's handler: every
      // result file is complete by then.
      EXPECT_FALSE(said);
      for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(run_test::readFile(kFiles[i]), complete[i]) << kFiles[i];
      }
    }
    for (std::size_t i = 0; i < std::size(kFiles); ++i) {
      const std::string text = run_test::readFile(kFiles[i]);
      EXPECT_TRUE(text == complete[i] || text == std::string("earlier ") + kFiles[i] + "\n")
          << kFiles[i] << " is neither the earlier nor the complete file";
    }
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
  }
  EXPECT_GT(endedByMessage, 0);
}

}  // namespace
