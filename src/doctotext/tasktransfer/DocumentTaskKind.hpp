#pragma once
// The seven kinds of document the multi-process mode hands to the task-transfer
// program: the word the program asks for on the socket, the label of the queue
// messages, the label of the route's announcement, and the MIME type the program
// extracts the document as.
#include <span>
#include <string_view>

namespace dlp::doctotext {

enum class DocumentTask { Pdf, Ole, Docx, Xls, Xlsx, Ppt, Pptx };

struct DocumentTaskKind {
    DocumentTask task;
    std::string_view word;
    std::string_view label;
    std::string_view announcement;
    std::string_view mimeType;
    std::string_view routeQueueLabel;  // of the buffer route's queue messages
};

// In the order the queues are made.
std::span<const DocumentTaskKind> DocumentTaskKinds();

const DocumentTaskKind& KindOf(DocumentTask task);

// The kind whose word is exactly word (case-sensitive, nothing trimmed).
const DocumentTaskKind* KindOfWord(std::string_view word);

}  // namespace dlp::doctotext
