#include "platform/process_guard.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace tzo {

bool coreDumpGuardEnabled() {
#ifdef NDEBUG
    return true;
#else
    return false;
#endif
}

bool disableCoreDumps() {
    if (!coreDumpGuardEnabled()) {
        return true;
    }
    struct rlimit none {};
    const bool noCore = ::setrlimit(RLIMIT_CORE, &none) == 0;
    const bool notDumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return noCore && notDumpable;
}

}  // namespace tzo
