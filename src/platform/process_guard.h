#pragma once

namespace tzo {

// Keeps the memory of a process that holds keys out of core files and away
// from other processes of the same user: no core dump (RLIMIT_CORE 0) and not
// dumpable (PR_SET_DUMPABLE 0, which also refuses ptrace attaches and
// /proc/PID/mem to everyone without CAP_SYS_PTRACE). Release builds only;
// a debug build stays open to debuggers and core files. Called first thing
// in main(); true when the limits are in place (or not wanted).
bool disableCoreDumps();

// True in the builds where disableCoreDumps() takes effect.
bool coreDumpGuardEnabled();

}  // namespace tzo
