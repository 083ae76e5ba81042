#pragma once
// What this process has read and written so far, as the kernel counts it
// (/proc/self/io): a test's measure of the work an operation did.

#include <cstdint>

// Bytes handed to read() and its kin so far (rchar).
uint64_t BytesRead();
// Bytes handed to write() and its kin so far (wchar).
uint64_t BytesWritten();
