#pragma once
// What the office and PDF extractors share: their callback forms hand the plain
// form's whole text to the handler, except in multi-process mode, where the
// document goes to the task-transfer program (by path for a file, over the
// document task socket for a buffer) and its output is the text.
#include "doctotext/extractor_interface/TextExtractor.hpp"
#include "doctotext/tasktransfer/DocumentTaskKind.hpp"

namespace dlp::doctotext {

class OfficeExtractor : public TextExtractor {
  protected:
    OfficeExtractor(std::string_view label, DocumentTask task)
        : TextExtractor(label), task_(task) {}

    CallbackResult Stream(const Source& source, const ExtractContext& ctx,
                          const Handler& handler) const override;
    // The route announces itself, with its own label.
    std::string_view StreamLabel() const override;

  private:
    DocumentTask task_;
};

}  // namespace dlp::doctotext
