#include "kit/replacement_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kit {

namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// The signal handler may read nothing but plain flags and bytes that stay where they are: the
// paths are copied into slots of fixed size. A run holds a few temporary files at once (the
// fit's report, a result file, a plot file); the table leaves room for more.
struct Slot {
  volatile sig_atomic_t used;
  char path[PATH_MAX];
};
Slot slots[16];

// The table is changed with the interrupts held back, so that the handler never meets a slot
// half written, nor a file created but not yet noted. Keeps errno as the guarded call left it.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (int signal : kInterrupts) sigaddset(&interrupts, signal);
    sigprocmask(SIG_BLOCK, &interrupts, &previous_);
  }
  ~InterruptsHeld() {
    const int error = errno;
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
    errno = error;
  }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t previous_;
};

// A path too long for a slot cannot have been opened either (open refuses it).
void note(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (Slot& slot : slots) {
    if (slot.used) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.used = 1;
    return;
  }
}

void forget(const std::string& path) {
  for (Slot& slot : slots) {
    if (slot.used && path == slot.path) slot.used = 0;
  }
}

// Installed with SA_RESETHAND and SA_NODEFER: the signal's action is the default again and the
// signal is not held back, so raising it once more ends the process as it would have ended
// without this handler (the shell sees the signal in the status). unlink and raise are
// async-signal-safe.
extern "C" void removeAndEnd(int signal) {
  for (Slot& slot : slots) {
    if (slot.used) unlink(slot.path);
  }
  raise(signal);
}

}  // namespace

int createReplacement(const std::string& temporary, const std::string& target, int flags) {
  struct stat existing {};
  const bool replaces = stat(target.c_str(), &existing) == 0;
  const mode_t mode = replaces ? existing.st_mode & 0777 : 0666;
  InterruptsHeld held;
  const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, mode);
  if (descriptor < 0) return -1;
  // The umask took its bits from the mode of the open; the target's bits are given back whole.
  // A file system without permission bits refuses this, and the file keeps what it has.
  if (replaces) fchmod(descriptor, mode);
  note(temporary);
  return descriptor;
}

bool commitReplacement(const std::string& temporary, const std::string& target) {
  InterruptsHeld held;
  if (std::rename(temporary.c_str(), target.c_str()) != 0) return false;
  forget(temporary);
  return true;
}

void dropReplacement(const std::string& temporary) {
  InterruptsHeld held;
  unlink(temporary.c_str());
  forget(temporary);
}

void removeReplacementsOnInterrupt() {
  for (int signal : kInterrupts) {
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace kit
