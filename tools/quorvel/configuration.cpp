// ims, apn, nv, profile and data: IMS and VoLTE, the packet data contexts,
// the NV items and service domain, the carrier configuration profiles and
// the data counter.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "build.hpp"
#include "checks.hpp"
#include "commands.hpp"
#include "names.hpp"
#include "parse.hpp"
#include "passthrough.hpp"
#include "quorvel.h"

namespace quorvel::cli {
namespace {

// The JSON key (a path below the document) and the label of each value
// this family reports.
constexpr struct {
  // One object holds the fields, so a command that reads a value and one that writes it can share
  // a key and label; renaming a key here changes the JSON document of each command that reports
  // it.
  Field ims_setting{"ims_setting", "IMS setting"};
  Field ims_state{"ims_state", "IMS state"};
  Field volte_address{"volte_address", "VoLTE address"};
  Field carrier{"carrier", "Carrier"};
  Field present{"present", "Profile in the list"};
  Field selected{"selected", "Profile selected"};
  Field sent_bytes{"sent_bytes", "Sent"};
  Field received_bytes{"received_bytes", "Received"};
  // Reported in two shapes: nv show gives an object with code and name, while nv ue-usage gives
  // the plain number it wrote.
  Field ue_usage{"ue_usage", "UE usage"};
  Field ims_enable{"ims_enable", "IMS enable"};
  Field sms_only{"sms_only", "SMS only"};
  Field service_domain{"service_domain", "Service domain"};
  Field uploaded{"uploaded", "Uploaded"};
  Field volte_apn{"volte_apn", "VoLTE APN (context 2)"};
  Field register_apn{"register_apn", "Registration APN (context 1)"};
  Field cleared{"cleared", "Cleared context"};
  Field selected_for{"selected_for", "Selected for"};
  Field added{"added", "Added"};
  Field autosave_seconds{"autosave_seconds", "Autosave"};
  Field deleted{"deleted", "Deleted"};
} kFields;

// ------------------------------------------------------------------- IMS --

const char *ims_setting_name(int value) {
  switch (value) {
    case 0:
      return "automatic";
    case 1:
      return "on";
    case 2:
      return "off";
  }
  // Any other value has no name. The caller must test for the null pointer before it builds text
  // from it.
  return nullptr;
}

// Only the first query is required. The address query after it may fail without ending the
// command, since its result is tested with ok() and a null is reported in its place.
void ims_status(Tool &tool) {
  Report &report = tool.report();
  // The -1 in state is also the mark tested below for a state that was not reported, so it must
  // not be changed to a number that can be a state.
  int setting = -1, state = -1;
  tool.require(QUORVEL_CALL(tool, quorvel_getIms_wRetry, &setting, &state, tool.count()),
               "no IMS setting in the module's answer");
  const char *name = ims_setting_name(setting);
  // Setting 1 gives code 1, name "on" and the text "1 (on)". An unnamed setting such as 7 gives a
  // null name and the bare text "7". Both branches are wrapped in Json so that a null pointer is
  // never taken for a string.
  report.add(kFields.ims_setting, {{"code", setting}, {"name", name ? Json(name) : Json(nullptr)}},
             std::to_string(setting) + (name ? std::string(" (") + name + ")" : ""));
  if (state == -1) {
    report.add(kFields.ims_state, nullptr, "not reported");
  } else {
    // Only 1 reads as registered; any other reported number, 0 for instance, is shown with "(not
    // registered)" and keeps its value in the JSON document.
    report.add(kFields.ims_state, state,
               std::to_string(state) + (state == 1 ? " (registered)" : " (not registered)"));
  }
  char address[QUORVEL_IMS_ADDRESS_SIZE] = "";
  const Result volte = QUORVEL_CALL(tool, quorvel_getIPIms_wRetry, address, tool.count());
  // The module has just answered: no address means context 2 is not active.
  if (volte.ok()) {
    report.add(kFields.volte_address, address, address);
  } else {
    report.add(kFields.volte_address, nullptr, "none (context 2 not active)");
  }
}

// ------------------------------------------------------------------- NV --

void nv_value(Tool &tool, const Result &result, int value, const Field &field,
              const std::string &meaning) {
  // Uses expect where the other queries here use require: when it returns false the field is
  // reported as null and control returns to nv_show, which goes on with the next item. The field's
  // label completes the message, as in "no value of UE usage in the module's answer".
  if (tool.expect(result, std::string("no value of ") + field.label + " in the module's answer")) {
    // An empty meaning stands for a number without a name. UE usage 1 comes out as "1 (data
    // centric)", while 2 arrives with an empty meaning and comes out as "2" with a null name.
    tool.report().add(field,
                      {{"code", value}, {"name", meaning.empty() ? Json(nullptr) : Json(meaning)}},
                      std::to_string(value) + (meaning.empty() ? "" : " (" + meaning + ")"));
  } else {
    tool.report().add(field, nullptr, "not available");
  }
}

// Runs four independent queries, each handed to nv_value with its own result. The value goes back
// to -1 before each query, so that a number read for one item cannot be taken for the next one's.
void nv_show(Tool &tool) {
  int value = -1;
  Result result = QUORVEL_CALL(tool, quorvel_getUeUsage_wRetry, &value, tool.count());
  nv_value(tool, result, value, kFields.ue_usage, value == 1 ? "data centric" : "");
  value = -1;
  result = QUORVEL_CALL(tool, quorvel_getQNVFRIMS_wRetry, &value, tool.count());
  // The meaning is chosen before the result is looked at, so a value still at -1 would read "on"
  // here. That does no harm because nv_value uses the meaning only after expect has returned true.
  nv_value(tool, result, value, kFields.ims_enable, value == 0 ? "off" : "on");
  value = -1;
  result = QUORVEL_CALL(tool, quorvel_getQNVFRSMS_wRetry, &value, tool.count());
  nv_value(tool, result, value, kFields.sms_only, value == 0 ? "off" : "on");
  value = -1;
  result = QUORVEL_CALL(tool, quorvel_getservicedomain_wRetry, &value, tool.count());
  const char *domains[] = {"CS only", "PS only", "CS and PS"};
  // The range test guards the array index: a value still at -1, or a number above 2, gets an empty
  // meaning instead of reading outside the three names. A value of 2 gives "2 (CS and PS)".
  nv_value(tool, result, value, kFields.service_domain,
           value >= 0 && value <= 2 ? domains[value] : "");
}

// -------------------------------------------------------------- profiles --

struct Profile {
  // The arguments of all the profile subcommands: list and select use the carrier, while add,
  // upload and delete use the name.
  std::string carrier;
  std::string name;
  // Used by upload alone. -1 means that --size was not given; check_profile_upload replaces it
  // with the file's length before the upload runs.
  long long size = -1;
};

// Both flags start at 0 and only a 1 counts as yes. A carrier that is not in the list is therefore
// a normal answer, "no", and not a failure of the command.
void profile_list(Tool &tool, const std::string &carrier) {
  int selected = 0, present = 0;
  tool.require(QUORVEL_CALL(tool, quorvel_listMbn_wRetry, carrier.c_str(), &selected, &present,
                            tool.count()),
               "the module did not list its profiles");
  Report &report = tool.report();
  report.add(kFields.carrier, carrier, carrier);
  report.add(kFields.present, present == 1, present == 1 ? "yes" : "no");
  report.add(kFields.selected, selected == 1, selected == 1 ? "yes" : "no");
}

// The host file as the library will read it (not through a symlink, a
// regular file, at most QUORVEL_MBN_FILE_MAX bytes), and its size unless
// --size gives it, which must then be the file's: otherwise nothing would
// be sent but the module told of a file that is not there.
void check_profile_upload(Profile &profile) {
  // The name is checked before a path is built from it. The size may still be unknown at this
  // point, so -1 is passed as 0, and the check is repeated at the end with the real length.
  check_upload("name", profile.name, std::to_string(std::max<long long>(profile.size, 0)));
  const std::string path = built_upload_directory() + profile.name;
  struct stat file;
  // lstat describes a link itself and not its target, so a symlink to a regular file is refused by
  // the S_ISREG test that follows.
  if (::lstat(path.c_str(), &file) != 0) {
    throw UsageError("no file " + path + ": " + std::strerror(errno), "name");
  }
  if (!S_ISREG(file.st_mode)) throw UsageError(path + " is not a regular file", "name");
  // A file of exactly the maximum length is accepted.
  if (file.st_size > QUORVEL_MBN_FILE_MAX) {
    throw UsageError(path + " is larger than " + std::to_string(QUORVEL_MBN_FILE_MAX) + " bytes",
                     "name");
  }
  // A --size of 0 counts as given, and so must match too. With a file of 1000 bytes and --size 900
  // the message says that it has 1000 bytes, not 900, and names --size as the argument at fault.
  if (profile.size >= 0 && profile.size != file.st_size) {
    throw UsageError(path + " has " + std::to_string(file.st_size) + " bytes, not " +
                         std::to_string(profile.size),
                     "--size");
  }
  // The action reads this same Profile after the check, so storing the length here is what gives
  // profile_upload its size when --size was left out.
  profile.size = file.st_size;
  check_upload("name", profile.name, std::to_string(profile.size));
}

// Relies on check_profile_upload having run: the size is sent as it stands, and without the check
// it could still be -1.
void profile_upload(Tool &tool, const Profile &profile) {
  // Must come before the call, so that a signal during the transfer waits for it. The text tells
  // the user what may be left in the module if a second Ctrl-C stops the tool anyway.
  tool.defer_signals("the module may hold part of the file in RAM:" + profile.name);
  const std::string text = std::to_string(profile.size);
  // A refusal shows the module's code (the library prints its answer:
  // +CME ERROR: 407 for a file that is there already).
  done(tool,
       QUORVEL_CALL(tool, quorvel_uploadMbn_wRetry, profile.name.c_str(), text.c_str(),
                    tool.count()),
       "the module did not confirm the file", kFields.uploaded,
       "RAM:" + profile.name + " (" + text + " bytes)");
}

// A file of the module's RAM area deleted (AT+QFDEL), through the
// passthrough.
void profile_delete(Tool &tool, const Profile &profile) {
  // The name goes between double quotes unescaped. This depends on the subcommand's
  // check_command_text, which refuses a double quote; otherwise a name could end the string early
  // and change the command. The name "a.mbn" gives AT+QFDEL="RAM:a.mbn".
  const std::string command = "AT+QFDEL=\"RAM:" + profile.name + "\"";
  const Passed passed = pass_through(tool, command, tool.count());
  if (!passed.ok()) {
    tool.stop(passed.result,
              "the module did not delete RAM:" + profile.name + " (no such file, or no answer)");
  }
  tool.report().add(kFields.deleted, "RAM:" + profile.name, "RAM:" + profile.name);
}

// ------------------------------------------------------------ data usage --

std::string bytes_text(std::uint64_t bytes) {
  static const char *const units[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  // -1 means plain bytes; each division by 1024 moves one unit up. 1023 stays at -1 and is shown
  // as "1023 bytes", 1536 becomes 1.5 in KiB, and 5242880 becomes 5 in MiB after two divisions.
  int unit = -1;
  // The limit on unit keeps the index inside the four names: from 1024 TiB on, the figure simply
  // grows in TiB.
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  // Built from the integer and not from the double, so the exact count is shown even where the
  // scaled figure is rounded.
  const std::string whole = std::to_string(bytes) + " bytes";
  if (unit < 0) return whole;
  return fixed(value, 2) + " " + units[unit] + " (" + whole + ")";
}

void usage(Tool &tool) {
  // The names follow the order of the module's counter, but the export is given them the other way
  // round: its first output is reported as received and its second as sent. Exchanging the two
  // arguments would silently swap the figures.
  std::uint64_t second = 0, first = 0;
  tool.require(QUORVEL_CALL(tool, quorvel_getDataConsumption_wRetry, &second, &first, tool.count()),
               "no data counter in the module's answer");
  // The module's counter gives the bytes sent first, then the bytes
  // received.
  tool.report().add(kFields.sent_bytes, first, bytes_text(first));
  tool.report().add(kFields.received_bytes, second, bytes_text(second));
}

// clang-format off
constexpr Act kIms[] = {
    {"on", "IMS on",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_setImsConfig_wRetry, t.count()); },
     "the module did not take the setting", "ims_on", "IMS", "on"},
    {"off", "IMS off (the ims setting)",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_setQCFGIMSoff_wRetry, t.count()); },
     "the module did not take the setting", "ims_off", "IMS", "off"},
};

// The table must keep static storage, because add_acts captures a reference to each row and uses
// it after parsing. The lambdas capture nothing, which lets them convert to the plain function
// pointer in Act. No row sets left, so add_acts supplies its general text for an interrupted call.
constexpr Act kNv[] = {
    {"ims-off", "Write 00 into the IMS enable item",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_setQNVFWIMSoff_wRetry, t.count()); },
     "the module did not take the item", "ims_enable_off", "IMS enable", "off"},
    {"sms-only-off", "Write 00 into the SMS only item",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_setSMSDisable_wRetry, t.count()); },
     "the module did not take the item", "sms_only_off", "SMS only", "off"},
    {"data-only", "Service domain 2 (packet data and circuit switched)",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_setDATA_ONLY_wRetry, t.count()); },
     "the module did not answer", "service_domain_set", "Service domain", "2"},
};

// Even this single row goes through add_acts, which defers signals during the reset and reports
// true under /counter_reset.
constexpr Act kData[] = {
    {"reset", "Reset the counter",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_resetDataCount_wRetry, t.count()); },
     "the module did not reset the counter", "counter_reset", "Counter", "reset"},
};
// clang-format on

}  // namespace

// Gives other files a way to the local usage function, so that a round of queries reports the same
// keys and texts as the data usage command.
void query_data_usage(Tool &tool) {
  usage(tool);
}

// Only registers: nothing is sent to the module here. Parsing later stores the arguments in the
// shared values, then the chosen command's check and action read them. The lambdas hold shared
// pointers by value, since the options write through references to storage that must outlive this
// function.
void add_configuration(Commands &commands, CLI::App &app) {
  CLI::App *ims = commands.group(app, "ims", "IMS for VoLTE");
  add_acts(commands, *ims, kIms);
  commands.command(*ims, "status", "IMS setting and state, and the VoLTE address", ims_status);

  CLI::App *apn = commands.group(app, "apn", "The packet data contexts");
  // One string serves both APN commands, as Commands keeps a single chosen action.
  auto name = std::make_shared<std::string>();
  // The last argument of the check lets an empty APN through, although the argument itself is
  // required. The 33 in the help is written out by hand and must be kept in step with
  // QUORVEL_VOLTE_APN_MAX.
  commands
      .command(
          *apn, "volte", "Define context 2 (VoLTE) with this APN",
          [name](Tool &tool) {
            done(tool,
                 QUORVEL_CALL(tool, quorvel_setAPNtoVolte_wRetry, name->c_str(), tool.count()),
                 "the module did not answer", kFields.volte_apn, *name);
          },
          [name] { check_command_text("apn", *name, QUORVEL_VOLTE_APN_MAX, "\"", true); })
      ->add_option("apn", *name, "The APN (at most 33 characters)")
      ->required();
  // Differs from volte in the export, the field and the length limit; here too the 57 in the help
  // does not follow the constant.
  commands
      .command(
          *apn, "register", "Define context 1 (registration) with this APN",
          [name](Tool &tool) {
            done(tool,
                 QUORVEL_CALL(tool, quorvel_setAPNtoRegister_wRetry, name->c_str(), tool.count()),
                 "the module did not answer", kFields.register_apn, *name);
          },
          [name] { check_command_text("apn", *name, QUORVEL_REGISTER_APN_MAX, "\"", true); })
      ->add_option("apn", *name, "The APN (at most 57 characters)")
      ->required();
  // The initial 0 is outside the permitted range and never reaches the action: the argument is
  // required, and Range refuses anything but 1 to 16 during parsing.
  auto cid = std::make_shared<int>(0);
  commands
      .command(*apn, "clear", "Clear a PDP context",
               [cid](Tool &tool) {
                 done(tool, QUORVEL_CALL(tool, quorvel_clearPdpContent_wRetry, *cid, tool.count()),
                      "the module did not clear the context", kFields.cleared, *cid,
                      std::to_string(*cid));
               })
      ->add_option("cid", *cid, "The context, 1 to 16")
      ->required()
      ->check(CLI::Range(1, 16));

  CLI::App *nv = commands.group(app, "nv", "NV items and the service domain");
  commands.command(*nv, "show", "UE usage, IMS enable and SMS only items, and the service domain",
                   nv_show);
  auto usage_mode = std::make_shared<std::string>();
  commands
      .command(*nv, "ue-usage", "Write the UE usage item: 1, 2, or data-centric (01)",
               [usage_mode](Tool &tool) {
                 // IsMember has already limited the word to three, so whatever is neither
                 // "data-centric" nor "1" can only be "2". Typing data-centric calls its own
                 // export and reports the number 1 with the typed word as text; a word added to
                 // the list would need its own branch here.
                 const Result result =
                     *usage_mode == "data-centric"
                         ? QUORVEL_CALL(tool, quorvel_setUeDataCentric_wRetry, tool.count())
                         : QUORVEL_CALL(tool, quorvel_setUeUsage_wRetry,
                                        *usage_mode == "1" ? 1u : 2u, tool.count());
                 // Data centric is the value 1, written as 01.
                 done(tool, result, "the module did not take the item", kFields.ue_usage,
                      *usage_mode == "2" ? 2 : 1, *usage_mode);
               })
      ->add_option("mode", *usage_mode, "1, 2 or data-centric")
      ->required()
      ->check(CLI::IsMember({"1", "2", "data-centric"}));
  add_acts(commands, *nv, kNv);

  CLI::App *profiles =
      commands.group(app, "profile", "The module's carrier configuration profiles");
  // Shared by all five profile commands, and by the check and the action of upload, which passes
  // the size from one to the other.
  auto profile = std::make_shared<Profile>();
  commands
      .command(*profiles, "list", "Whether the carrier's profile is in the list and selected",
               [profile](Tool &tool) { profile_list(tool, profile->carrier); })
      ->add_option("carrier", profile->carrier, "The carrier (operator) name")
      ->required();
  commands
      .command(*profiles, "select", "Select the carrier's profile",
               [profile](Tool &tool) {
                 // Reports the carrier's name under selected_for; the key selected belongs to the
                 // yes or no of profile list.
                 done(tool,
                      QUORVEL_CALL(tool, quorvel_selectMbn_wRetry, profile->carrier.c_str(),
                                   tool.count()),
                      "the module did not select the profile", kFields.selected_for,
                      profile->carrier);
               })
      ->add_option("carrier", profile->carrier, "The carrier (operator) name")
      ->required();
  commands
      .command(
          *profiles, "add", "Add the profile in the module's file RAM:NAME",
          [profile](Tool &tool) {
            // The library gets the bare name, and the RAM: prefix is added only for the report.
            done(tool,
                 QUORVEL_CALL(tool, quorvel_addMbn_wRetry, profile->name.c_str(), tool.count()),
                 "the module did not add the profile", kFields.added, "RAM:" + profile->name);
          },
          [profile] { check_command_text("name", profile->name, QUORVEL_MBN_NAME_MAX); })
      ->add_option("name", profile->name, "The file's name in the module's RAM area")
      ->required();
  // The pointer is kept because this command takes two options, and add_option returns the option
  // and not the command.
  CLI::App *upload = commands.command(
      *profiles, "upload", "Upload the host file /etc/NAME into the module as RAM:NAME",
      [profile](Tool &tool) { profile_upload(tool, *profile); },
      [profile] { check_profile_upload(*profile); });
  upload->add_option("name", profile->name, "A file of /etc")->required();
  // Refusing negative numbers keeps -1 free to mean that the option was not given.
  upload->add_option("--size", profile->size, "The file's length (default: as /etc/NAME has it)")
      ->check(CLI::NonNegativeNumber);
  commands
      .command(
          *profiles, "delete", "Delete the module's file RAM:NAME",
          [profile](Tool &tool) { profile_delete(tool, *profile); },
          [profile] { check_command_text("name", profile->name, QUORVEL_MBN_NAME_MAX); })
      ->add_option("name", profile->name, "The file's name in the module's RAM area")
      ->required();

  CLI::App *data = commands.group(app, "data", "The module's packet data counter");
  commands.command(*data, "usage", "Bytes sent and received", usage);
  add_acts(commands, *data, kData);
  auto seconds = std::make_shared<int>(0);
  commands
      .command(
          *data, "autosave", "Save the counter every SECONDS (0: never)",
          [seconds](Tool &tool) {
            // The JSON value stays a number in both cases, 0 or 60 for example, while the text
            // says "never" or "60 s".
            done(tool,
                 QUORVEL_CALL(tool, quorvel_setAutoSaveDataCount_wRetry, *seconds, tool.count()),
                 "the module did not take the setting", kFields.autosave_seconds, *seconds,
                 *seconds == 0 ? std::string("never") : std::to_string(*seconds) + " s");
          })
      ->add_option("seconds", *seconds, "0 (never), or 30 to 65535")
      ->required()
      ->check(CLI::Validator(
          [](const std::string &text) {
            // An empty string tells CLI11 that the argument is accepted; any other string is the
            // error. 0, 30 and 65535 pass, while 29 and 65536 are refused.
            int value = -1;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), value);
            // The whole argument must be used up: "60s" parses as 60 but stops before the "s" and
            // is refused. An empty text or a number too large for an int sets error, and is
            // refused as well.
            const bool whole = error == std::errc() && end == text.data() + text.size();
            return whole && (value == 0 || (value >= 30 && value <= 65535))
                       ? std::string()
                       : "the module takes 0 (never) or 30 to 65535 seconds, not " + text;
          },
          "0 or 30..65535"));
}

}  // namespace quorvel::cli
