// Small helpers that the operations share.
#pragma once

#include <cstdio>
#include <cstring>

#include "transport/session.hpp"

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

// Where a text query leaves its default text when it has no value.
enum class Fallback {
  none,              // the caller's buffer stays as it was
  when_key_missing,  // only when a complete reply lacks the key
  on_any_failure,    // also when the port, the write or the reader failed
};

// Scans the field found at `key` into the caller's buffer with `pattern`,
// which holds one conversion bounded by the buffer's documented size.
// Returns 0, or -1 when the reply is incomplete or lacks the key; `fallback`
// then goes into `out` as `when` says.
template <int N>
int scan_text(const Reply<N> &reply, const char *key, const char *pattern, char *out,
              const char *fallback = nullptr, Fallback when = Fallback::none) {
  const char *field = reply.completed() ? reply.find(key) : nullptr;
  if (field != nullptr) {
    std::sscanf(field, pattern, out);
    return 0;
  }
  if (when == Fallback::on_any_failure ||
      (when == Fallback::when_key_missing && reply.completed())) {
    put_text(out, fallback);
  }
  return -1;
}

}  // namespace quorvel::ops
