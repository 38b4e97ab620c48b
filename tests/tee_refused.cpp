// SPDX-License-Identifier: MIT
//
// Linked into a build of the program with -Wl,--wrap=tee: tee(2) is
// refused, as a sandbox's seccomp filter or an emulator refuses it, with
// the error number that BRACKET_CHECK_TEE_ERRNO holds (ENOSYS without it).

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include <sys/types.h>

// The linker's name for the wrapped tee.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" ssize_t __wrap_tee(int /*in*/, int /*out*/, std::size_t /*size*/,
                              unsigned /*flags*/) {
  const char* error = std::getenv("BRACKET_CHECK_TEE_ERRNO");
  errno = error != nullptr ? static_cast<int>(std::strtol(error, nullptr, 10))
                           : ENOSYS;
  return -1;
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
