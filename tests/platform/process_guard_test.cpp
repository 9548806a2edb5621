#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process_guard.h"

namespace tzo {
namespace {

// Runs in a child, so that the test process itself stays dumpable: the exit
// status tells what the child saw afterwards (bit 0: still dumpable, bit 1:
// core files still allowed, bit 2: the call reported failure).
int limitsAfterTheCall() {
    pid_t child = ::fork();
    if (child == 0) {
        int seen = disableCoreDumps() ? 0 : 4;
        struct rlimit core {};
        ::getrlimit(RLIMIT_CORE, &core);
        seen |= ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0 ? 1 : 0;
        seen |= core.rlim_cur != 0 || core.rlim_max != 0 ? 2 : 0;
        ::_exit(seen);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProcessGuard, ReleaseBuildsAreNeitherDumpableNorWriteCores) {
    const int seen = limitsAfterTheCall();
    if (coreDumpGuardEnabled()) {
        EXPECT_EQ(seen, 0);
    } else {
        EXPECT_EQ(seen & 4, 0) << "a debug build keeps its limits and says so";
    }
}

}  // namespace
}  // namespace tzo
