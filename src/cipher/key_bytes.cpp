#include "cipher/key_bytes.h"

namespace tzo {

KeyBytes makeKeyBytes(const std::uint8_t field[KeyBytes::kSize]) {
    KeyBytes key;
    for (std::size_t i = 0; i < KeyBytes::kSize && field[i] != 0; ++i) {
        key[i] = field[i];
    }
    return key;
}

}  // namespace tzo
