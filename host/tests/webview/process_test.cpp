// The real host binary as a user starts it: two instances side by side, each ending
// with status 0 when its window is closed; a start without a display fails cleanly.
#include <gtest/gtest.h>
#include <glib.h>
// After gtest: Xlib's macros (None, Bool, Status) would break gtest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/wait.h>

#include <string>
#include <vector>

namespace {

// A spawned host: its pid and the read end of the pipe carrying its stderr. The fd stays -1 if the
// spawn failed.
struct Spawned {
  GPid pid = 0;
  int stderr_fd = -1;
};

// Copies the test's environment and overrides each "NAME=value" pair, splitting at the first '=',
// so the child sees everything else unchanged.
Spawned spawn_host(const std::vector<std::string>& env_overrides) {
  gchar** env = g_get_environ();
  for (const auto& kv : env_overrides) {
    const auto eq = kv.find('=');
    env = g_environ_setenv(env, kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), TRUE);
  }
  const gchar* argv[] = {QUELLMAR_HOST_BINARY, nullptr};
  Spawned s;
  GError* error = nullptr;
  // DO_NOT_REAP_CHILD leaves the exited child for waitpid, so wait_exit can read its exit status.
  const bool ok = g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_DO_NOT_REAP_CHILD,
                                           nullptr, nullptr, &s.pid, nullptr, nullptr, &s.stderr_fd, &error);
  // The environment array is needed only for the spawn call and is freed right after it.
  g_strfreev(env);
  // On failure the test is marked failed and the returned Spawned keeps pid 0 and fd -1.
  if (!ok) {
    ADD_FAILURE() << (error ? error->message : "spawn failed");
    if (error) g_error_free(error);
  }
  return s;
}

// Polls every 50 ms. It returns the exit code, or 128 plus the signal number the way shells report
// a killed process; for example SIGKILL (9) gives 137. On time-out it kills and reaps the child
// and returns -1, a value neither form can take.
int wait_exit(GPid pid, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    g_usleep(50 * 1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Reads until EOF or a read error, then closes the fd. EOF comes only once the child's write end
// is closed, so this is called after the child has exited.
std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return out;
}

// Depth-first search of the window tree for a viewable window whose _NET_WM_PID equals pid. It
// returns 0 if none is found or the tree query fails.
Window find_window_of(Display* display, Window parent, long pid, Atom pid_atom) {
  Window root_ret, parent_ret, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root_ret, &parent_ret, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr) {
      // GTK's hidden client-leader window carries the pid too: only a mapped one counts.
      XWindowAttributes attrs;
      // Xlib hands back format-32 property data as longs, so the single CARDINAL item is read
      // through a long pointer.
      if (items == 1 && *reinterpret_cast<long*>(data) == pid && XGetWindowAttributes(display, children[i], &attrs) &&
          attrs.map_state == IsViewable) {
        found = children[i];
      }
      XFree(data);
    }
    // Descends into each child that did not match, so a client window nested under a window
    // manager's frame is still found.
    if (!found) found = find_window_of(display, children[i], pid, pid_atom);
  }
  if (children) XFree(children);
  return found;
}

Window wait_for_window(Display* display, GPid pid) {
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  // Up to 300 polls 50 ms apart, roughly 15 s, before giving up with 0.
  for (int i = 0; i < 300; ++i) {
    if (Window w = find_window_of(display, DefaultRootWindow(display), pid, pid_atom)) return w;
    g_usleep(50 * 1000);
  }
  return 0;
}

// Sends the WM_DELETE_WINDOW protocol message, the same request a window manager sends for the
// close button, so the host takes its normal close path. XFlush pushes the request out at once,
// since nothing else here flushes the connection.
void close_window(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

TEST(HostProcess, TwoInstancesRunSideBySideAndCloseWithStatusZero) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr) << "no display: run under Xvfb";
  // Windows come and go while the tree is walked; a vanished one is not an error here.
  XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
  gchar* home = g_dir_make_tmp("quellmar-home-XXXXXX", nullptr);
  const std::string h = home;
  g_free(home);
  // A fresh temporary home holds both instances' data and cache, so the run touches no real user
  // storage and the directory check below sees only this run.
  const std::vector<std::string> env = {"XDG_DATA_HOME=" + h + "/data", "XDG_CACHE_HOME=" + h + "/cache"};

  const Spawned first = spawn_host(env);
  const Spawned second = spawn_host(env);
  const Window w1 = wait_for_window(display, first.pid);
  const Window w2 = wait_for_window(display, second.pid);
  EXPECT_NE(w1, 0u);
  EXPECT_NE(w2, 0u);
  EXPECT_NE(w1, w2);
  g_usleep(1500 * 1000);  // let both load their page
  if (w1) close_window(display, w1);
  EXPECT_EQ(wait_exit(first.pid, 15000), 0);
  // The other instance is independent and still running.
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child is still running, which proves closing the
  // first window did not end the second.
  EXPECT_EQ(waitpid(second.pid, &status, WNOHANG), 0);
  if (w2) close_window(display, w2);
  EXPECT_EQ(wait_exit(second.pid, 15000), 0);
  // Drains and closes both stderr pipes; their contents are not checked in this test.
  read_all(first.stderr_fd);
  read_all(second.stderr_fd);
  XCloseDisplay(display);
  // Storage was kept in a per-user directory named after the identifier.
  EXPECT_TRUE(g_file_test((h + "/data/app.quellmar.messenger").c_str(), G_FILE_TEST_IS_DIR));
  (void)std::system(("rm -rf '" + h + "'").c_str());
}

TEST(HostProcess, StartWithoutDisplayFailsWithMessageAndNoWindow) {
  // Both display variables are overridden so that neither X11 nor Wayland can be reached.
  const Spawned s = spawn_host({"DISPLAY=:93", "WAYLAND_DISPLAY=none"});
  const int code = wait_exit(s.pid, 15000);
  const std::string err = read_all(s.stderr_fd);
  EXPECT_NE(code, 0);
  // -1 means wait_exit had to kill the host after the time-out.
  EXPECT_NE(code, -1) << "the host hung instead of failing";
  EXPECT_NE(err.find("error while running QUELLMAR: "), std::string::npos) << err;
}

}  // namespace
