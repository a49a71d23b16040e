#pragma once
// Poppler keeps one sRGB colour profile for the process, which the first drawing
// state it sets up makes, unguarded: two threads that set up their first states
// together (pages read in parallel, documents read side by side) both make it and
// assign it, and one frees what the other still holds.
namespace dlp::engines::pdf {

// Makes poppler's process-wide colour profiles on the calling thread, once, before
// any page is read.
void MakeSharedColourProfiles() noexcept;

}  // namespace dlp::engines::pdf
