// Ending on a signal: SIGINT, SIGTERM, SIGHUP and SIGQUIT end the program within a second from
// wherever it is, with exit status 128 + the signal's number. The main thread looks for a
// pending signal where it can stop cleanly (the frame loop, the set-up screen's key wait) and
// ends through stop_signal_exit; a watcher thread ends the program itself when the main thread
// has not done so within half a second (it is loading, or blocked in a library). Either way the
// terminal settings, child programs and files registered below are put right first.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>

// Installs the handlers and starts the watcher. Once, early in main, before any other thread.
void stop_signals_install();

// 0, or the signal that asked the program to end.
int stop_signal_pending();

// Puts back what is registered below, then ends the program with status 128 + the pending signal
// (program_exit, so a host's exit hook sees it). Only when a signal is pending.
[[noreturn]] void stop_signal_exit();

// A terminal's settings to restore on standard input if the program ends while they are changed;
// null once they are back.
void stop_signal_keep_terminal(const termios* saved);

// A child program to stop (and wait for) before the files are removed, so that it cannot create
// or write one again; forgotten once it has been waited for.
void stop_signal_keep_child(pid_t pid);
void stop_signal_forget_child(pid_t pid);

// A file that is only half made until the program is done with it: removed when the program
// ends on a signal. stop_signal_forget_file when it is complete or already removed.
void stop_signal_remove_file(const std::string& path);
void stop_signal_forget_file(const std::string& path);
