// Sleeping for a while: the pauses between the steps of an operation.
#pragma once

namespace quorvel {

// Sleeps `milliseconds` in all, also when a signal interrupts the sleep.
void sleep_ms(int milliseconds);

}  // namespace quorvel
