#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cipher/cipher_dispatch.h"
#include "cipher/cipher_self_test.h"

namespace tzo {
namespace {

// Leaves the automatic choice of kernels behind, whatever a test selected.
class PathGuard {
  public:
    ~PathGuard() {
        selectAesPath(std::nullopt);
        selectCamelliaPath(std::nullopt);
    }
};

TEST(CipherSelfTest, PassesOnEveryPathThisMachineOffers) {
    PathGuard guard;
    for (AesPath aes : availableAesPaths()) {
        for (CamelliaPath camellia : availableCamelliaPaths()) {
            ASSERT_TRUE(selectAesPath(aes));
            ASSERT_TRUE(selectCamelliaPath(camellia));
            CipherSelfTestResult result = runCipherSelfTest();
            EXPECT_TRUE(result.passed)
                << pathName(aes) << " / " << pathName(camellia) << ": " << result.failedPath;
            EXPECT_TRUE(result.failedPath.empty());
        }
    }
}

struct BrokenCipher {
    const char* name;
    std::string expectedPath;
};

class CipherSelfTestBroken : public ::testing::TestWithParam<BrokenCipher> {};

TEST_P(CipherSelfTestBroken, NamesTheFailingKernel) {
    setenv("TZO_CIPHER_SELF_TEST_BREAK", GetParam().name, 1);
    CipherSelfTestResult result = runCipherSelfTest();
    unsetenv("TZO_CIPHER_SELF_TEST_BREAK");
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.failedPath, GetParam().expectedPath);
    EXPECT_NE(cipherSelfTestMessage(result).find(GetParam().expectedPath), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Ciphers, CipherSelfTestBroken,
    ::testing::Values(BrokenCipher{"aes", std::string("AES-256 ") + pathName(activeAesPath()) +
                                              " encrypt"},
                      BrokenCipher{"camellia", std::string("Camellia-256 ") +
                                                   pathName(activeCamelliaPath()) + " encrypt"}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace tzo
