#include "document/batch_outputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "cipher/cipher_suite.h"
#include "formats/tzo_container.h"
#include "formats/tzo_format.h"

namespace tzo {

bool batchDecrypts(const std::string& path, BatchDirection direction) {
    return direction == BatchDirection::byName ? endsWithKind(path, "tzo")
                                               : direction == BatchDirection::decryptAll;
}

std::vector<std::string> batchOutputs(const std::vector<std::string>& paths,
                                      BatchDirection direction, const BatchKeySource& key) {
    std::vector<std::string> outputs;
    outputs.reserve(paths.size());
    std::optional<KeyBytes> decryptionKey;
    CCipherSuite suite;
    for (const std::string& path : paths) {
        std::string output;
        if (batchDecrypts(path, direction)) {
            if (!decryptionKey) {
                decryptionKey = key();
            }
            TzoResult named = decryptedDestination(path, *decryptionKey, suite);
            if (named.succeeded()) {
                output = named.destination;
            }
        } else if (std::optional<EncryptedName> name = encryptedNameFor(path)) {
            output = name->path;
        }
        outputs.push_back(std::move(output));
    }
    return outputs;
}

std::vector<std::string> existingOutputs(const std::vector<std::string>& outputs) {
    std::vector<std::string> existing;
    for (const std::string& output : outputs) {
        struct stat st {};
        // lstat: a link counts as there even when its target is missing.
        if (output.empty() || ::lstat(output.c_str(), &st) != 0) {
            continue;
        }
        if (std::find(existing.begin(), existing.end(), output) == existing.end()) {
            existing.push_back(output);
        }
    }
    return existing;
}

std::vector<std::string> existingBatchOutputs(const std::vector<std::string>& paths,
                                              BatchDirection direction, const BatchKeySource& key) {
    return existingOutputs(batchOutputs(paths, direction, key));
}

}  // namespace tzo
