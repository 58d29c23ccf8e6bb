// SPDX-License-Identifier: MIT
// How the C library's heap serves a program that holds hundreds of thousands
// of names and a few arrays of many megabytes.
#pragma once

// Called once, first thing in main.
void TuneHeapForLargeLibraries();
