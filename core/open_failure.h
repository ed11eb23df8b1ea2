// What a user needs after a file the program must read would not open: the file, why, and where
// the program is meant to run.
#pragma once

// One line on the error stream after the failure's own message: the file, the reason of the
// failed open (its errno) and the current folder, and where to run the program from (the build's
// data folder, or make run). When the name is there but is no regular file, one line saying what
// it is instead.
void open_failure_explain(const char* file_name, int error_number);
