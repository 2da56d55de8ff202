// The library against the module simulator: every test gets a pseudo-
// terminal, a port path and a modem lock of its own, so tests run side by
// side. The semaphore set that a test's lock created is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

#include "base/test_seam.h"
#include "modemsim/modemsim.hpp"

namespace quorvel::testing {

using modemsim::Reply;
using namespace std::chrono_literals;

// A fresh directory under /tmp, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The whole of a file ("" when it cannot be read).
std::string file_text(const std::string &path);

// Points the library at a port path and lock of the test's own, without a
// simulator and without installing the table.
class IsolatedTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TempDir dir_;
  std::string port_path_;
  std::string lock_path_;
  key_t lock_key_ = -1;
  int lock_project_ = 0;  // the key's project id (the set is the test's own)
};

// The module as the library's tests meet it: a store whose unread message
// reads "OK" (a text a reader could take for the final result code), the
// unsolicited results routed to the UART (where the library leaves them
// outside a USSD session) and ATH with no call refused with ERROR.
void library_defaults(modemsim::Model &model);

// The simulator at the test's port path, set up by library_defaults, and
// the table installed.
class ModemTest : public IsolatedTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  modemsim::Simulator &sim() { return *sim_; }

  std::unique_ptr<modemsim::Simulator> sim_;
};

// The library's reply file for the passthrough, in the test's directory.
class PassthroughTest : public ModemTest {
 protected:
  std::string reply_file() const { return dir_.file("reply.txt"); }
  bool reply_exists() const;
  std::string reply_text() const { return file_text(reply_file()); }
};

// Everything written to standard output (or error) while it lives.
class Captured {
 public:
  explicit Captured(int fd = 1);
  ~Captured();
  Captured(const Captured &) = delete;
  Captured &operator=(const Captured &) = delete;
  // Stops capturing (once) and returns what was written.
  std::string text();

 private:
  int fd_;
  int saved_ = -1;
  std::string file_;
  std::string text_;
};

// A caller killed while the module answers: `call` runs in a child process,
// which is killed (SIGKILL) once the module has received its first command
// and `after` has passed. True when it was killed so.
bool killed_while_answered(modemsim::Simulator &sim, void (*call)(),
                           std::chrono::milliseconds after = {});

// The value of the semaphore with this key, or -1 when there is no such set.
int semaphore_value(key_t key);

// The time between two points, in milliseconds.
double ms_between(modemsim::Clock::time_point from, modemsim::Clock::time_point to);

}  // namespace quorvel::testing
