#pragma once

#include "formats/key_field.h"

namespace tzo {

// The key that every key field holds until the user sets one of their own.
// It is built into the program, so it protects nothing: anyone with a copy
// of the program can open files encrypted with it.
KeyField factoryKey();

// True when `key` is the factory key (compared as a key is used: up to its
// first zero byte).
bool isFactoryKey(const KeyField& key);

}  // namespace tzo
