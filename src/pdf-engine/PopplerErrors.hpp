#pragma once
// Poppler reports every problem through one process-wide callback and, left alone,
// writes it onto standard error. RoutePopplerErrors() takes that callback over:
// each message goes to the debug print while the switch is on, and to the
// collector of the thread that poppler reported it on, so that a step (opening a
// document, reading one page) can tell whether poppler complained while it ran.
#include <cstddef>
#include <string>

namespace dlp::engines::pdf {

// Installs the callback once per process; call it before the first poppler
// document is made.
void RoutePopplerErrors();

// Collects poppler's messages on the calling thread while it lives. Scopes nest:
// the innermost one collects, and the outer one collects again once it is gone.
class PopplerErrorScope {
  public:
    PopplerErrorScope();
    ~PopplerErrorScope();
    PopplerErrorScope(const PopplerErrorScope&) = delete;
    PopplerErrorScope& operator=(const PopplerErrorScope&) = delete;

    size_t Count() const { return count_; }
    // The first message, on one line and cut to a bounded length; a hostile
    // document can make poppler complain millions of times, so no more is kept.
    const std::string& First() const { return first_; }

    // Called by the route.
    void Note(const std::string& message);

  private:
    PopplerErrorScope* outer_;
    size_t count_ = 0;
    std::string first_;
};

}  // namespace dlp::engines::pdf
