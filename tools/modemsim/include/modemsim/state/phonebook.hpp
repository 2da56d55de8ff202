// The phonebooks: the card's ("SM") and the module's own ("ME").
#pragma once

#include <map>
#include <string>
#include <vector>

namespace modemsim {

// One entry as +CPBR lists it.
struct PhonebookEntry {
  int index = 1;
  std::string number;
  int type = 129;  // 145 with a leading '+'
  std::string name;
};

struct PhonebookState {
  std::string phonebook = "SM";  // +CPBS: the book +CPBR, +CPBW and +CPBF use
  int phonebook_capacity = 250;  // places in each book
  std::map<std::string, std::vector<PhonebookEntry>> phonebooks = {
      {"SM", {{1, "+5511987654321", 145, "Casa"}, {2, "+5521912345678", 145, "Ana"}}},
      {"ME", {}},
  };
};

}  // namespace modemsim
