// Rows of the radio information queries, against the model's LTE cell.
#include "quorvel.h"
#include "rows.hpp"

namespace quorvel::bench {
namespace {

constexpr char kServingCell[] = "AT+QENG=\"servingcell\"";

// Makes a row's check out of a query that fills one int and takes a count as its second argument.
// The count passed is 0, as in the other rows here except getFrequencyBand, which passes 1 and so
// budgets 100 ms of pause.
template <typename Query>
std::function<bool()> number_query(Query query) {
  // The query is captured by copy because the returned function outlives this call; a reference to
  // the parameter would dangle.
  return [query] {
    // A fresh local for each call. The value read is dropped: a row passes on the return code
    // alone.
    int value = 0;
    return query(&value, 0) == 0;
  };
}

// Built during static initialization, so nothing here has to call it. Queries with one int result
// go through number_query; those with several results, a text buffer or a record need their own
// lambda.
const Registrar kRows({
    {"getSignalLevel2G",
     {},
     {{"AT+CSQ"}},
     0,
     [] {
       int rssi = 0, ber = 0;
       return quorvel_getSignalLevel2G_wRetry(&rssi, &ber, 0) == 0;
     }},
    {"getSignalLevel3G", {}, {{kServingCell}}, 0, number_query(quorvel_getSignalLevel3G_wRetry)},
    {"getSignalLevel2G_3G",
     {},
     {{kServingCell}},
     0,
     number_query(quorvel_getSignalLevel2G_3G_wRetry)},
    {"getLevelQuality", {}, {{kServingCell}}, 0, number_query(quorvel_getLevelQuality_wRetry)},
    {"getCellIdAndLac",
     {},
     {{kServingCell}},
     0,
     [] {
       int cell_id = 0, lac = 0;
       return quorvel_getCellIdAndLac_wRetry(&cell_id, &lac, 0) == 0;
     }},
    {"getInfoTdd",
     {},
     {{kServingCell}},
     0,
     [] {
       ServingCellInfo info;
       return quorvel_getInfoTdd_wRetry(&info, 0) == 0;
     }},
    {"getStatusRegister", {}, {{"AT+CREG?"}}, 0, number_query(quorvel_getStatusRegister_wRetry)},
    {"getStatusDataRegister",
     {},
     {{"AT+CGREG?"}},
     0,
     number_query(quorvel_getStatusDataRegister_wRetry)},
    {"getStatusDataConnection",
     {},
     {{.write = "AT+CGACT?", .bytes = Bytes::as_they_come}},
     0,
     number_query(quorvel_getStatusDataConnection_wRetry)},
    {"getAccessTecnology",
     {},
     {{"AT+QNWINFO"}},
     0,
     [] {
       char name[QUORVEL_ACCESS_TECHNOLOGY_SIZE];
       return quorvel_getAccessTecnology_wRetry(name, 0) == 0;
     }},
    {"getTechnology",
     {},
     {{kServingCell}},
     0,
     [] {
       char rat[QUORVEL_TECHNOLOGY_SIZE];
       return quorvel_getTechnology_wRetry(rat, 0) == 0;
     }},
    // One attempt, after the pause that comes before every attempt.
    {"getFrequencyBand",
     {},
     {{.write = kServingCell, .pause_ms = 100}},
     100,
     [] {
       float frequency = 0;
       int band = 0, ul = 0, dl = 0;
       // The final 1 belongs with the 100 ms in the step and in the row's total; the three must
       // change together.
       return quorvel_getFrequencyBand_wRetry(&frequency, &band, &ul, &dl, 1) == 0;
     }},
    {"getTemperature",
     {},
     {{"AT+QTEMP"}},
     0,
     [] {
       int t1 = 0, t2 = 0, t3 = 0;
       return quorvel_getTemperature_wRetry(&t1, &t2, &t3, 0) == 0;
     }},
    {"getVoltageModule",
     {},
     {{"AT+QADC=1"}},
     0,
     [] {
       float voltage = 0;
       return quorvel_getVoltageModule_wRetry(&voltage, 0) == 0;
     }},
});

}  // namespace
}  // namespace quorvel::bench
