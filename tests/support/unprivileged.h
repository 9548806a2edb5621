#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tzo::test {

// The user and group that an unprivileged run takes ("nobody").
constexpr unsigned kUnprivilegedId = 65534;
// A user and group id that no account has (no entry in the user database):
// a container started with an arbitrary id runs like this.
constexpr unsigned kIdWithoutAccount = 4077077;

// Runs `body` as an ordinary user, so that permission bits bind as they do
// for the users of the program. Run by root (as in CI), the body runs in a
// forked child that gives up root for kUnprivilegedId; the folders and files
// in `ownedPaths` are handed to that user first (the whole tree). Failures of
// the body are reported from the child and counted in the parent. `id`
// chooses another user and group; only root can take it, so callers that
// need it skip when not root.
void runUnprivileged(const std::function<void()>& body,
                     const std::vector<std::string>& ownedPaths = {},
                     unsigned id = kUnprivilegedId);

}  // namespace tzo::test
