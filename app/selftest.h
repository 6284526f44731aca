// The self-test: checks the installed program end to end without a window and writes a
// UTF-8 report to the given path.
#pragma once

#include <QString>

namespace kv {

// Returns the process exit code: 0 when every check passed, 1 otherwise.
int selftest(const QString& report_path);

}  // namespace kv
