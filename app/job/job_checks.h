// What the window checks around a job besides the controller's refusals: why Start, the
// export and continuing a cut are closed now (their tool tips), start or end code that would
// change the machine instead of running a job, and an opened project's codes that differ
// from the user's own, for the confirmation. Texts only; nothing here sends or asks.
#pragma once

#include "project_file.h"

#include <QString>

#include <vector>

namespace kv {

class JobController;

// The Start button's tool tip: why it would not start a job now (a job runs, no machine, the
// path is out of date or empty, the machine not Idle), or empty, its normal tip, when it would.
QString start_tip(const JobController& jobs, bool stale, bool empty_path);
// "Prodolzi od tuka": the offer while it is open; when closed, why (no machine, a job runs, no
// stopped job, the wire too far or not yet reported) followed by what the command does.
QString resume_tip(const JobController& jobs);
// "Izvezi G-kod...": why nothing would be written now, or empty (its normal tip) when it would.
QString export_tip(bool stale, bool empty_path);

// The start or end code's first line that changes the machine (a GRBL settings write, reset,
// sleep or check mode), as the refusal names it; empty when both codes may go with a job.
QString machine_changing_code(const QString& start_code, const QString& end_code);

// The lines put before the start confirmation's question when the codes a job would send
// come from an opened project and differ from the user's own; empty when none differs.
QString code_differences_text(const std::vector<CodeDifference>& differences);

}  // namespace kv
