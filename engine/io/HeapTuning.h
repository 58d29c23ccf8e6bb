// SPDX-License-Identifier: MIT
// How the C library's heap serves a program that holds hundreds of thousands
// of names and a few arrays of many megabytes.
#pragma once

// Called once, first thing in main.
void TuneHeapForLargeLibraries();

// Huge pages for the heap, where the names are, when the system offers
// them: on some machines the first touch of every fresh 4 KiB page costs
// microseconds, and a large library's names fill thousands of them. Called
// every few dozen names: what the heap grew by since the last call is
// advised before most of it is touched.
void AdviseHeapGrowth();

// Gives the system back the heap's free pages. A merge frees what its
// libraries held along the way (lists that grew, names left out), and the
// holes stay in memory; the save, which needs memory of its own, calls it
// first.
void ReturnFreeHeap();
