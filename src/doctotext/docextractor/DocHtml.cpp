#include "doctotext/docextractor/DocHtml.hpp"

#include "common/Utf8.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/FileReading.hpp"
#include "doctotext/docextractor/html/HtmlTokenizer.hpp"
#include "doctotext/docextractor/html/ScriptRemoval.hpp"
#include "doctotext/extractor_interface/Duration.hpp"

namespace dlp::doctotext {

std::string HtmlText(std::string_view document) {
    const std::string cleaned = html::RemoveScripts(document);
    std::string text;
    html::TokenizeHtml(cleaned, [&text](std::string_view token) {
        if (!text.empty()) text.push_back(' ');
        text.append(TrimUnicodeSpace(token));
    });
    return text;
}

TextResult DocHtml::GetTextFromBuffer(std::string_view, std::string_view buffer, int64_t,
                                      std::string_view, int) const {
    Announce(Label(), SourceKind::Buffer);
    Stopwatch clock;
    std::string text = HtmlText(buffer);
    return {std::move(text), clock.Elapsed()};
}

TextResult DocHtml::GetTextFromFile(std::string_view path, int64_t, std::string_view,
                                    int) const {
    Announce(Label(), SourceKind::File);
    Stopwatch clock;
    WholeFile file = ReadWholeFile(path);
    if (file.openError) {
        DebugPrint("Error opening html file:", *file.openError);
        return {};
    }
    if (file.readError) {
        DebugPrint("Error reading html file:", *file.readError);
        return {};
    }
    std::string text = HtmlText(file.bytes);
    return {std::move(text), clock.Elapsed()};
}

}  // namespace dlp::doctotext
