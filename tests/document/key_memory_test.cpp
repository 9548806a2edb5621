#include <gtest/gtest.h>

#include "cipher/key_bytes.h"
#include "formats/init_file.h"
#include "support/memory_flags.h"
#include "support/temp_dir.h"

namespace tzo {
namespace {

using test::hasFlag;
using test::mappingFlagsOf;

void expectLockedAndUndumped(const void* address, const char* what) {
    const auto flags = mappingFlagsOf(address);
    EXPECT_TRUE(hasFlag(flags, "lo")) << what << " may be swapped out";
    EXPECT_TRUE(hasFlag(flags, "dd")) << what << " would be in a core dump";
}

TEST(KeyMemory, CipherKeysLieInLockedMemory) {
    const std::uint8_t field[KeyBytes::kSize] = {'k', 'e', 'y'};
    KeyBytes key = makeKeyBytes(field);
    KeyBytes copy = key;
    expectLockedAndUndumped(key.data(), "a key");
    expectLockedAndUndumped(copy.data(), "a copied key");
}

TEST(KeyMemory, SettingsRecordWithItsKeysLiesInLockedMemory) {
    test::TempDir dir;
    CInitFile file(dir.path() + "/settings");
    file.setDefaults();
    file.loadFile();
    expectLockedAndUndumped(file.record().settingsKey.data(), "the settings record");
}

}  // namespace
}  // namespace tzo
