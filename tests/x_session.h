// Pieces of the shell scripts that the window tests run inside their own X server.
#pragma once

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
