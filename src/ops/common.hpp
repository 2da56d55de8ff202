// Small helpers that the operations share.
#pragma once

#include <cstdio>
#include <cstring>

namespace quorvel::ops {

// Reports a null argument and refuses the call before the lock is taken.
inline int refuse(const char *message) {
  std::puts(message);
  return -1;
}

// Copies one of the library's fixed texts (a default such as "----") into a
// caller's buffer; every such text is shorter than the smallest buffer size
// the header asks for.
inline void put_text(char *out, const char *text) {
  std::strcpy(out, text);
}

}  // namespace quorvel::ops
