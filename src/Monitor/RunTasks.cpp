#include "Monitor/RunTasks.hpp"

namespace dlp {

void RunTasks() {}

}  // namespace dlp
