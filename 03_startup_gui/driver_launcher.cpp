/*
 * Turns a terminal name and a driver name into absolute executable paths, builds the terminal's
 * argument vector and starts it detached in the chosen folder. start_driver_in_terminal runs that
 * sequence: resolve_program for both names, terminal_arguments, then start_detached.
 * start_detached forks twice so the terminal is left to init, and a failed setsid, fork, chdir or
 * execve comes back as an errno over a close-on-exec pipe. driver_places, own_executable and
 * find_driver decide beforehand which driver file is used. The child's environment is copied from
 * this process with PWD replaced.
 */
#include "03_startup_gui/driver_launcher.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvanta::startup {

namespace {

// Shows the folder the driver runs in, then replaces the shell by the driver
// ($0) with its arguments. Names are positional parameters, never script text.
constexpr const char* kShowFolderThenRun = "echo 'Working Directory is'; pwd; exec \"$0\" \"$@\"";

// stat follows symbolic links, so a link to an executable regular file passes; a directory with
// its x bit set fails S_ISREG.
bool is_executable_file(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The environment handed on, with PWD naming the new working folder so that
// the shell's pwd shows the folder as it was chosen.
std::vector<std::string> child_environment(const std::string& folder) {
  std::vector<std::string> env;
  // environ may be null after the environment was cleared. Every PWD entry is dropped, however
  // many there are.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, "PWD=", 4) != 0) env.emplace_back(*e);
  }
  // A relative or empty folder gets no PWD at all. Trailing slashes are trimmed: "/data/run//"
  // gives PWD=/data/run, while "/" stays "/" because the loop stops at one character.
  if (!folder.empty() && folder.front() == '/') {
    std::string pwd = folder;
    while (pwd.size() > 1 && pwd.back() == '/') pwd.pop_back();
    env.push_back("PWD=" + pwd);
  }
  return env;
}

// The pointers aim into the buffers of `texts`, so `texts` must stay alive and unresized while
// they are used. The closing nullptr is the terminator execve needs.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> p;
  p.reserve(texts.size() + 1);
  for (std::string& t : texts) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

// Runs only in a child: it sends the errno as raw int bytes and exits with 127. _exit skips atexit
// handlers and stdio buffers copied from the parent.
[[noreturn]] void report_and_exit(int pipe_fd, int error) {
  ssize_t ignored = write(pipe_fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

}  // namespace

// Example: "xterm" with PATH "/usr/bin::." tries only /usr/bin/xterm, because the empty and "."
// entries are skipped. "bin/tool" is made absolute from the current folder without normalising it.
std::optional<std::string> resolve_program(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    std::error_code ec;
    const std::string path = std::filesystem::absolute(name, ec).string();
    if (ec || !is_executable_file(path)) return std::nullopt;
    return path;
  }
  const char* env_path = std::getenv("PATH");
  // An unset PATH falls back to the fixed list. A set but empty PATH yields one empty entry, which
  // is skipped, so nothing is found.
  const std::string search = env_path != nullptr ? env_path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t begin = 0;
  // The `<=` lets an empty entry after a final ':' be visited. For "/a:/b" the last find gives
  // npos, so end = size and begin = size + 1, which ends the loop.
  while (begin <= search.size()) {
    std::size_t end = search.find(':', begin);
    if (end == std::string::npos) end = search.size();
    const std::string dir = search.substr(begin, end - begin);
    if (!dir.empty() && dir.front() == '/') {
      // A slash is added only when the entry lacks one: "/opt/bin/" + "x" gives "/opt/bin/x".
      const std::string candidate = dir + (dir.back() == '/' ? "" : "/") + name;
      if (is_executable_file(candidate)) return candidate;
    }
    begin = end + 1;
  }
  return std::nullopt;
}

// Entries are compared after lexical normalisation, so a configured path equal to an earlier place
// is not listed twice. Example: "/src/b/03_startup_gui/start" gives
// "/src/b/03_startup_gui/corvanta100", then "/src/b/driver/corvanta100", then the configured
// driver.
std::vector<std::string> driver_places(const std::string& own_executable,
                                       const std::string& configured) {
  namespace fs = std::filesystem;
  std::vector<std::string> places;
  const auto add = [&](const fs::path& place) {
    const std::string p = place.lexically_normal().string();
    for (const std::string& q : places)
      if (q == p) return;
    places.push_back(p);
  };
  // A relative or empty executable path adds nothing, leaving only the configured driver.
  if (!own_executable.empty() && own_executable.front() == '/') {
    const fs::path folder = fs::path(own_executable).parent_path();
    add(folder / "corvanta100");
    if (folder.filename() == "03_startup_gui") add(folder.parent_path() / "driver" / "corvanta100");
  }
  if (!configured.empty()) add(configured);
  return places;
}

std::string own_executable() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An unreadable /proc/self/exe yields an empty string, which driver_places accepts.
  return ec ? std::string() : exe.string();
}

std::optional<std::string> find_driver(const std::vector<std::string>& places) {
  for (const std::string& place : places)
    if (!place.empty() && place.front() == '/' && is_executable_file(place)) return place;
  return std::nullopt;
}

std::vector<std::string> terminal_arguments(const std::string& terminal, const std::string& driver,
                                            const DriverStart& start) {
  // The driver becomes $0 and the list file $1 of the fixed script, so neither path is ever part
  // of script text.
  std::vector<std::string> argv{terminal, "-T", "Corvanta100", "-e", "/bin/sh", "-c", kShowFolderThenRun,
                                driver};
  if (start.list_file) argv.push_back(*start.list_file);
  return argv;
}

int start_detached(const std::vector<std::string>& argv, const std::string& folder) {
  // A relative argv[0] is rejected because execve does no PATH search and the child changes folder
  // before exec, which would change what a relative path names.
  if (argv.empty() || argv.front().empty() || argv.front().front() != '/') return EINVAL;
  // Everything the children need is made here: between fork and exec only
  // async-signal-safe calls are allowed.
  std::vector<std::string> args = argv;
  // Everything is built here, before fork: the children use their own copies of these buffers, and
  // arg_ptrs, env_ptrs, program and dir point into args, env and folder.
  std::vector<std::string> env = child_environment(folder);
  std::vector<char*> arg_ptrs = pointers(args);
  std::vector<char*> env_ptrs = pointers(env);
  const char* program = args.front().c_str();
  const char* dir = folder.c_str();

  int report[2];
  // With O_CLOEXEC, a successful execve closes the grandchild's write end. The parent's read then
  // sees end of file instead of an errno.
  if (pipe2(report, O_CLOEXEC) != 0) return errno;

  const pid_t middle = fork();
  if (middle < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return error;
  }
  if (middle == 0) {
    // The middle child starts the grandchild and ends at once, so the
    // grandchild belongs to init and nobody has to wait for it.
    close(report[0]);
    // setsid takes the child out of this program's session and process group before the terminal
    // is started.
    if (setsid() < 0) report_and_exit(report[1], errno);
    // _Fork runs no atfork handlers, so it stays usable in a forked child where only
    // async-signal-safe calls are allowed.
    const pid_t grandchild = _Fork();
    if (grandchild < 0) report_and_exit(report[1], errno);
    // The middle child exits with 0 at once, so the parent's waitpid returns without waiting for
    // the terminal.
    if (grandchild > 0) _exit(0);
    sigset_t none;
    sigemptyset(&none);
    // The signal mask survives execve, so it is emptied so that the terminal starts with no
    // signals blocked.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Descriptors from 3 up are only marked close-on-exec, not closed. The report pipe therefore
    // stays open until execve either succeeds or fails; 0 to 2 are inherited.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    // An empty folder makes chdir fail with ENOENT, which is reported like any other error.
    if (chdir(dir) != 0) report_and_exit(report[1], errno);
    execve(program, arg_ptrs.data(), env_ptrs.data());
    // execve returns only on failure.
    report_and_exit(report[1], errno);
  }

  // The parent closes its write end so that end of file can arrive once every child copy is
  // closed.
  close(report[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes without a word when the exec succeeded.
  int error = 0;
  ssize_t n;
  // Blocks until the grandchild either execs (end of file, n == 0) or writes its errno; EINTR
  // restarts the read.
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  // A whole int means a child reported the errno of its failed step.
  if (n == static_cast<ssize_t>(sizeof error)) return error;
  // No report, but a middle child that did not exit with 0, is given as ECHILD.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return ECHILD;
  return 0;
}

// A missing terminal or driver gives ENOENT with the name as configured. A failed start names the
// resolved terminal path, since that is what gets executed. A driver that fails inside the
// terminal is not seen here, because start_detached returns once the terminal has been executed.
std::optional<LaunchFailure> start_driver_in_terminal(const LaunchSettings& settings,
                                                       const DriverStart& start) {
  const auto terminal = resolve_program(settings.terminal);
  if (!terminal) return LaunchFailure{ENOENT, settings.terminal};
  const auto driver = resolve_program(start.driver);
  if (!driver) return LaunchFailure{ENOENT, start.driver};
  const int error = start_detached(terminal_arguments(*terminal, *driver, start), start.folder);
  if (error != 0) return LaunchFailure{error, *terminal};
  return std::nullopt;
}

}  // namespace corvanta::startup
