#pragma once
// A program started with standard input, output or error closed would hand out those
// numbers to the next files and sockets it opens, and whatever it or a child writes
// to "standard output" would land there. Called first thing in main: each of the three
// that is closed is opened on /dev/null.
namespace dlp {

void EnsureStandardDescriptors();

}  // namespace dlp
