#include "common/CancelSignal.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace dlp {

CancelSignal::CancelSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void CancelSignal::Cancel() {
    if (flag_.exchange(true, std::memory_order_acq_rel)) return;
    if (fd_) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd_.get(), &one, sizeof one);
    }
}

}  // namespace dlp
