// Link events from the kernel (rtnetlink): the cue to look at the adapters again.
#pragma once

namespace netwatch {

// A non-blocking NETLINK_ROUTE socket joined to the link group; -1 when the kernel refuses it.
int open();

// Reads every pending message. True when any of them was a link event, or the kernel dropped
// some (the socket's queue overflowed): either way the adapters must be looked at again.
bool drain(int fd);

} // namespace netwatch
