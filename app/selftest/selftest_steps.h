// The self-test's steps that lean on the object record and on image tracing.
#pragma once

#include "text_tool.h"

#include <QDir>

namespace kv {

// Saves and reloads a composed, mirrored object whose one part is the text; throws with the
// step's failure message when the reloaded object differs.
void selftest_project_round_trip(const Polylines& text_polys, const TextParams& text_params);
// Paints the black ring, saves it as slika.{ext} in dir, reads and traces it at the defaults.
Polylines selftest_trace_ring(const QDir& dir, const char* ext);

}  // namespace kv
