// The self-test: checks the installed program end to end without a window and writes a
// UTF-8 report to the given path.
#pragma once

#include "geometry.h"

#include <QString>

#include <functional>

namespace kv {

// Seams for the self-test's own tests: each, when set, sees a step's result before its check.
struct SelftestHooks {
    std::function<void(Polylines&)> traced;  // the contours traced from an image (step 7)
};

// Returns the process exit code: 0 when every check passed, 1 otherwise. The report is written
// in both cases; the temporary folder with the test files is left in place.
int selftest(const QString& report_path, const SelftestHooks& hooks = {});

}  // namespace kv
