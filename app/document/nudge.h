// Moving the selection by small steps from the keyboard: every press moves the selected objects,
// and a burst of presses (until a pause or any other undoable step) is one undo step.
#pragma once

#include <QElapsedTimer>

#include <cstdint>

namespace kv {

class Document;

class NudgeBurst {
public:
    // One press's step (mm), and with Shift.
    static constexpr double STEP = 1.0;
    static constexpr double BIG_STEP = 10.0;
    // A press later than this after the previous one (ms) starts a new undo step.
    static constexpr int PAUSE_MS = 700;

    explicit NudgeBurst(Document& doc, int pause_ms = PAUSE_MS) : _doc(doc), _pause_ms(pause_ms) {}

    // Moves the selected objects by (dx, dy) mm; the first press of a burst takes the undo step.
    // False (and no step) when nothing is selected.
    bool nudge(double dx, double dy);

private:
    Document& _doc;
    int _pause_ms;
    QElapsedTimer _last;  // since the previous press of the burst
    // The document's step count right after this burst's own step; any other step (a command,
    // an undo, a redo) changes it and so ends the burst.
    std::uint64_t _serial = 0;
};

}  // namespace kv
