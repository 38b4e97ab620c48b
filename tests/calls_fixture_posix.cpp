// SPDX-License-Identifier: MIT
//
// A call that Linux has and POSIX does not: the check of what the posix
// reader calls must reject an object that makes it.

#include <fcntl.h>
#include <unistd.h>

int fixture_pipe(int (&fds)[2]) { return pipe2(fds, O_CLOEXEC); }
