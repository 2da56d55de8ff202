// Caller input that an operation refused before it took the modem lock.
//
// Such an input would be refused again by every retry, so the exported
// wrapper stops at once. The operation notes the refusal on its own thread
// and returns its usual result; the wrapper takes the note after each
// attempt.
#pragma once

namespace quorvel::refusal {

// Notes that the current attempt refused its input.
void note();

// Whether the attempt that just ended refused its input; clears the note.
bool take();

}  // namespace quorvel::refusal
