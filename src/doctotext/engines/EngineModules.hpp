#pragma once
// The library's engines that live in modules of their own, so that a process loads
// poppler, Tesseract and Leptonica (and the dozens of libraries they pull in) only
// when it reads a PDF or recognises an image. Each module is loaded on the first
// call, once per process however many threads ask, from EngineModuleFolder(), and
// stays loaded until the process ends. A module that cannot be loaded gives the same
// error to every call.
#include "common/Error.hpp"
#include "engine-api/OcrRecognizer.hpp"
#include "engine-api/PdfEngine.hpp"

namespace dlp::doctotext {

// The error names the module's path and says why it was not loaded (dlerror()).
Result<engines::PdfEngine*> PdfEngineModule();
Result<engines::OcrRecognizer*> OcrEngineModule();

// The modules' files, opened by the caller (a confined worker opens them before it gives
// up the rights to reach their folder): loaded through these descriptors, which stay
// open for the process (-1: by name, as usual). Before the first load.
void UseOpenedEngineModules(int pdf, int ocr);

// Puts recognizer in the OCR module's place for the whole process (nullptr: the
// module again), for tests that need a recognizer they control; it must outlive
// every recognition that may still use it.
void ReplaceOcrEngineModule(engines::OcrRecognizer* recognizer);

}  // namespace dlp::doctotext
