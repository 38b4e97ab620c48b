// SPDX-License-Identifier: MIT
//
// A program that does nothing, built and linked as the real one is: what it
// runs before and after main is the toolchain's and the C library's alone.
int main() { return 0; }
