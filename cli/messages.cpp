#include "cli/messages.h"

namespace cuijian {

const char* Tr(const char* english) { return english; }

}  // namespace cuijian
