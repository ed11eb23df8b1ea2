// The files the program reads, opened without ever waiting on them: a FIFO, a device, a socket or
// a folder in a file's place is refused at once, rather than waited on at the open or read
// without end.
#pragma once

#include <sys/types.h>

#include <cstdio>

// Opens the file for binary reading. Null when it cannot be opened (errno says why) or when it is
// no regular file (errno is then EINVAL; input_file_explain_kind says what it is).
std::FILE* input_file_open(const char* path);

// What a file of this type is when it is no regular file ("a FIFO", "a folder", "a character
// device", ...); null for a regular file.
const char* file_kind(mode_t mode);

// When the path names something that is no regular file, prints "PATH: a FIFO, not a regular
// file" (or a folder, a character device, ...) on the error stream and returns true; otherwise
// prints nothing and returns false.
bool input_file_explain_kind(const char* path);
