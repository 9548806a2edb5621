#include "document/factory_key.h"

#include <memory>

#include "formats/settings_record.h"
#include "platform/secure_zero.h"

namespace tzo {

// The factory key reaches the program only through the record's defaults.
KeyField factoryKey() {
    auto record = std::make_unique<SettingsRecord>();
    setDefaults(*record);
    const KeyField key = record->fileKey;
    secureZero(record.get(), sizeof(SettingsRecord));
    return key;
}

}  // namespace tzo
