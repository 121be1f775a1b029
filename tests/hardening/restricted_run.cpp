// restricted_run [OPTIONS] -- PROGRAM ARGS...: runs PROGRAM in surroundings a test asks for, with
// every signal at its default as in an ordinary shell.
//   --no-unnamed-files        a file system without O_TMPFILE
//   --no-threads              no thread can be made (EAGAIN)
//   --no-links                no hard links (EPERM), no renames that refuse to replace (EINVAL)
//   --read-error-past BYTES   a pread that reaches past BYTES of its file fails with EIO
//   --file-size-limit BYTES   RLIMIT_FSIZE
//   --address-space BYTES     RLIMIT_AS (not in sanitizer builds, which reserve terabytes)
//   --stdout full|closed|reader-gone
//   --max-rss-to FILE         waits for PROGRAM and writes its peak resident set in KiB to FILE
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "restrictions.h"

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "restricted_run: %s\n", why.c_str());
  std::exit(125);
}

void Limit(int resource, const char* value) {
  const rlim_t bytes = std::strtoull(value, nullptr, 10);
  rlimit limit{bytes, bytes};
  if (setrlimit(resource, &limit) != 0) Fail("setrlimit failed");
}

void RedirectStdout(const std::string& how) {
  if (how == "closed") {
    close(STDOUT_FILENO);
  } else if (how == "full") {
    const int fd = open("/dev/full", O_WRONLY);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) Fail("cannot open /dev/full");
    close(fd);
  } else if (how == "reader-gone") {
    int ends[2];
    if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) Fail("pipe failed");
    close(ends[0]);
    close(ends[1]);
  } else {
    Fail("unknown --stdout " + how);
  }
}

// Keeps the program on one of the processors it may use (the `index`th, counted round), so that
// a run is as slow as one processor makes it however many the machine has.
void OneCpu(const std::string& index) {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) Fail("cannot read the processors");
  const int count = CPU_COUNT(&allowed);
  int wanted = count > 0 ? std::stoi(index) % count : 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed) || wanted-- > 0) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) Fail("cannot keep to one processor");
    return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  const char* rssFile = nullptr;
  int i = 1;
  for (; i < argc && std::string(argv[i]) != "--"; ++i) {
    const std::string option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (option == "--no-unnamed-files") {
      if (!torven::testing::RefuseUnnamedFiles()) Fail("the seccomp filter was refused");
      continue;
    }
    if (option == "--no-threads") {
      if (!torven::testing::RefuseThreads()) Fail("the seccomp filter was refused");
      continue;
    }
    if (option == "--no-links") {
      if (!torven::testing::RefuseLinksAndRenames()) Fail("the seccomp filter was refused");
      continue;
    }
    ++i;
    if (option == "--read-error-past") {
      if (!torven::testing::FailReadsPast(static_cast<uint32_t>(std::strtoul(value, nullptr, 10))))
        Fail("the seccomp filter was refused");
      continue;
    }
    if (option == "--file-size-limit") {
      Limit(RLIMIT_FSIZE, value);
    } else if (option == "--address-space") {
      if (!kSanitized) Limit(RLIMIT_AS, value);
    } else if (option == "--stdout") {
      RedirectStdout(value);
    } else if (option == "--max-rss-to") {
      rssFile = value;
    } else if (option == "--one-cpu") {
      OneCpu(value);
    } else {
      Fail("unknown option " + option);
    }
  }
  if (i + 1 >= argc) Fail("no program given");
  char** program = argv + i + 1;
  if (rssFile == nullptr) {
    execv(program[0], program);
    Fail(std::string("cannot run ") + program[0]);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    execv(program[0], program);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) Fail("cannot wait for the program");
  if (FILE* out = std::fopen(rssFile, "w")) {
    std::fprintf(out, "%ld\n", usage.ru_maxrss);
    std::fclose(out);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
