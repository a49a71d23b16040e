/*
 * Passes the size hint to ReserveLarge on the string buffer itself.
 */
#include "xls/SharedStrings.hpp"

#include "common/PageFaults.hpp"

namespace dlp::xls {

void SharedStrings::Reserve(size_t bytes) {
    ReserveLarge(bytes_, bytes);
}

}  // namespace dlp::xls
