#pragma once
// Tesseract's network layers ask OpenMP for up to ten threads per engine whatever
// the cores: on two cores nine line images then take 2.9 s, most of it threads
// spinning in the kernel, against 0.5 s on one thread each. The OCR pool and the
// extraction workers already recognise one image per thread, so the engine keeps to
// the calling thread.
namespace dlp::engines::ocr {

// Makes every OpenMP parallel region of the process run on the thread that meets it
// (maximum active levels 0), when Tesseract's OpenMP runtime (libgomp) is loaded.
void KeepOpenMpOnCallingThread() noexcept;

}  // namespace dlp::engines::ocr
