// A file name as Qt holds it, as the file system takes it: the platform's own encoding, so
// that names outside ASCII reach the plain C++ readers and writers whole.
#pragma once

#include <QFile>
#include <QString>

#include <filesystem>

namespace kv {

inline std::filesystem::path local_fs_path(const QString& p) {
#ifdef _WIN32
    return std::filesystem::path(p.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(p).toStdString());
#endif
}

}  // namespace kv
