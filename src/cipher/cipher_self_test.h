#pragma once

#include <string>

namespace tzo {

// What the start-up check of the cipher kernels found.
struct CipherSelfTestResult {
    bool passed = true;
    // The failing kernel and direction, e.g. "AES-256 vaes512 decrypt";
    // empty when every check passed.
    std::string failedPath;
};

// Runs a known-answer test of the AES-256 and Camellia-256 kernels that the
// dispatcher selected, both directions, over enough blocks to reach each
// kernel's widest loop and its tail. Takes a few microseconds.
//
// For tests of the refusal, the environment variable
// TZO_CIPHER_SELF_TEST_BREAK=aes or =camellia spoils that cipher's output
// inside the check (and nowhere else), as a faulty kernel would.
CipherSelfTestResult runCipherSelfTest();

// The result of the first run in this process: the programs run it at
// start-up and refuse every encryption and decryption when it failed.
const CipherSelfTestResult& cipherSelfTest();

// The user's message for a failed check, naming the failing path.
std::string cipherSelfTestMessage(const CipherSelfTestResult& result);

}  // namespace tzo
