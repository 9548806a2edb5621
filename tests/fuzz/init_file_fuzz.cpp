// Fuzz target: arbitrary bytes as the content of the settings file. Loading
// must report the read failures that the length calls for; a damaged record
// must leave the defaults and the file alone; of any other, every field must
// be readable through the bounded readers and the working copy, and a record
// saved after the load must come back byte for byte.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scratch_file.h"

#include "formats/init_file.h"
#include "formats/settings_record.h"
#include "platform/file_io.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

int expectedReadFailures(std::size_t size) {
    if (size == 0 || size >= tzo::settings_layout::kRecordSize) {
        return 0;
    }
    return size < tzo::settings_layout::kOuterOnlyBytes ? 2 : 1;
}

// Touches every field the way the document and the user interface will, so
// that the sanitizers see any read beyond a field.
std::size_t readEveryField(const tzo::SettingsRecord& record, bool saveSettingsOnExit) {
    tzo::WorkingSettings working;
    tzo::copyToWorkingSettings(record, saveSettingsOnExit, working);
    // Values arrive as the file has them; sum them without signed overflow.
    auto add = [](std::size_t total, std::int32_t value) {
        return total + static_cast<std::uint32_t>(value);
    };
    std::size_t sum = static_cast<std::size_t>(tzo::isAllFilesMode(working.mode));
    sum += static_cast<std::size_t>(tzo::isKnownMethod(working.method));
    for (std::int32_t value :
         {working.showFileKey, working.showSettingsKey, working.wordWrap, working.encoding,
          working.font.height.get(), working.font.width.get(), working.font.weight.get()}) {
        sum = add(sum, value);
    }
    for (std::int32_t value : working.reserved) {
        sum = add(sum, value);
    }
    sum += working.font.italic + working.font.charSet;
    std::u16string face = working.font.faceName.text();
    check(face.size() <= decltype(working.font.faceName)::kUnits);
    sum += face.size();
    for (const tzo::RecentPathField& entry : working.mruPath) {
        std::u16string path = entry.text();
        check(path.size() <= tzo::kPathUnits);
        check(saveSettingsOnExit || path.empty());
        sum += path.size();
    }
    sum += static_cast<std::size_t>(tzo::isEmptyKey(working.fileKey)) +
           static_cast<std::size_t>(tzo::sameKey(working.settingsKey, working.settingsKeyConfirm));

    tzo::SettingsRecord back = record;
    tzo::copyFromWorkingSettings(working, saveSettingsOnExit, back);
    check(std::memcmp(&back, &record, sizeof(record)) == 0);
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!tzo::fuzz::writeScratch(data, size)) {
        return 0;
    }
    const std::string& path = tzo::fuzz::scratchPath();

    tzo::CInitFile file(path);
    file.setDefaults();
    tzo::InitLoadResult loaded = file.loadFile();
    check(loaded.readFailures == expectedReadFailures(size));
    check(loaded.messages().size() == static_cast<std::size_t>(loaded.readFailures));
    if (loaded.outcome == tzo::InitLoadOutcome::damaged) {
        // Nothing of a damaged record is used, and the file is kept.
        tzo::SettingsRecord defaults;
        tzo::setDefaults(defaults);
        check(std::memcmp(&defaults, &file.record(), sizeof(defaults)) == 0);
        check(!file.mayOverwrite());
        check(file.saveFile().outcome == tzo::InitSaveOutcome::refused);
        return 0;
    }
    check(tzo::isIntactRecord(file.record()));
    check(file.mayOverwrite());

    volatile std::size_t sink = readEveryField(file.record(), true);
    sink = sink + readEveryField(file.record(), false);

    // Whatever the load produced must survive a save and a second load.
    check(file.saveFile().succeeded());
    tzo::CInitFile again(path);
    again.setDefaults();
    check(again.loadFile().outcome == tzo::InitLoadOutcome::loaded);
    check(std::memcmp(&again.record(), &file.record(), sizeof(tzo::SettingsRecord)) == 0);
    return 0;
}
