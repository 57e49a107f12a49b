// Starts a program on the X display, reports how long its first top-level
// window took to be mapped and, once it has settled, the total proportional
// set size (PSS) of the program and every process below it (WebKit's web and
// network processes included). Then ends that process tree.
//
//   window_probe SETTLE_SECONDS PROGRAM [ARGS...]
//   -> map_ms=412.3 pss_kb=181234 processes=3
#include <X11/Xlib.h>
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// The monotonic clock is not moved by changes of the system time, so differences between two calls
// are true durations.
static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int parent_of(int pid) {
  char path[64], buffer[512];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  size_t n = fread(buffer, 1, sizeof buffer - 1, f);
  fclose(f);
  buffer[n] = 0;
  char* close = strrchr(buffer, ')');  // the name may hold spaces
  int ppid = -1;
  // Skips ") " and the state letter to reach the parent. In "812 (Web Content) S 790 ..." this
  // reads 790. Searching for the last ')' also copes with a name that itself contains one.
  if (close) sscanf(close + 2, "%*c %d", &ppid);
  return ppid;
}

static long pss_kb(int pid) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/smaps_rollup", pid);
  FILE* f = fopen(path, "r");
  // A process that has ended or can't be read counts as 0 and leaves the sum usable.
  if (!f) return 0;
  long kb = 0;
  while (fgets(line, sizeof line, f)) {
    if (sscanf(line, "Pss: %ld kB", &kb) == 1) break;
  }
  fclose(f);
  return kb;
}

// The process `root` and all its descendants.
static int tree(int root, int* pids, int max) {
  int count = 0;
  pids[count++] = root;
  // Scans /proc again until a pass adds nothing, because a child may be listed before its parent.
  // With root 100, 500 below it and 90 below 500, the first pass adds 500, the second 90, and the
  // third ends the loop.
  for (int grew = 1; grew;) {
    grew = 0;
    DIR* proc = opendir("/proc");
    struct dirent* entry;
    while (proc && (entry = readdir(proc))) {
      int pid = atoi(entry->d_name);
      // Entries that are not processes, such as "meminfo", give 0 from atoi.
      if (pid <= 0) continue;
      int known = 0, parent = parent_of(pid);
      for (int i = 0; i < count; ++i) known |= pids[i] == pid;
      for (int i = 0; !known && i < count; ++i) {
        // `count < max` keeps the array in bounds. Processes beyond it are left out.
        if (pids[i] == parent && count < max) {
          pids[count++] = pid;
          grew = 1;
          break;
        }
      }
    }
    if (proc) closedir(proc);
  }
  return count;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s SETTLE_SECONDS PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  double settle = atof(argv[1]);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "no X display\n");
    return 2;
  }
  // Asks for map events of the root's children, whichever client owns them. XSync makes sure the
  // server has taken the request before the program starts, so an early window isn't missed.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  double start = now_ms();
  pid_t child = fork();
  if (child == 0) {
    // Gives the program a process group of its own, which kill(-child) below can address as a
    // whole.
    setpgid(0, 0);
    execvp(argv[2], argv + 2);
    // _exit skips the stdio buffers and exit handlers copied from the parent.
    _exit(127);
  }
  double mapped = -1;
  int fd = ConnectionNumber(display);
  while (mapped < 0 && now_ms() - start < 30000) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      // Override-redirect windows are menus, tooltips and the like, so they don't count as the
      // program's window.
      if (event.type == MapNotify && !event.xmap.override_redirect) mapped = now_ms();
    }
    if (mapped >= 0 || waitpid(child, NULL, WNOHANG) == child) break;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    // Waits at most 20 ms, so the child's exit and the 30 s limit are noticed even when no X event
    // comes.
    struct timeval wait = {0, 20000};
    select(fd + 1, &set, NULL, NULL, &wait);
  }
  int status = mapped >= 0 ? 0 : 1;
  if (mapped >= 0) {
    // Splits the seconds for nanosleep: 2.5 becomes 2 s and 500,000,000 ns.
    struct timespec rest = {(time_t)settle, (long)((settle - (time_t)settle) * 1e9)};
    nanosleep(&rest, NULL);
    int pids[64];
    int count = tree(child, pids, 64);
    long total = 0;
    // PSS divides shared pages among their users, so adding it up doesn't count memory shared
    // within the tree several times.
    for (int i = 0; i < count; ++i) total += pss_kb(pids[i]);
    printf("map_ms=%.1f pss_kb=%ld processes=%d\n", mapped - start, total, count);
    // A process enters the list only after its parent, so going backwards signals descendants
    // before their ancestors.
    for (int i = count - 1; i >= 0; --i) kill(pids[i], SIGTERM);
  } else {
    fprintf(stderr, "no window within 30 s\n");
    kill(-child, SIGKILL);
  }
  // SIGKILL can't be ignored, so the waitpid that follows doesn't hang on a program that resists
  // SIGTERM.
  kill(child, SIGKILL);
  waitpid(child, NULL, 0);
  XCloseDisplay(display);
  return status;
}
