#pragma once

#include <string>
#include <system_error>

namespace tzo {

// Reads one line from the process's controlling terminal with echo turned
// off, after writing `prompt` to it; the terminal's settings are restored
// afterwards, also when reading fails. The line break is not part of the
// line. Fails (ENXIO) when there is no controlling terminal, and (EINTR)
// when a signal such as Ctrl-C interrupts the reading.
std::error_code readHiddenLine(const std::string& prompt, std::string& line);

}  // namespace tzo
