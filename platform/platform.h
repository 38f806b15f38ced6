// The small operating-system layer of the client: what the rest of the code asks of the platform.
#pragma once
