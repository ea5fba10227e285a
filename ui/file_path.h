#pragma once

#include <QFile>
#include <QString>
#include <filesystem>
#include <string>

#include "fileio/arguments.h"

namespace rr::ui {

/// Paths travel as QString on the window and in the system's own form below it: on Linux
/// the file system's bytes, on Windows UTF-16, never through the ANSI code page, which
/// cannot spell most names (Japanese ones on a Western system, for one).
inline std::filesystem::path fsPath(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

/// A path of the system as the window shows it.
inline QString qtPath(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

/// A path as the converter's names and tables take it: UTF-8 (on Linux, the bytes).
inline std::string utf8Path(const std::filesystem::path& path) {
    return rr::fileio::utf8_from_path(path);
}
inline std::string utf8Path(const QString& path) {
    return utf8Path(fsPath(path));
}

}  // namespace rr::ui
