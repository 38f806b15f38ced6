// The small operating-system layer of the client.
#include "platform/platform.h"
