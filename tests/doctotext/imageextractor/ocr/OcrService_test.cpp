/*
 * Tests the OCR service together with the result queue, task queue and wait counter it works with.
 * Each service is built from Options(), whose CPU count sets both the pool size and the result
 * queue's capacity, and whose socket path is new on every call. Init and Destroy are checked
 * through the exact debug text they print as well as through the state they leave. Where the
 * multi-process switch matters, a MultiProcessMode must be in place before the service is built.
 * Tasks run on pool threads, so the tests wait on the result queue or the counter rather than
 * sleeping.
 */
#include "doctotext/imageextractor/ocr/OcrService.hpp"

#include <gtest/gtest.h>

#include <future>

#include "OcrTestSupport.hpp"
#include "doctotext/imageextractor/ocr/OcrFileTask.hpp"
#include "support/DebugCapture.hpp"
#include "support/ScratchDir.hpp"
#include "support/TextImage.hpp"

namespace dlp::doctotext::ocr {
namespace {

using namespace std::chrono_literals;
using doctotext::testing::CaptureDebug;
using test::ScratchDir;
using namespace testing;

TEST(OcrService, PoolSizeIsHalfTheCpusRoundedUp) {
    const struct {
        unsigned cpus;
        // Odd counts round up, so 9 CPUs give 5 workers and 1 CPU still gives 1. Zero gives zero,
        // the size for which Init reports a failure.
        size_t size;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {8, 4}, {9, 5}, {64, 32}};
    for (const auto& c : cases) {
        EXPECT_EQ(OcrPoolSize(c.cpus), c.size) << c.cpus;
        // The result queue already has its capacity before Init, and it equals the pool size.
        EXPECT_EQ(OcrService(Options(c.cpus)).Results().Capacity(), c.size) << c.cpus;
    }
}

TEST(OcrService, InitCreatesTheQueuesOnlyInMultiProcessModeAndEverythingOnce) {
    const std::string singleProcess =
        "初始化OCR引擎...\n"
        "\t创建OCR并发池成功!\n"
        "完成OCR引擎初始化!\n";
    // Then the OCR task socket's server starts.
    const auto multiProcess = [](const std::string& socket) {
        return "初始化OCR引擎...\n"
               "\t创建OCR(file)任务队列成功! OCR任务队列初始容量: 0\n"
               "\t创建OCR(buffer)任务队列成功! OCR任务队列初始容量: 0\n"
               "\t创建OCR并发池成功!\n"
               "\t创建OCR(buffer)任务传输服务端监听器成功! Listening on: " +
               socket +
               "\n"
               "完成OCR引擎初始化!\n";
    };
    // Letter case and surrounding blanks do not matter: " YES\t" and "True" switch the mode on. An
    // empty value, "0" and "off" count the same as an unset variable.
    const struct {
        const char* value;  // nullptr: unset
        bool on;
    } cases[] = {{nullptr, false}, {"", false},  {"0", false},     {"off", false},
                 {"1", true},      {"on", true}, {" YES\t", true}, {"True", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // Declared before the service so that it is destroyed after it: the old environment value
        // comes back once this service is gone.
        const MultiProcessMode mode(c.value);
        // Kept in a variable because a second call to Options() would name another socket, and the
        // expected text must hold the path this service listens on.
        const OcrServiceOptions options = Options(4);
        OcrService service(options);
        Status started;
        EXPECT_EQ(CaptureDebug([&] { started = service.Init(); }),
                  c.on ? multiProcess(options.ocrSocket) : singleProcess);
        EXPECT_TRUE(started);
        EXPECT_EQ(service.MultiProcess(), c.on);
        EXPECT_EQ(service.FileTasks() != nullptr, c.on);
        EXPECT_EQ(service.BufferTasks() != nullptr, c.on);
        ASSERT_TRUE(service.Pool());
        // Half of the 4 CPUs given above.
        EXPECT_EQ(service.Pool()->Cap(), 2u);
        EXPECT_EQ(service.Pool()->Running(), 0u);

        ElasticPool* pool = service.Pool();
        // A second Init succeeds but prints just the opening and closing lines. The pool pointer
        // must stay the same, since a replaced pool would leave holders of the old pointer
        // dangling.
        EXPECT_EQ(CaptureDebug([&] { started = service.Init(); }),
                  "初始化OCR引擎...\n完成OCR引擎初始化!\n");
        EXPECT_TRUE(started);
        EXPECT_EQ(service.Pool(), pool);
    }
}

TEST(OcrService, PoolCreationFailureIsReportedAndLeavesNothingToSubmitTo) {
    OcrService service(Options(0));
    Status started;
    EXPECT_EQ(CaptureDebug([&] { started = service.Init(); }),
              "初始化OCR引擎...\n\t创建OCR并发池失败: invalid pool size: 0\n");
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, "创建OCR并发池失败!");
    EXPECT_EQ(service.Pool(), nullptr);

    // With no pool, both submissions are dropped silently. The counter must stay at 0, because a
    // count added for a task that never runs would keep WaitZero waiting until its timeout.
    EXPECT_EQ(CaptureDebug([&] {
                  service.GetTextFromFile("/nonexistent.png", 1, "image/png");
                  service.GetTextFromBuffer("b.png", "bytes", 5, "image/png");
              }),
              "");
    EXPECT_EQ(service.Counter().Value(), 0);
    EXPECT_FALSE(service.Results().Pop(0ms));
}

TEST(OcrService, DestroyReportsAndKeepsThePoolServing) {
    ScratchDir dir;
    const std::string image = dir / "w.png";
    ASSERT_EQ(test::WriteTextImage(image, kWord), "");
    const struct {
        const char* mode;
        std::string report;
    } cases[] = {
        {nullptr,
         "OCR并发池运行中的任务数: 0\n"
         "OCR并发池容量: 1\n"},
        {"1",
         "OCR(file)任务队列容量: 0 已经入队的任务数: 0\n"
         "OCR(buffer)任务队列容量: 0 已经入队的任务数: 0\n"
         "OCR并发池运行中的任务数: 0\n"
         "OCR并发池容量: 1\n"},
    };
    // Two CPUs give a pool of one worker, hence the capacity of 1 in both reports; the queue lines
    // appear just in multi-process mode.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode ? c.mode : "(unset)");
        const MultiProcessMode mode(c.mode);
        OcrService service(Options(2));
        ASSERT_TRUE(service.Init());
        EXPECT_EQ(CaptureDebug([&] { service.Destroy(); }), c.report);

        // Still serving after Destroy, and again after a second Init.
        for (int round = 0; round < 2; ++round) {
            service.GetTextFromFile(image, 1, "image/png");
            const auto r = ResultFor(service.Results(), image);
            ASSERT_TRUE(r);
            EXPECT_EQ(Squeezed(r->Text), kWord);
            // At the end of the first round this is the repeated Init that the second round then
            // submits after.
            ASSERT_TRUE(service.Init());
        }
        // Popping a result does not show that its task has been counted off, so wait for the
        // counter as well.
        ASSERT_TRUE(service.Counter().WaitZero(kOcrTimeout));
        // The worker that served is alive until it has been idle for a second.
        const std::string report = CaptureDebug([&] { service.Destroy(); });
        // The number of running tasks depends on whether that worker has ended yet, so the
        // comparison covers the capacity line alone.
        EXPECT_NE(report.find("OCR并发池容量: 1\n"), std::string::npos) << report;
    }
}

OcrTaskResult Named(std::string path, void* context = nullptr) {
    OcrTaskResult r;
    r.ImagePath = std::move(path);
    r.Context = context;
    return r;
}

TEST(OcrResultQueue, FullQueueDropsTheOldestAndPopWaits) {
    OcrResultQueue q(2);
    // Push returns whether a result was lost: false while there is room, true for the third push
    // into a queue of two.
    EXPECT_FALSE(q.Push(Named("a")));
    EXPECT_FALSE(q.Push(Named("b")));
    EXPECT_TRUE(q.Push(Named("c")));  // a is dropped
    EXPECT_EQ(q.Length(), 2u);
    EXPECT_EQ(q.Dropped(), 1u);
    EXPECT_EQ(q.Pop(0ms)->ImagePath, "b");
    EXPECT_EQ(q.Pop(0ms)->ImagePath, "c");
    EXPECT_FALSE(q.Pop(0ms));

    // Runs on its own thread, so Pop can block while this one pushes. If the push happens first,
    // Pop finds "d" at once and the outcome is the same.
    auto waiting = std::async(std::launch::async, [&] { return q.Pop(kOcrTimeout); });
    q.Push(Named("d", &q));
    const auto got = waiting.get();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ImagePath, "d");
    EXPECT_EQ(got->Context, &q);

    // With capacity 0 the pushed result is itself the one lost, so Push returns true and nothing
    // can be popped.
    OcrResultQueue none(0);
    EXPECT_TRUE(none.Push(Named("x")));
    EXPECT_FALSE(none.Pop(0ms));
}

TEST(OcrFileTasks, TasksAreTakenByTheirIdentity) {
    TaskQueue<OcrFileTask> q;
    EXPECT_EQ(q.Capacity(), 0u);
    const OcrTaskId a = q.Append({"/a.png", 1, "image/png", nullptr});
    const OcrTaskId b = q.Append({"/b.png", 2, "image/gif", nullptr});
    const OcrTaskId c = q.Append({"/c.png", 3, "image/bmp", nullptr});
    EXPECT_EQ(q.Length(), 3u);
    EXPECT_GE(q.Capacity(), 3u);

    // Taken in the order b, c, a, which a first-in, first-out queue could not satisfy. An identity
    // already taken yields nothing, so a task cannot be run twice.
    const auto tb = q.Take(b);
    ASSERT_TRUE(tb);
    EXPECT_EQ(ToString(*tb), "{/b.png 2 image/gif}");
    EXPECT_FALSE(q.Take(b));  // taken once only
    EXPECT_EQ(q.Take(c)->ImagePath, "/c.png");
    EXPECT_EQ(q.Take(a)->ImagePath, "/a.png");
    EXPECT_EQ(q.Length(), 0u);
}

TEST(OcrWaitCounter, WaitEndsAtZero) {
    OcrWaitCounter counter;
    EXPECT_TRUE(counter.WaitZero(0ms));
    counter.Add();
    counter.Add();
    EXPECT_FALSE(counter.WaitZero(0ms));
    // Both counts were added before this waiter starts, so it cannot succeed on the initial zero.
    // The first decrement leaves 1, and the second is what releases it.
    auto waiting = std::async(std::launch::async, [&] { return counter.WaitZero(kOcrTimeout); });
    counter.WgCounterDecrement();
    EXPECT_EQ(counter.Value(), 1);
    counter.WgCounterDecrement();
    EXPECT_TRUE(waiting.get());
    EXPECT_EQ(counter.Value(), 0);
}

}  // namespace
}  // namespace dlp::doctotext::ocr
