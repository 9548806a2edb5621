#pragma once

#include "formats/key_field.h"
#include "formats/settings_record.h"

namespace tzo {

// The key that every key field holds until the user sets one of their own.
// It is built into the program, so it protects nothing: anyone with a copy
// of the program can open files encrypted with it.
KeyField factoryKey();

}  // namespace tzo
