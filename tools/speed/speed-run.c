// Runs a program and reports what it cost, for the speed script.
//   speed-run map CMD...   milliseconds from the start to the program's first
//                          window mapped on the X display, then ends it
//   speed-run end CMD...   milliseconds to its end and its peak resident
//                          memory in KiB
#include <X11/Xlib.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static pid_t start(char** argv) {
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv);
    perror(argv[0]);
    _exit(127);
  }
  return pid;
}

// Waits for a map of a top-level window (a child of the root: the test
// display has no window manager) for at most 20 s.
static int map_time(char** argv) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "speed-run: no display\n");
    return 1;
  }
  Window root = DefaultRootWindow(dpy);
  XSelectInput(dpy, root, SubstructureNotifyMask);
  XSync(dpy, True);
  double t0 = now_ms();
  pid_t pid = start(argv);
  int fd = ConnectionNumber(dpy);
  double found = -1;
  while (found < 0 && now_ms() - t0 < 20000) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == MapNotify && ev.xmap.event == root && !ev.xmap.override_redirect) {
        found = now_ms() - t0;
        break;
      }
    }
    if (found >= 0) break;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    struct timeval tv = {0, 10000};
    select(fd + 1, &set, NULL, NULL, &tv);
    if (waitpid(pid, NULL, WNOHANG) == pid) {
      fprintf(stderr, "speed-run: %s ended before it showed a window\n", argv[0]);
      return 1;
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, NULL, 0);
  XCloseDisplay(dpy);
  if (found < 0) {
    fprintf(stderr, "speed-run: %s showed no window\n", argv[0]);
    return 1;
  }
  printf("%.1f\n", found);
  return 0;
}

static int end_time(char** argv) {
  double t0 = now_ms();
  pid_t pid = start(argv);
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return 1;
  double ms = now_ms() - t0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "speed-run: %s failed\n", argv[0]);
    return 1;
  }
  printf("%.1f %ld\n", ms, usage.ru_maxrss);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: speed-run map|end CMD...\n");
    return 2;
  }
  if (strcmp(argv[1], "map") == 0) return map_time(argv + 2);
  if (strcmp(argv[1], "end") == 0) return end_time(argv + 2);
  fprintf(stderr, "speed-run: unknown mode %s\n", argv[1]);
  return 2;
}
