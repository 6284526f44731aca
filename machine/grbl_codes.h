// GRBL 1.1's states, error and alarm numbers in words: the name the program shows for a state
// word, what "error:20" or "ALARM:3" means and what to do about it, in the program's language.
#pragma once

#include <QString>

namespace kv {

inline constexpr int GRBL_ERROR_MAX = 38;  // error codes run 1..38 (18 and 19 are unused in 1.1)
inline constexpr int GRBL_ALARM_MAX = 10;  // alarm codes run 1..10

// The program's name for a GRBL state word ("Idle" -> "Podgotvena"); nullptr for a word it
// does not know. The window and kolvena-cli show the same names.
const char* grbl_state_name(const QString& word);

// The explanation of error code n (1..GRBL_ERROR_MAX); empty for any other number.
QString grbl_error_text(int n);
// The explanation of alarm code n (1..GRBL_ALARM_MAX); empty for any other number.
QString grbl_alarm_text(int n);

// The explanation for a received line "error:N" or "ALARM:N" (N a known code, nothing after
// it); empty for every other line, such as GRBL 0.9's worded "error: Bad number format".
QString grbl_code_text(const QString& line);

}  // namespace kv
