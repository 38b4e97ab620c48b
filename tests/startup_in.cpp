// SPDX-License-Identifier: MIT
//
// One of the program's own sources, named by SOURCE, with code appended
// that runs before main and after it, and thread-local data: what the
// program's objects must never hold. The binary check must reject a program
// built with it, whichever source it is appended to.

#include SOURCE // NOLINT(bugprone-suspicious-include): meant

#include "startup_fixture.hpp"
