// A tokenizer for the module's comma- and colon-separated reports. Unlike
// strtok, a delimiter at the start of the text opens a field that runs to
// the next delimiter, so that with '"' as delimiter a quoted word comes out
// without its quotes, and two delimiters in a row after a field close an
// empty field instead of being skipped.
#include <atomic>
#include <cstring>

#include "quorvel.h"

namespace {
// Where the next call without a text goes on; null once a sequence ended.
// One per process, shared by all threads, as with strtok.
std::atomic<char *> g_saved{nullptr};
}  // namespace

extern "C" QUORVEL_API char *strtok_new(char *data, const char *delimiters) {
  if (data != nullptr) g_saved.store(data, std::memory_order_relaxed);
  char *field = g_saved.load(std::memory_order_relaxed);
  if (field == nullptr) return nullptr;

  char *end = std::strpbrk(field, delimiters);
  if (end == field) {
    // A leading delimiter opens the field; only this one is stepped over.
    *end = '\0';
    field = end + 1;
    end = std::strpbrk(field, delimiters);
  }
  if (end == nullptr) {
    g_saved.store(nullptr, std::memory_order_relaxed);
  } else {
    *end = '\0';
    g_saved.store(end + 1, std::memory_order_relaxed);
  }
  return field;
}
