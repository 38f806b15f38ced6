// The send points of the installed program: nothing happens at them.
#include "capture/sendhook.h"

namespace sendhook {

void at(Point, unsigned, const uint8_t *, size_t)
{
}

} // namespace sendhook
