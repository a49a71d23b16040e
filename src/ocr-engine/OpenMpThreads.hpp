#pragma once
// Tesseract's network layers ask OpenMP for up to ten threads per engine whatever
// the cores: on two cores nine line images then take 2.9 s, most of it threads
// spinning in the kernel, against 0.5 s on one thread each. The OCR pool and the
// extraction workers already recognise one image per thread, so the engine keeps to
// the calling thread.
namespace dlp::engines::ocr {

// Makes every OpenMP parallel region the calling thread meets run on that thread
// (maximum active levels 0: a setting of each thread), when Tesseract's OpenMP
// runtime (libgomp) is loaded. Called before each recognition.
void KeepOpenMpOnCallingThread() noexcept;

}  // namespace dlp::engines::ocr
