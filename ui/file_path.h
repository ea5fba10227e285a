#pragma once

#include <QFile>
#include <QString>
#include <filesystem>

namespace rr::ui {

/// Paths travel as QString on the window and as the file system's bytes below it.
inline std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace rr::ui
