// SPDX-License-Identifier: MIT
// How the C library's heap serves a program that holds a few arrays of many
// megabytes beside many small blocks.
#pragma once

// Called once, first thing in main.
void TuneHeapForLargeLibraries();

// Gives the system back the heap's free pages. A merge frees what its
// libraries held along the way (lists that grew, names left out), and the
// holes stay in memory; the save, which needs memory of its own, calls it
// first.
void ReturnFreeHeap();
