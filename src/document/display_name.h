#pragma once

#include <string>
#include <system_error>

namespace tzo {

// A path as messages show it. A name may hold any byte but '/' and NUL:
// a line break or an escape sequence in it would break a message up or
// change a terminal. Such a path is shown in single quotes, with control
// characters, bytes that are not UTF-8, backslashes and quotes written as
// escapes (\n, \t, \x1b, \\, \'). Any other path is shown as it is.
std::string displayName(const std::string& path);

// The line a message gives to the file it concerns: the file's name as
// displayName() shows it and, when there is one, the system's reason
// ("/home/me/a.txt: Is a directory").
std::string fileLine(const std::string& path, const std::error_code& reason = {});

}  // namespace tzo
