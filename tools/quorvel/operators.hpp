// Operator names for network codes, from the mobile broadband provider
// database that Debian ships (mobile-broadband-provider-info) when it is
// installed; QUORVEL_PROVIDER_DATABASE names another copy of its
// serviceproviders.xml.
#pragma once

#include <string>
#include <string_view>

namespace quorvel::cli {

// The provider's name for MCC/MNC (the MNC compared as a number: 5 is
// "05"), or "" when the database is not installed or does not list it.
std::string operator_name(int mcc, int mnc);

// The same, over the text of a database (for tests and for the above).
std::string operator_name_in(std::string_view database, int mcc, int mnc);

}  // namespace quorvel::cli
