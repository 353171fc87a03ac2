// Times a program's start-up on an X display: from the fork to the moment the first
// top-level window is mapped, then ends the program.
//
//   map_wait <program> [arguments...]
//
// DISPLAY names the display (a private Xvfb without a window manager, so top-level windows
// are the root's children). Prints "<seconds> <peak resident MiB>" on stdout; exit status 1
// when no window was mapped within 30 seconds or the program ended first.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: map_wait <program> [arguments...]\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "map_wait: cannot connect to the display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    bool mapped = false;
    const auto deadline = start + std::chrono::seconds(30);
    pollfd entry{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (!mapped && std::chrono::steady_clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            mapped = mapped || (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            free(event);
        }
        if (mapped || waitpid(child, nullptr, WNOHANG) == child)
            break;
        poll(&entry, 1, 100);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    xcb_disconnect(connection);
    if (!mapped) {
        std::fprintf(stderr, "map_wait: %s mapped no window\n", argv[1]);
        return 1;
    }
    std::printf("%.6f %.1f\n", seconds, usage.ru_maxrss / 1024.0);
    return 0;
}
