// flash: a stand-in for the host's configuration tool on machines that do
// not have it.
//
//   flash get KEY
//
// prints the line of KEY from the store, the file that the environment
// variable FLASH_STORE names. The store holds lines exactly as the host's
// tool prints them; a line belongs to the key it starts with, up to an '='
// or a blank ("SYSTEM_CTRL=\"2\"", "SYSTEM_CTRL=2", "SYSTEM_CTRL 2"). A key
// the store does not hold, or no store, prints nothing and exits with 1; a
// bad command line exits with 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char **argv) {
  if (argc != 3 || std::strcmp(argv[1], "get") != 0) {
    std::fprintf(stderr, "usage: flash get KEY\n");
    return 2;
  }
  const std::string key = argv[2];
  const char *store = std::getenv("FLASH_STORE");
  if (store == nullptr) return 1;
  std::ifstream in(store);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, key.size(), key) != 0) continue;
    if (line.size() == key.size() || line[key.size()] == '=' || line[key.size()] == ' ') {
      std::printf("%s\n", line.c_str());
      return 0;
    }
  }
  return 1;
}
