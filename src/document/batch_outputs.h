#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cipher/key_bytes.h"

namespace tzo {

// Which way the files of a batch go. The editor's batches decide by name;
// the command-line tool can also force one direction.
enum class BatchDirection { byName, encryptAll, decryptAll };

// True when a batch going `direction` decrypts `path` ("…tzo" by name).
bool batchDecrypts(const std::string& path, BatchDirection direction);

// The key that a file to decrypt needs before its output can be named (the
// name is recorded inside it). Asked at most once, and only when the list
// holds a file to decrypt.
using BatchKeySource = std::function<KeyBytes()>;

// The file each path of a batch list would be written to, in list order:
// the .tzo file beside a file to encrypt, the name recorded in a .tzo file
// to decrypt (only its 32 header bytes are read). Empty where no output can
// be named; the batch refuses such a file with its own reason at its turn.
std::vector<std::string> batchOutputs(const std::vector<std::string>& paths,
                                      BatchDirection direction, const BatchKeySource& key);

// The outputs under whose names something exists now (a file, a folder, a
// link), each once, in list order: what running the batch would replace.
// Empty entries are skipped.
std::vector<std::string> existingOutputs(const std::vector<std::string>& outputs);

// What a batch of `paths` would replace: the question before it names them.
std::vector<std::string> existingBatchOutputs(const std::vector<std::string>& paths,
                                              BatchDirection direction, const BatchKeySource& key);

}  // namespace tzo
