#include "platform/os.h"

#include <fcntl.h>
#include <signal.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/system_shared.h"

namespace vx::os {

long shared::SystemProcessorCount() { return sysconf(_SC_NPROCESSORS_ONLN); }

long shared::ProcessId() { return static_cast<long>(getpid()); }

bool shared::ProcessRuns(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

namespace {
void* RunThreadBody(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}
}  // namespace

namespace {
// Starts a thread running body with a stack of at least stackBytes; detached or joinable.
bool CreateThread(size_t stackBytes, std::function<void()> body, bool detached, pthread_t& thread) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  // Stacks below the system minimum or off a page boundary are raised to what the system takes.
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t size = (stackBytes + page - 1) / page * page;
#ifdef __SANITIZE_ADDRESS__
  size *= 4;  // sanitizer frames are larger
#endif
  if (size < static_cast<size_t>(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
  pthread_attr_setstacksize(&attr, size);
  pthread_attr_setdetachstate(&attr, detached ? PTHREAD_CREATE_DETACHED : PTHREAD_CREATE_JOINABLE);
  auto* heapBody = new std::function<void()>(std::move(body));
  int rc = pthread_create(&thread, &attr, RunThreadBody, heapBody);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete heapBody;
    return false;
  }
  return true;
}
}  // namespace

bool StartThread(size_t stackBytes, std::function<void()> body) {
  pthread_t thread;
  return CreateThread(stackBytes, std::move(body), true, thread);
}

struct Thread::Handle {
  pthread_t thread;
};

Thread::Thread(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

Thread::~Thread() {
  if (handle_ != nullptr) pthread_join(handle_->thread, nullptr);
}

std::unique_ptr<Thread> StartJoinableThread(size_t stackBytes, std::function<void()> body) {
  auto handle = std::make_unique<Thread::Handle>();
  if (!CreateThread(stackBytes, std::move(body), false, handle->thread)) return nullptr;
  return std::unique_ptr<Thread>(new Thread(std::move(handle)));
}

namespace {

// A folder this user owns, reached without a link, that nobody else may write into.
bool IsPrivateFolder(const std::string& path, bool othersMayRead) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != geteuid()) return false;
  return (info.st_mode & (othersMayRead ? 022 : 077)) == 0;
}

// The folder at `path`, created with mode 0700 when missing (with its parents). An existing
// folder is never changed: one that others may write into (a shared temporary folder, say)
// holds a private subfolder of this user's instead. Empty when neither can be had safely.
std::string PrivateFolder(const std::string& path) {
  for (size_t pos = 1; pos < path.size(); ++pos) {
    if (path[pos] == '/') mkdir(path.substr(0, pos).c_str(), 0700);
  }
  mkdir(path.c_str(), 0700);
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
    return {};
  }
  if (IsPrivateFolder(path, true)) return path;
  const std::string own = path + "/vellastrix-" + std::to_string(geteuid());
  mkdir(own.c_str(), 0700);
  return IsPrivateFolder(own, false) ? own : std::string();
}

}  // namespace

std::string StateFolder() {
  std::string folder;
  if (const char* over = std::getenv("VELLASTRIX_STATE_DIR"); over != nullptr && *over) {
    folder = over;
  } else if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg) {
    folder = std::string(xdg) + "/vellastrix";
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home) {
    folder = std::string(home) + "/.local/state/vellastrix";
  } else {
    return {};
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  folder = PrivateFolder(folder);
  if (folder.empty()) return folder;
  folder += "/";
  shared::RememberStateFolder(folder);
  return folder;
}

}  // namespace vx::os

namespace vx::os {
void ShowMessageBox(const char* title, const char* text) {
  std::fprintf(stderr, "%s: %s\n", title, text);
}
}  // namespace vx::os


extern char** environ;

namespace vx::os {
bool OpenInBrowser(const std::string& path) {
  if (const char* off = std::getenv("VELLASTRIX_NO_BROWSER"); off != nullptr &&
                                                             std::strcmp(off, "1") == 0) {
    return true;
  }
  if (path.empty()) return false;
  std::string absolute = path;
  // A web address goes as it is; it cannot pass for an option either.
  const bool webAddress = path.rfind("https://", 0) == 0 || path.rfind("http://", 0) == 0;
  if (absolute.front() != '/' && !webAddress) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return false;
    absolute = std::string(cwd) + "/" + absolute;
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  // The opener reads nothing from our standard input and lives in a process group of its own.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);

  char program[] = "xdg-open";
  char* argv[] = {program, absolute.data(), nullptr};
  pid_t child = 0;
  const int rc = posix_spawnp(&child, program, &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return false;
  // Nobody waits for the browser; a detached thread collects the opener's exit so that it
  // leaves no zombie behind.
  StartThread(64 * 1024, [child] { waitpid(child, nullptr, 0); });
  return true;
}
}  // namespace vx::os
