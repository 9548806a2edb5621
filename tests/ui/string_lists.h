#pragma once

#include <QStringList>

#include <string>
#include <vector>

namespace tzo::ui::test {

// Arguments and names as the program receives them: UTF-8 strings.
inline std::vector<std::string> toStd(const QStringList& list) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& s : list) {
        out.push_back(s.toStdString());
    }
    return out;
}

}  // namespace tzo::ui::test
