#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "settings_build_constants.h"

namespace tzo::golden {

// The plaintext of a golden file: a 4096-byte block from a fixed xorshift
// seed, repeated up to `length`. The period is a multiple of the cipher
// block, so the ciphertext repeats too and the large files cost the
// repository little after compression.
inline std::vector<std::uint8_t> patternBytes(std::size_t length, std::uint32_t seed) {
    std::vector<std::uint8_t> period(4096);
    std::uint32_t x = seed;
    for (std::uint8_t& b : period) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    std::vector<std::uint8_t> out(length);
    for (std::size_t i = 0; i < length; ++i) {
        out[i] = period[i % period.size()];
    }
    return out;
}

inline std::string sha256Hex(const std::vector<std::uint8_t>& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

// One line of the manifest: what a golden .tzo file holds.
//   name maker method key length sha256 suffix encoding
// maker: "text" (the text saver's encryption of bytes in memory), "batch"
// (a file encrypted by the batch; `source` names it), "editor" (a text saved
// by the document from its edit control).
struct GoldenEntry {
    std::string name;
    std::string maker;
    std::string method;
    std::string key;
    std::int64_t length = 0;
    std::string sha256;
    std::string suffix;
    int encoding = 0;
};

inline void PrintTo(const GoldenEntry& e, std::ostream* os) {
    *os << e.name;
}

// A digest of the build's three settings constants, so that the settings
// files are checked only by builds that can read them; the values stay out
// of every file.
inline std::string buildConstantsDigest() {
    std::vector<std::uint8_t> all;
    for (const auto* part :
         {settings_constants::kFactoryKey.data(), settings_constants::kConstantA.data()}) {
        all.insert(all.end(), part, part + 32);
    }
    all.insert(all.end(), settings_constants::kConstantB.begin(),
               settings_constants::kConstantB.end());
    return sha256Hex(all);
}

}  // namespace tzo::golden
