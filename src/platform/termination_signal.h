#pragma once

namespace tzo {

// Turns the first SIGINT or SIGTERM of the process into one byte on a pipe,
// so that an event loop can answer it as a request to end in order instead
// of dying in the middle of its work. The handler then gives way to the
// default action: a second signal ends the process at once, whatever it is
// waiting for.
//
// Returns the read end of the pipe (non-blocking, closed on exec), the same
// one on every call; -1 when no pipe can be made, and the signals then keep
// their default action.
int catchFirstTerminationSignal();

}  // namespace tzo
