#pragma once
// The routes of the office and PDF callback forms in multi-process mode. The file
// route runs the task-transfer program on the file's path; the buffer route
// queues the document for the program it starts, which fetches it over the
// document task socket. Either returns the program's output as the text (empty
// when it could not start, failed or ran past its deadline) and the time the run
// took; neither fails towards its caller.
#include "doctotext/extractor_interface/TextExtractor.hpp"
#include "doctotext/tasktransfer/DocumentTaskKind.hpp"

namespace dlp::doctotext {

TextResult RunDocumentFileTask(DocumentTask task, const Source& source);
TextResult RunDocumentBufferTask(DocumentTask task, const Source& source);

}  // namespace dlp::doctotext
