// Pieces of the shell scripts that the window tests run inside their own X server.
#pragma once

#include <unistd.h>

#include <string>

// The start of a command that runs the rest inside an X server of its own, a screen of width x
// height at 24 bits with `server_flags` added. Each test names its own range of server numbers
// (first .. first + 199) and the process id picks one in it: servers started at once with -a (other
// test runs on the same machine) can pick the same number, and the loser's clients find no X
// server. -noreset: without it the server resets when its last client goes and refuses the next
// one for a moment.
inline std::string x_session_prefix(int first_server, int width, int height,
                                    const std::string& server_flags = "") {
  return "xvfb-run -n " + std::to_string(first_server + getpid() % 200) + " -s '-screen 0 " +
         std::to_string(width) + "x" + std::to_string(height) + "x24 -noreset" + server_flags +
         "' ";
}

// find_window PID NAME: the id of the first window of process PID whose name matches NAME,
// waiting up to a minute; nothing once the process is gone. xdotool gives up with an X error when
// a window it is reading goes away meanwhile (a program's start-up makes and drops some), so one
// failed search is no answer: the search is repeated until it finds the window.
inline constexpr const char* kFindWindowShell =
    "find_window() {\n"
    "  for try in $(seq 1 120); do\n"
    "    w=$(xdotool search --pid \"$1\" --name \"$2\" 2>/dev/null | head -n 1)\n"
    "    [ -n \"$w\" ] && { echo \"$w\"; return; }\n"
    "    kill -0 \"$1\" 2>/dev/null || return\n"
    "    sleep 0.5\n"
    "  done\n"
    "}\n";
