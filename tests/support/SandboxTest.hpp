#pragma once
// A fixture whose tests run inside an end-to-end sandbox (box_), entered before each
// test. Where namespaces are not allowed the test is skipped, except in CI, where that
// is a failure; a derived SetUp returns at once when box_ is empty.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/E2E.hpp"

namespace e2e {

class SandboxTest : public testing::Test {
  protected:
    void SetUp() override {
        box_ = Sandbox::Enter(&why_);
        if (!box_) {
            if (InCI()) FAIL() << why_;
            GTEST_SKIP() << why_;
        }
    }

    std::string why_;
    std::unique_ptr<Sandbox> box_;
};

}  // namespace e2e
