// The office extractors' callback forms in multi-process mode, with the real
// task-transfer program and with stand-ins for it.
#include "doctotext/tasktransfer/DocumentTaskRoute.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "doctotext/DocToText.hpp"
#include "doctotext/extractor_interface/ExtractorRegistry.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "doctotext/tasktransfer/DocumentTasks.hpp"
#include "doctotext/tasktransfer/TaskTransferPaths.hpp"
#include "support/ArchiveMaker.hpp"
#include "support/DebugCapture.hpp"
#include "support/ScratchDir.hpp"

namespace dlp::doctotext {
namespace {

using testing::MakeArchive;
using testing::Writer;

const std::string kProgram = DLP_BINARY_DIR "/vudiv-tasktransfer";

// The document task server is the process's own and outlives every test: its
// folder does too.
const test::ScratchDir& SocketFolder() {
    static const test::ScratchDir dir;
    return dir;
}

struct Collected {
    std::vector<std::string> texts;
    OnTextDetectHandler handler = [this](std::string_view, int64_t, std::string_view,
                                         std::string_view text, int64_t, void*) {
        texts.emplace_back(text);
        return HandlerResult{};
    };
};

std::string ReadOffice(const std::string& name) {
    std::ifstream in(DLP_FIXTURES_DIR "/office/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

const TextExtractor& ExtractorOf(std::string_view mimeType) {
    return ExtractorRegistry::Library().Find(mimeType).extractor;
}

std::string InProcessText(std::string_view mimeType, const std::string& bytes) {
    return ExtractorOf(mimeType)
        .GetTextFromBuffer("doc", bytes, static_cast<int64_t>(bytes.size()), mimeType, 1)
        .text;
}

// A minimal Word document holding one paragraph.
std::string Docx(std::string_view paragraph) {
    return MakeArchive(
        Writer::Zip,
        {{"[Content_Types].xml",
          R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)"},
         {"word/document.xml",
          R"(<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>)" +
              std::string(paragraph) + "</w:t></w:r></w:p></w:body></w:document>"}});
}

class MultiprocessMode : public ::testing::Test {
  protected:
    void SetUp() override {
        UseProgram(kProgram);
        ASSERT_EQ(::setenv("USE_MULTIPROCESS_MODE", " Yes ", 1), 0);
        ASSERT_TRUE(Init());
    }
    void TearDown() override {
        ::unsetenv("USE_MULTIPROCESS_MODE");
        (void)Init();  // the mode is off again for the other tests
    }

    static void UseProgram(const std::string& program) {
        const std::string sock = SocketFolder().path() + "/sock";
        SetTaskTransferPathsForTesting(
            {program, sock + "/document-ipc.sock", sock + "/ocr-ipc.sock"});
    }

    // A shell script standing in for the program.
    std::string Script(std::string_view body) {
        return scratch_.File("program", "#!/bin/sh\n" + std::string(body) + "\n", 0755);
    }

    test::ScratchDir scratch_;
};

TEST_F(MultiprocessMode, FileRouteRunsTheProgramOnThePathAndTakesItsOutputAsTheText) {
    UseProgram(Script(R"(printf '%s|' "$@")"));
    Collected got;
    const auto r =
        ExtractorOf(mime::kExcel)
            .GetTextFromFileWithCallback("/tmp/a.xls", 9, mime::kExcel, 1, got.handler, nullptr);
    const std::string args = "--socket|" + SocketFolder().path() +
                             "/sock/document-ipc.sock|--task|xlstask|--file|/tmp/a.xls|";
    EXPECT_EQ(r.text, args);
    EXPECT_FALSE(r.elapsed.empty());
    EXPECT_EQ(got.texts, std::vector<std::string>{args});
}

TEST_F(MultiprocessMode, AFailedRunGivesEmptyTextAndItsStandardError) {
    UseProgram(Script("echo partial; echo boom >&2; exit 3"));
    Collected got;
    CallbackResult r;
    const std::string out = testing::CaptureDebug([&] {
        r = ExtractorOf(mime::kOleStorage)
                .GetTextFromFileWithCallback("/tmp/a.doc", 9, mime::kOleStorage, 1, got.handler,
                                             nullptr);
    });
    EXPECT_EQ(r.text, "");
    EXPECT_FALSE(r.elapsed.empty());
    EXPECT_EQ(got.texts, std::vector<std::string>{""}) << "the handler is called all the same";
    EXPECT_NE(out.find("提取文本: 正在解析OLE(file)文档...\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("正在解析ole"), std::string::npos) << "no in-process announcement";
    EXPECT_NE(out.find("执行vudiv-tasktransfer命令处理OLE(file)任务出错: boom\n"),
              std::string::npos)
        << out;

    UseProgram(scratch_.path() + "/missing");
    const auto missing =
        ExtractorOf(mime::kPdf)
            .GetTextFromFileWithCallback("/tmp/a.pdf", 9, mime::kPdf, 1, got.handler, nullptr);
    EXPECT_EQ(missing.text, "");
    EXPECT_FALSE(missing.elapsed.empty());
}

TEST_F(MultiprocessMode, HandlerWalkOfAZipHandsEveryOfficeMemberToTheProgram) {
    const std::string xls = ReadOffice("cells.xls"), docx = ReadOffice("table.docx");
    const std::string zip = scratch_.File(
        "both.zip", MakeArchive(Writer::Zip, {{"a/cells.xls", xls}, {"b/table.docx", docx}}));
    Collected got;
    std::string out;
    out = testing::CaptureDebug([&] {
        ExtractorOf(mime::kZip)
            .GetTextFromFileWithCallback(zip, 0, mime::kZip, 1, got.handler, nullptr);
    });
    ASSERT_EQ(got.texts.size(), 2u) << out;
    EXPECT_EQ(got.texts[0], InProcessText(mime::kExcel, xls));
    EXPECT_EQ(got.texts[1], InProcessText(mime::kWordX, docx));
    EXPECT_NE(got.texts[1].find("机密项目"), std::string::npos);
    for (const char* line : {"XLS(buffer)文档任务入队成功!\n", "DOCX(buffer)文档任务出队成功!\n",
                             "执行vudiv-tasktransfer命令处理DOCX(buffer)任务成功，输出: "})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    EXPECT_EQ(DocumentTasks::Instance().Queue(DocumentTask::Xls).Length(), 0u);
}

TEST_F(MultiprocessMode, ConcurrentRoutesOfOneKindEachGetTheirOwnDocument) {
    const TextExtractor& docx = ExtractorOf(mime::kWordX);
    auto route = [&](std::string word) {
        std::vector<std::string> texts;
        for (int i = 0; i < 4; ++i) {
            const std::string doc = Docx(word + std::to_string(i));
            Collected got;
            docx.GetTextFromBufferWithCallback("m.docx", doc, static_cast<int64_t>(doc.size()),
                                               mime::kWordX, 1, got.handler, nullptr);
            texts.insert(texts.end(), got.texts.begin(), got.texts.end());
        }
        return texts;
    };
    auto a = std::async(std::launch::async, route, "alpha");
    auto b = std::async(std::launch::async, route, "bravo");
    const auto ta = a.get(), tb = b.get();
    ASSERT_EQ(ta.size(), 4u);
    ASSERT_EQ(tb.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ta[i], InProcessText(mime::kWordX, Docx("alpha" + std::to_string(i))));
        EXPECT_EQ(tb[i], InProcessText(mime::kWordX, Docx("bravo" + std::to_string(i))));
        EXPECT_NE(ta[i].find("alpha" + std::to_string(i)), std::string::npos);
    }
}

TEST_F(MultiprocessMode, AProgramKilledMidTransferLeavesTheServerServing) {
    // Connects, asks for the document, reads a little of it and dies.
    UseProgram(Script(R"(exec python3 -c '
import os, signal, socket, sys
s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.sendall(b"pdftask"); s.recv(1)
os.kill(os.getpid(), signal.SIGKILL)' "$2")"));
    const std::string big(8 << 20, 'x');
    const TextExtractor& pdf = ExtractorOf(mime::kPdf);
    Collected got;
    const auto killed = pdf.GetTextFromBufferWithCallback(
        "big.pdf", big, static_cast<int64_t>(big.size()), mime::kPdf, 1, got.handler, nullptr);
    EXPECT_EQ(killed.text, "");
    EXPECT_EQ(DocumentTasks::Instance().Queue(DocumentTask::Pdf).Length(), 0u);

    UseProgram(kProgram);
    const std::string doc = Docx("after the kill");
    const auto after =
        ExtractorOf(mime::kWordX)
            .GetTextFromBufferWithCallback("m.docx", doc, static_cast<int64_t>(doc.size()),
                                           mime::kWordX, 1, got.handler, nullptr);
    EXPECT_NE(after.text.find("after the kill"), std::string::npos);
}

TEST_F(MultiprocessMode, DestroyKeepsTheServerForTheNextRequest) {
    Destroy();
    ASSERT_TRUE(Init());
    const std::string doc = Docx("still served");
    const auto r =
        ExtractorOf(mime::kWordX)
            .GetTextFromBufferWithCallback("m.docx", doc, static_cast<int64_t>(doc.size()),
                                           mime::kWordX, 1, {}, nullptr);
    EXPECT_NE(r.text.find("still served"), std::string::npos);
}

TEST(MultiprocessModeSwitch, PlainFormsStayInProcess) {
    ASSERT_EQ(::setenv("USE_MULTIPROCESS_MODE", "1", 1), 0);
    ASSERT_TRUE(Init());
    SetTaskTransferPathsForTesting({"/nonexistent/program", SocketFolder().path() + "/sock/d.sock",
                                    SocketFolder().path() + "/sock/o.sock"});
    const std::string doc = Docx("in process");
    EXPECT_NE(InProcessText(mime::kWordX, doc).find("in process"), std::string::npos);
    ::unsetenv("USE_MULTIPROCESS_MODE");
    (void)Init();
}

}  // namespace
}  // namespace dlp::doctotext
