// The production library reads the port and the lock once per process: the
// built-in values, then the settings file, then the environment, each well-
// formed value replacing the one before. The file is a few lines
//
//   # the module's AT port and the host's modem lock
//   port = /dev/ttyUSB3
//   lock_path = /var
//   lock_project = 213
//
// Everything here runs on the C runtime alone: the values live in static
// buffers, the file is read into one on the stack, and the once-only read is
// pthread_once (part of the C library itself).
//
// The test library (QUORVEL_TEST_SEAM) reads neither file nor environment:
// each test process chooses its own port, lock and upload directory through
// the seam, so that tests can run side by side.
#include "base/settings.hpp"

#ifdef QUORVEL_TEST_SEAM
#include "base/lock.hpp"
#include "base/test_seam.h"
#else
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#endif

namespace quorvel::settings {
namespace {

const char *g_upload_directory = QUORVEL_UPLOAD_DIRECTORY;

#ifdef QUORVEL_TEST_SEAM
const char *g_port_path = QUORVEL_PORT_PATH;
const char *g_lock_path = QUORVEL_LOCK_PATH;
int g_lock_project = QUORVEL_LOCK_PROJECT;
#else
#define QUORVEL_TEXT_(value) #value
#define QUORVEL_TEXT(value) QUORVEL_TEXT_(value)

// The largest settings file read, in bytes.
constexpr int kFileMax = 4096;

// A path: absolute, without control characters. A project id for ftok(): 1
// to 255 in decimal digits (ftok uses the low eight bits, and leaves an id of
// 0 unspecified).
bool valid(bool path, const char *text, size_t length) {
  if (length == 0) return false;
  if (path) {
    if (length > kPathMax || text[0] != '/') return false;
    for (size_t i = 0; i < length; ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
  }
  if (length > 3) return false;
  int number = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    number = number * 10 + (text[i] - '0');
  }
  return number >= 1 && number <= 255;
}

// The settings' names, held in the table itself (no pointers to relocate).
struct Name {
  char key[13];       // in the file
  char variable[21];  // in the environment
  bool path;
};
constexpr Name kNames[] = {
    {"port", "QUORVEL_PORT", true},
    {"lock_path", "QUORVEL_LOCK_PATH", true},
    {"lock_project", "QUORVEL_LOCK_PROJECT", false},
};
enum { kPort, kLockPath, kLockProject, kSettings };
static_assert(sizeof kNames / sizeof kNames[0] == kSettings);

const char *built_in(int which) {
  switch (which) {
    case kPort:
      return QUORVEL_PORT_PATH;
    case kLockPath:
      return QUORVEL_LOCK_PATH;
    default:
      return QUORVEL_TEXT(QUORVEL_LOCK_PROJECT);
  }
}

char g_values[kSettings][kPathMax + 1];
int g_lock_project = 0;
pthread_once_t g_once = PTHREAD_ONCE_INIT;

void set(int which, const char *text, size_t length) {
  std::memcpy(g_values[which], text, length);
  g_values[which][length] = '\0';
}

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Text from `begin` to `end` without the blanks around it.
void trim(const char *&begin, const char *&end) {
  while (begin < end && blank(*begin))
    ++begin;
  while (end > begin && blank(end[-1]))
    --end;
}

// The setting that `key` names, or -1.
int setting_named(const char *key, size_t length) {
  for (int which = 0; which < kSettings; ++which) {
    if (std::strlen(kNames[which].key) == length &&
        std::memcmp(kNames[which].key, key, length) == 0) {
      return which;
    }
  }
  return -1;
}

// One pass over the file's text: takes its well-formed values, or, once every
// source has been read, reports each line it could not use.
void read_lines(const char *text, bool report) {
  int number = 0;
  for (const char *line = text; *line != '\0';) {
    const char *line_end = std::strchr(line, '\n');
    if (line_end == nullptr) line_end = line + std::strlen(line);
    const char *next = *line_end == '\n' ? line_end + 1 : line_end;
    ++number;

    const char *begin = line;
    const char *end = line_end;
    trim(begin, end);
    if (begin == end || *begin == '#') {
      line = next;
      continue;
    }
    const char *equals = static_cast<const char *>(std::memchr(begin, '=', end - begin));
    const char *key_end = equals != nullptr ? equals : begin;
    const char *key = begin;
    trim(key, key_end);
    const int which = equals != nullptr ? setting_named(key, key_end - key) : -1;
    if (which == -1) {
      if (report) {
        std::printf("quorvel: %s:%d: linha inválida, ignorada\n", QUORVEL_CONFIG_FILE, number);
      }
    } else {
      const char *value = equals + 1;
      trim(value, end);
      const size_t length = end - value;
      if (valid(kNames[which].path, value, length)) {
        if (!report) set(which, value, length);
      } else if (report) {
        std::printf("quorvel: %s:%d: %s inválido, usando %s\n", QUORVEL_CONFIG_FILE, number,
                    kNames[which].key, g_values[which]);
      }
    }
    line = next;
  }
}

// The settings file into `text` (kFileMax + 1 bytes); false when there is
// none to read. A missing file is no error; any other failure is reported.
bool read_file(char *text) {
  const int fd = open(QUORVEL_CONFIG_FILE, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT) {
      std::printf("quorvel: não é possível ler %s: %s\n", QUORVEL_CONFIG_FILE,
                  std::strerror(errno));
    }
    return false;
  }
  int length = 0;
  ssize_t got = 0;
  // One byte more than the limit, to tell a file that is too long.
  while (length <= kFileMax && (got = read(fd, text + length, kFileMax + 1 - length)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    length += static_cast<int>(got);
  }
  const int error = errno;
  close(fd);
  if (got < 0) {
    std::printf("quorvel: não é possível ler %s: %s\n", QUORVEL_CONFIG_FILE, std::strerror(error));
    return false;
  }
  if (length > kFileMax) {
    std::printf("quorvel: %s passa de %d bytes, ignorado\n", QUORVEL_CONFIG_FILE, kFileMax);
    return false;
  }
  text[length] = '\0';
  if (std::memchr(text, '\0', length) != nullptr) {
    std::printf("quorvel: %s não é texto, ignorado\n", QUORVEL_CONFIG_FILE);
    return false;
  }
  return true;
}

void load() {
  for (int which = 0; which < kSettings; ++which)
    set(which, built_in(which), std::strlen(built_in(which)));

  char text[kFileMax + 1];
  const bool have_file = read_file(text);
  if (have_file) read_lines(text, false);

  bool malformed[kSettings] = {};
  for (int which = 0; which < kSettings; ++which) {
    const char *value = secure_getenv(kNames[which].variable);
    if (value == nullptr) continue;
    const size_t length = std::strlen(value);
    if (valid(kNames[which].path, value, length)) {
      set(which, value, length);
    } else {
      malformed[which] = true;
    }
  }

  // Each malformed value once, with the value used in its place.
  if (have_file) read_lines(text, true);
  for (int which = 0; which < kSettings; ++which) {
    if (malformed[which]) {
      std::printf("quorvel: %s inválido, usando %s\n", kNames[which].variable, g_values[which]);
    }
  }
  g_lock_project = std::atoi(g_values[kLockProject]);
}

const char *loaded(int which) {
  pthread_once(&g_once, load);
  return g_values[which];
}
#endif

}  // namespace

#ifdef QUORVEL_TEST_SEAM
const char *port_path() {
  return g_port_path;
}
const char *lock_path() {
  return g_lock_path;
}
int lock_project() {
  return g_lock_project;
}
#else
const char *port_path() {
  return loaded(kPort);
}
const char *lock_path() {
  return loaded(kLockPath);
}
int lock_project() {
  loaded(kLockProject);
  return g_lock_project;
}
#endif

const char *upload_directory() {
  return g_upload_directory;
}

}  // namespace quorvel::settings

#ifdef QUORVEL_TEST_SEAM
extern "C" void quorvel_test_configure(const char *port_path, const char *lock_path,
                                       int lock_project) {
  quorvel::settings::g_port_path = port_path;
  quorvel::settings::g_lock_path = lock_path;
  quorvel::settings::g_lock_project = lock_project;
  quorvel::lock::forget_semaphore();
}

extern "C" void quorvel_test_set_upload_directory(const char *directory) {
  quorvel::settings::g_upload_directory = directory;
}
#endif
