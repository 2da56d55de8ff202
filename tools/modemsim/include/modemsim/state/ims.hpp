// Configuration profiles, IMS, packet data contexts and NV files.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace modemsim {

struct ImsState {
  // Configuration profiles, IMS, packet data contexts and NV items
  struct Profile {
    std::string name;
    bool selected = false;
    bool activated = false;
  };
  std::vector<Profile> profiles = {{"ROW_Generic_3GPP", true, true},
                                   {"ZAV_Brasil_VoLTE", false, false},
                                   {"EU_Generic_VoLTE", false, false}};
  std::map<std::string, std::string> ram_files;  // the module's RAM file area: name, contents
  int ims_setting = 0;                           // +QCFG "ims" <value>: 0 auto, 1 on, 2 off
  int ims_state = 1;                             // reported after it: 1 IMS registered
  int service_domain = 2;                        // +QCFG "servicedomain": 0 CS, 1 PS, 2 CS and PS
  struct PdpContext {
    std::string type;  // "IP", "IPV6" or "IPV4V6"
    std::string apn;
    bool active = false;
    std::string ipv4;  // the addresses +CGPADDR reports while active
    std::string ipv6;  // dotted sixteen-number form
  };
  std::map<int, PdpContext> contexts = {
      {1, {"IPV4V6", "zav.br", true, "10.45.0.7", ""}},
      {2, {"IPV4V6", "ims", true, "10.46.0.9", "38.0.16.80.0.0.0.0.0.0.0.0.0.0.0.1"}}};
  std::map<std::string, std::string> nv_files = {  // +QNVFR/+QNVFW: path, value as written
      {"/nv/item_files/ims/IMS_enable", "01"},
      {"/nv/item_files/modem/mmode/sms_only", "00"},
      {"/nv/item_files/modem/mmode/ue_usage_setting", "00"},
      {"/nv/item_files/modem/lte/ML1/rx_tuning_chan", "01"}};
};

}  // namespace modemsim
