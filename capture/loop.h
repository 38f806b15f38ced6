// The capture program's work once it is hardened: report the adapters, then frames up, command
// frames down and adapter changes, until zarn closes its end of the socket.
#pragma once

namespace loop {

// Runs on the channel (zarn's socket) until it closes; the program's exit status.
int run(int channel);

} // namespace loop
