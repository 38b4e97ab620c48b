// SPDX-License-Identifier: MIT
//
// One of the program's own sources, named by SOURCE, with one fault
// appended that its objects must never hold (startup_fixture.hpp). The
// binary check must reject a program built with it, for that fault's own
// reason, whichever source it is appended to.

#include SOURCE // NOLINT(bugprone-suspicious-include): meant

#include "startup_fixture.hpp"
