/*
 * quorvel: control of an LTE module over its AT port.
 *
 * Conventions
 * -----------
 * - Call quorVel_init() once before anything else. Every quorvel_*_wRetry
 *   export returns -1 at once, without touching the module, while the
 *   operation table is not installed.
 * - Results: 0 (or a positive value where a function says so) on success, a
 *   negative value on failure, as a rule -1.
 * - Retries: the last parameter `count` (-128 to 127) of every *_wRetry
 *   export is the number of retries. While an attempt fails, the export
 *   pauses 100 ms and tries again, so a call makes at most count + 1 attempts
 *   (exceptions are noted at the function). Zero or negative: no retry.
 * - Pointers: a pointer marked "required" is checked; for a null one the
 *   function returns -1 before it takes the modem lock (some print a message
 *   naming the parameter). Unmarked pointers must be valid.
 * - Text outputs are written into caller buffers whose size the library is
 *   not told; each function names the QUORVEL_*_SIZE constant that always
 *   suffices. Text inputs placed in AT commands have a maximum length, given
 *   at the function; a longer text, or one holding characters that could end
 *   the command or start another, is refused before the lock and nothing is
 *   sent, never truncated.
 * - Refused input is refused once: when an attempt refuses its input before
 *   it takes the lock (a null pointer, a text that does not fit), the export
 *   returns -1 at once, without retries or pauses.
 * - Values: an output is reported with success only when the module's reply
 *   carried it; a reply cut short or malformed gives a failure.
 * - Messages: diagnostics are printed to standard output (a few to standard
 *   error) in Brazilian Portuguese; they are part of the interface.
 *
 * Concurrency and blocking
 * ------------------------
 * Every operation opens the port, exchanges its command(s) and closes the
 * port again while it holds one System V semaphore shared by all processes
 * of the host (the modem lock). Calls from several threads and processes are
 * therefore safe and serialised. The lock is not re-entrant: a callback that
 * the library runs while it holds the lock must not call the library.
 * A single attempt waits at most about 7 s of silence for an ordinary answer
 * (and reads a reply that keeps coming for 8 s at most); the functions that
 * wait longer say so. A reply is read for as long as the module sends it,
 * however many lines it has, up to its buffer. A module still busy with an
 * earlier command (one whose caller gave up: it timed out, was cut off or
 * was killed) answers that one first; the modem lock records that such an
 * answer may come. The next attempt then makes the module echo ("ATE1",
 * answered once the module is free, up to about 7 s), takes only what
 * follows the echo of its own command (at most three earlier answers are
 * stepped over) and sends "ATE0" at the end when the module did not echo
 * before. Such a late answer is never taken as this command's, with the
 * module's echo on or off; without an earlier failure nothing is waited
 * for or stepped over.
 *
 * The library starts no threads, allocates no memory on these paths and
 * keeps no state between calls besides the installed table, the cached
 * semaphore identifier, the position of strtok_new and the two flags below.
 *
 * The port and the lock
 * ---------------------
 * The port path and the two arguments of ftok() for the modem lock have
 * built-in values (quorvel --version names them). The file /etc/quorvel.conf
 * changes them for the whole host, with lines "port = /dev/ttyUSB3",
 * "lock_path = /var" and "lock_project = 213" ('#' starts a comment line);
 * above it, the environment variables QUORVEL_PORT, QUORVEL_LOCK_PATH and
 * QUORVEL_LOCK_PROJECT change them for one process, except in a set-user-ID
 * or set-group-ID program, which ignores them. Paths are absolute, at most
 * 255 bytes, without control characters; a project is 1 to 255. A malformed
 * value is reported once on standard output, and the next source's value
 * is used. The sources are read once, at the first use of the port or the
 * lock in the process. Every program of the host that shares the module
 * must use the same port and lock: the file is the way for a board, the
 * environment the way for tests.
 */
#ifndef QUORVEL_H
#define QUORVEL_H

#include <stdint.h>

/* The library's version: the one number that the build and the pkg-config
 * file use too. QUORVEL_VERSION is the text "MAJOR.MINOR.PATCH". */
#define QUORVEL_VERSION_MAJOR 0
#define QUORVEL_VERSION_MINOR 2
#define QUORVEL_VERSION_PATCH 0
#define QUORVEL_VERSION_TEXT_(major, minor, patch) #major "." #minor "." #patch
#define QUORVEL_VERSION_TEXT(major, minor, patch) QUORVEL_VERSION_TEXT_(major, minor, patch)
#define QUORVEL_VERSION \
  QUORVEL_VERSION_TEXT(QUORVEL_VERSION_MAJOR, QUORVEL_VERSION_MINOR, QUORVEL_VERSION_PATCH)

#if defined(__GNUC__)
#define QUORVEL_API __attribute__((visibility("default")))
#else
#define QUORVEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Buffer sizes
 * ------------------------------------------------------------------------ */

/* Text outputs: a caller buffer of this many bytes always suffices. */
#define QUORVEL_OPERATOR_SIZE 256         /* quorvel_getOperator_wRetry */
#define QUORVEL_IMEI_SIZE 256             /* quorvel_getIMEI_wRetry */
#define QUORVEL_SERIAL_NUMBER_SIZE 256    /* quorvel_getSerialNumber_wRetry */
#define QUORVEL_ICCID_SIZE 200            /* quorvel_getICCID_wRetry */
#define QUORVEL_VERSION_SIZE 200          /* quorvel_getVersionModule_wRetry */
#define QUORVEL_SIM_NUMBER_SIZE 256       /* quorvel_getSimNumber_wRetry */
#define QUORVEL_PIN_STATUS_SIZE 100       /* quorvel_getPINStatus_wRetry */
#define QUORVEL_SIM_LOCK_STATUS_SIZE 100  /* quorvel_getSIMlockstatus_wRetry */
#define QUORVEL_TECHNOLOGY_SIZE 16        /* quorvel_getTechnology_wRetry */
#define QUORVEL_ACCESS_TECHNOLOGY_SIZE 16 /* quorvel_getAccessTecnology_wRetry */
#define QUORVEL_CALL_NUMBER_SIZE 500      /* quorvel_getPhoneNumber_wRetry */
#define QUORVEL_USSD_RESULT_SIZE 500      /* quorvel_USSDHandler_wRetry */
#define QUORVEL_IMS_ADDRESS_SIZE 64       /* quorvel_getIPIms_wRetry */
#define QUORVEL_NV_VALUE_SIZE 500         /* quorvel_getvoicestatus_wRetry */
#define QUORVEL_SMS_BLOCK_SIZE 250        /* quorvel_getSMS_wRetry: bytes per block */

/* Text inputs: the longest text each command field takes. */
#define QUORVEL_AT_COMMAND_MAX 253 /* quorvel_sendCommand_wRetry */
#define QUORVEL_PIN_MIN 4          /* every access-code export: a PIN has 4 */
#define QUORVEL_PIN_MAX 8          /*   to 8 digits */
#define QUORVEL_PUK_LENGTH 8       /* quorvel_setPUK_wRetry: a PUK has 8 digits */
#define QUORVEL_PIN_LOCK_CODE_MAX QUORVEL_PIN_MAX
#define QUORVEL_PUK_AND_PIN_MAX (QUORVEL_PUK_LENGTH + QUORVEL_PIN_MAX)
#define QUORVEL_OLD_AND_NEW_PIN_MAX (2 * QUORVEL_PIN_MAX)
#define QUORVEL_DIAL_NUMBER_MAX 27  /* quorvel_startCall_wRetry */
#define QUORVEL_SMS_NUMBER_MAX 89   /* quorvel_sendSMS_wRetry: destination */
#define QUORVEL_SMS_TEXT_MAX 248    /* quorvel_sendSMS_wRetry: text, in characters sent */
#define QUORVEL_SMS_INDEX_MAX 21    /* quorvel_delSMS_wRetry */
#define QUORVEL_USSD_CODE_MAX 87    /* quorvel_USSDHandler_wRetry */
#define QUORVEL_MBN_NAME_MAX 230    /* quorvel_addMbn_wRetry */
#define QUORVEL_MBN_UPLOAD_MAX 83   /* quorvel_uploadMbn_wRetry: name and size together */
#define QUORVEL_VOLTE_APN_MAX 33    /* quorvel_setAPNtoVolte_wRetry */
#define QUORVEL_REGISTER_APN_MAX 57 /* quorvel_setAPNtoRegister_wRetry */

/* The longest host file quorvel_uploadMbn_wRetry sends, in bytes (1 MiB). */
#define QUORVEL_MBN_FILE_MAX 1048576

/* The reply buffer of quorvel_sendCommand_wRetry: `length` may be 1 to this. */
#define QUORVEL_SEND_COMMAND_MAX_LENGTH 8192

/* ------------------------------------------------------------------------
 * Records that cross the boundary
 * ------------------------------------------------------------------------ */

/* The level reported instead of a signal level, band or frequency while the
 * module searches for a network or has limited service. */
#define NO_SERVICE_MARK 3

/* The module's serving-cell report: 26 signed 32-bit words. Words 0 to 4 mean
 * the same for every technology; words 5 to 24 are read through the view that
 * `technology` names (3 LTE, 2 WCDMA, 1 GSM, 0 nothing parsed); word 25 is
 * always 0. Values are as the module reports them. The signal word of each
 * view (lte.rsrp, wcdma.rscp, gsm.rxlev) holds NO_SERVICE_MARK while the
 * module searches (state 0) or has limited service (state 1). */
typedef struct ServingCellInfo {
  int32_t technology; /* 3 LTE, 2 WCDMA, 1 GSM, 0 none */
  int32_t state;      /* 0 SEARCH, 1 LIMSRV, 2 NOCONN, 3 CONNECT, 4 other */
  int32_t mcc;
  int32_t mnc;
  int32_t cellId;
  union {
    struct {
      int32_t pcid, earfcn, freqBandInd, ulBandwidth, dlBandwidth, tac;
      int32_t rsrp, rsrq, rssi, srxlev, sinr;
      int32_t unused[9];
    } lte;
    struct {
      int32_t lac, uarfcn, psc, rac, rscp, ecio, phych, sf, slot, speechCode, comMod;
      int32_t unused[9];
    } wcdma;
    struct {
      int32_t lac, bsic, arfcn, bandIndicator, rxlev, txp, rla, drx, c1, c2, gprs;
      int32_t tch, ts, ta, maio, hsn, rxlevSub, rxlevFull, rxqualSub, rxqualFull;
    } gsm;
  };
  int32_t reserved; /* word 25, always 0 */
} ServingCellInfo;

/* Band and technology selection, 12 bytes, passed by value. The band flag
 * bytes select the module's bands bit by bit (see quorvel_setBrasilianBand). */
typedef struct FreqTechnology {
  uint8_t BANDS_2G;
  uint8_t BANDS_3G;
  uint8_t BANDS_4G;
  uint8_t OPTIONS;     /* 0x80 one more LTE band; 0x01 take the bands from the host preset */
  int32_t FREQ_MODE;   /* band preset 0 to 2, filled in from the host configuration */
  int32_t SEARCH_MODE; /* 0 all, 1 2G only, 2 3G only, 3 4G only, 4 3G and 4G */
} FreqTechnology;

/* Date and time of a GPS fix, three hours behind UTC (see quorvel_getGpsTime). */
typedef struct GpsTime {
  int32_t year, month, day, hour, minute, second;
} GpsTime;

/* Capacity of BlindSearchResults.entries; stations beyond it are dropped. */
#define BLIND_SEARCH_MAX_ENTRIES 64

typedef struct BlindSearchEntry {
  int32_t technology; /* 1 2G, 2 3G, 3 4G */
  int16_t mcc;
  int16_t mnc;
  int16_t order_key; /* results are ordered by it, largest first */
} BlindSearchEntry;

typedef struct BlindSearchResults {
  FreqTechnology freq_technology; /* input: what to scan */
  uint16_t entry_count;           /* output: valid entries */
  BlindSearchEntry entries[BLIND_SEARCH_MAX_ENTRIES];
} BlindSearchResults;

#if defined(__cplusplus)
static_assert(sizeof(ServingCellInfo) == 26 * 4, "ServingCellInfo is 26 words");
static_assert(sizeof(FreqTechnology) == 12, "FreqTechnology is 12 bytes");
static_assert(sizeof(GpsTime) == 24, "GpsTime is six words");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(ServingCellInfo) == 26 * 4, "ServingCellInfo is 26 words");
_Static_assert(sizeof(FreqTechnology) == 12, "FreqTechnology is 12 bytes");
_Static_assert(sizeof(GpsTime) == 24, "GpsTime is six words");
#endif

/* ------------------------------------------------------------------------
 * Operation table
 * ------------------------------------------------------------------------ */

/* One member per AT service, in slot order, named after its export. Members
 * take the export's parameters without `count` and return the operation's
 * status; they make one attempt. Slots 56 and 80 are empty (null). The table
 * is static and read-only: never write through the pointer that
 * quorvel_install() hands out. */
typedef struct ModemOps {
  int (*getOperator)(char *operator_);                                                      /* 0 */
  int (*getMNC_MCC)(int *mnc, int *mcc);                                                    /* 1 */
  int (*getSignalLevel3G)(int *rssi);                                                       /* 2 */
  int (*getSignalLevel2G)(int *rssi, int *ber);                                             /* 3 */
  int (*getFrequencyBand)(float *frequency, int *band, int *ulBandwidth, int *dlBandwidth); /* 4 */
  int (*getVoltageModule)(float *voltage);                                                  /* 5 */
  int (*getIMEI)(char *IMEI);                                                               /* 6 */
  int (*getSerialNumber)(char *SN);                                                         /* 7 */
  int (*getTechnology)(char *rat);                                                          /* 8 */
  int (*getCIMI_IMSI)(int *mnc, int *mcc);                                                  /* 9 */
  int (*setImsConfig)(void);                                                                /* 10 */
  int (*resetModemCfg)(void);                                                               /* 11 */
  int (*clearPdpContent)(int cid);                                                          /* 12 */
  int (*selectMbn)(const char *carrier);                                                    /* 13 */
  int (*rebootModule)(void);                                                                /* 14 */
  int (*uploadMbn)(const char *name, const char *size);                                     /* 15 */
  int (*addMbn)(const char *name);                                                          /* 16 */
  int (*listMbn)(const char *carrier, int *selected, int *present);                         /* 17 */
  int (*getIms)(int *ims_config, int *ims_state);                                           /* 18 */
  int (*getSimcardStatus)(int *simState);                                                   /* 19 */
  int (*setConnectionModem)(unsigned int type);                                             /* 20 */
  int (*setLevelSimCard)(int level, int enable);                                            /* 21 */
  int (*sendCommand)(const char *command, const char *path, int length);                    /* 22 */
  int (*getAccessTecnology)(char *tecnology);                                               /* 23 */
  int (*getICCID)(char *iccid);                                                             /* 24 */
  int (*getStatusRegister)(int *stat);                                                      /* 25 */
  int (*getStatusDataRegister)(int *stat);                                                  /* 26 */
  int (*getSignalLevel2G_3G)(int *stat);                                                    /* 27 */
  int (*startSearchERBs)(void (*callback)(void), BlindSearchResults *results);              /* 28 */
  int (*enableRF)(void);                                                                    /* 29 */
  int (*getSimNumber)(char *number);                                                        /* 30 */
  int (*disableRF)(void);                                                                   /* 31 */
  int (*disableRF_Hard)(void);                                                              /* 32 */
  int (*resetModem)(void);                                                                  /* 33 */
  int (*getStatusAT)(int *status);                                                          /* 34 */
  int (*getPINStatus)(char *code);                                                          /* 35 */
  int (*setPINEnable)(const char *PIN);                                                     /* 36 */
  int (*setPINDisable)(const char *PIN);                                                    /* 37 */
  int (*changePIN)(const char *PIN, const char *NEW_PIN);                                   /* 38 */
  int (*setPIN)(const char *PIN);                                                           /* 39 */
  int (*setPUK)(const char *PUK, const char *PIN);                                          /* 40 */
  int (*getVersionModule)(char *version);                                                   /* 41 */
  int (*getStatusDataConnection)(int *status);                                              /* 42 */
  int (*changeToUrcPort)(int port);                                                         /* 43 */
  int (*setCharCode)(void);                                                                 /* 44 */
  int (*setSMSMode)(void);                                                                  /* 45 */
  int (*getLevelQuality)(int *stat);                                                        /* 46 */
  int (*setAudioPCM)(int pcmClock);                                                         /* 47 */
  int (*startClkPCM)(void);                                                                 /* 48 */
  int (*startCall)(const char *number);                                                     /* 49 */
  int (*answerCall)(void);                                                                  /* 50 */
  int (*disconnectCall)(void);                                                              /* 51 */
  int (*getPhoneNumber)(char *Number);                                                      /* 52 */
  int (*setLoudSpeakerVolume)(void);                                                        /* 53 */
  int (*getStatusCall)(int callId, int *status, int *direction);                            /* 54 */
  int (*getIDCall)(int *id);                                                                /* 55 */
  int (*setSimStatus)(char simStatus);                                            /* 56, empty */
  int (*setAntennaDiversity)(void);                                               /* 57 */
  int (*setAPNtoRegister)(const char *apn);                                       /* 58 */
  int (*setAPNtoVolte)(const char *apn);                                          /* 59 */
  int (*getIPIms)(char *address);                                                 /* 60 */
  int (*getInfoTdd)(ServingCellInfo *stat);                                       /* 61 */
  int (*setRoaming)(unsigned int mode);                                           /* 62 */
  int (*getRoaming)(int *status);                                                 /* 63 */
  int (*setUeUsage)(unsigned int mode);                                           /* 64 */
  int (*setCopsHome)(void);                                                       /* 65 */
  int (*setLteConnection)(void);                                                  /* 66 */
  int (*getSIMlockstatus)(char *status);                                          /* 67 */
  int (*setDATA_ONLY)(void);                                                      /* 68 */
  int (*setQNVFWIMSoff)(void);                                                    /* 69 */
  int (*setQCFGIMSoff)(void);                                                     /* 70 */
  int (*setUeDataCentric)(void);                                                  /* 71 */
  int (*disableVoiceECC)(void);                                                   /* 72 */
  int (*setSMSDisable)(void);                                                     /* 73 */
  int (*getUeUsage)(int *value);                                                  /* 74 */
  int (*getQNVFRIMS)(int *value);                                                 /* 75 */
  int (*getQNVFRSMS)(int *value);                                                 /* 76 */
  int (*getservicedomain)(int *value);                                            /* 77 */
  int (*getvoicestatus)(char *status);                                            /* 78 */
  int (*setBrasilianBand)(FreqTechnology freq_technology);                        /* 79 */
  int (*reserved80)(void);                                                        /* 80, empty */
  int (*sendSMS)(const char *number, const char *text, int *result);              /* 81 */
  int (*getSMS)(char *buffer, int blocks);                                        /* 82 */
  int (*delSMS)(const char *index, int *deleted);                                 /* 83 */
  int (*getNumSMS)(int *used);                                                    /* 84 */
  int (*USSDHandler)(char *result, int reserved, const char *ussdCode);           /* 85 */
  int (*getCellIdAndLac)(int *cell_id, int *lac);                                 /* 86 */
  int (*setEmergencyCallNumbersWithoutSim)(void);                                 /* 87 */
  int (*setEmergencyCallNumbersWithSim)(void);                                    /* 88 */
  int (*setUpLinkGain)(void);                                                     /* 89 */
  int (*setAudioMode)(void);                                                      /* 90 */
  int (*setSideToneGainCurrentMode)(void);                                        /* 91 */
  int (*getTemperature)(int *temperature1, int *temperature2, int *temperature3); /* 92 */
  int (*enableGPS)(void);                                                         /* 93 */
  int (*getLocal)(double *latitude, double *longitude);                           /* 94 */
  int (*disableGPS)(void);                                                        /* 95 */
  int (*cloneNmeaSentence)(void);                                                 /* 96 */
  int (*getGpsTime)(GpsTime *time);                                               /* 97 */
  int (*getDataConsumption)(uint64_t *second_total, uint64_t *first_total);       /* 98 */
  int (*resetDataCount)(void);                                                    /* 99 */
  int (*setAutoSaveDataCount)(int auto_save);                                     /* 100 */
} ModemOps;

/* The table members of the five access-code operations (setPINEnable,
 * setPINDisable, changePIN, setPIN, setPUK) return this value when the module
 * refused the code; their exports report it as -1 and never retry it, so a
 * wrong code reaches the SIM only once per call. */
#define QUORVEL_CODE_REFUSED (-2)

/* ------------------------------------------------------------------------
 * Lifecycle and modem lock
 * ------------------------------------------------------------------------ */

/* Installs the operation table and prints "\nInicializando a quorvel".
 * Takes the modem lock (the first call on the host creates it). Returns 0. */
QUORVEL_API int quorVel_init(void);
/* Returns 0. The table stays installed; the library has no ended state. */
QUORVEL_API int quorVel_end(void);
/* Stores the address of the static table in *slot (required) under the lock.
 * Returns 0. */
QUORVEL_API int quorvel_install(ModemOps **slot);
/* The same as quorvel_install: the table is static, nothing is freed. */
QUORVEL_API int quorvel_uninstall(ModemOps **slot);
/* Waits for the modem lock. 0 once held; -1 when the semaphore could not be
 * created or opened (a message says why). Not re-entrant. It takes the lock
 * alone: the marks that the set holds beside it are the library's own
 * operations' to read and keep (the concurrency notes above). */
QUORVEL_API int quorvel_sem_lock(void);
/* Releases the modem lock. 0, or -1 after a message. */
QUORVEL_API int quorvel_sem_unlock(void);

/* ------------------------------------------------------------------------
 * Utilities
 * ------------------------------------------------------------------------ */

/* Wall-clock time in microseconds since the epoch. */
QUORVEL_API int64_t time_usec(void);
/* Sleeps (in 100 us steps) until time_usec() reaches `deadline`; returns 0.
 * The wait never lasts longer than `deadline` was away at the call: a wall
 * clock set back meanwhile ends it then, on the monotonic clock. */
QUORVEL_API int usleep_until(uint64_t deadline);
/* Like strtok, but a delimiter at the start of the text opens a field that
 * runs to the next delimiter ("\"a\"" with '"' yields a). Changes `data` in
 * place; keeps one position per process (not thread-safe). */
QUORVEL_API char *strtok_new(char *data, const char *delimiters);
/* Orders the first entry_count entries by order_key, largest first, without
 * moving an entry past one of another technology. Returns 0. */
QUORVEL_API int sort_blind_search_results(BlindSearchResults *results);

/* 1 (the default): an "OK" ends a reply. 0 only during a USSD request. */
QUORVEL_API extern int16_t notUssd;
/* 1 only while the blind search reads the scan reply. */
QUORVEL_API extern int32_t isBlindSearch;

/* ------------------------------------------------------------------------
 * Transport
 * ------------------------------------------------------------------------ */

/* Module liveness: *status (required) = 1 when the module answered "AT" with
 * a final result code (OK or ERROR), -1 otherwise (no answer, or a port that
 * failed or hung up while the answer was read). 0 or -1.
 * Commands: "AT". */
QUORVEL_API int quorvel_getStatusAT_wRetry(int *status, signed char count);

/* Sends `command` (required, at most QUORVEL_AT_COMMAND_MAX characters,
 * without line end) and stores the module's reply in the file `path`
 * (required), exactly as read, when the reply ended properly. 0 when the
 * reply was stored, the file created or its contents replaced; -1
 * otherwise, and then a file that was there is left as it was and none is
 * created.
 *
 * Refused with -1 at once, without retries, before the lock and before
 * anything reaches the module:
 *   - a control character in `command` (CR, LF, Ctrl-Z, ESC, any byte
 *     below 0x20, DEL);
 *   - a command line that would take the port out of command state, after
 *     which the module would take every later command of every process as
 *     data: a dial that is not a voice call (a dial string that does not
 *     end in ';', as "ATD12345", or a packet domain request, as "ATD*99#",
 *     "ATD*99***1#", "ATD*98#"), ATO, ATA (it answers a data call too),
 *     AT+CGDATA, AT+CGANS and AT+CMUX but for their test ("=?") and read
 *     ("?") forms, and "A/" (the module's last command line again). The
 *     line is read as the module reads it: from its "AT" in either case,
 *     with several commands in it ("ATE0D*99#", "AT+CSQ;+CGDATA") and
 *     blanks ignored;
 *   - a `path` that is not a regular file or a new one (a symlink, which is
 *     never followed, a FIFO, a device, a directory), or that cannot be
 *     opened for writing: "Não é possivel abrir o arquivo <path>." is
 *     printed.
 *
 * `length` (1 to QUORVEL_SEND_COMMAND_MAX_LENGTH) is the size of the
 * caller's reply buffer. The reply is read whole first, so that how it
 * ended decides the result however small `length` is (an ERROR gives -1
 * with a `length` of 1 too): a reply longer than length - 1 bytes is then
 * not stored (-1), and a `length` of 1 keeps no text at all (an empty file
 * for a reply that ended properly). A reply that cannot be written to the
 * file gives -1 without retries (the module has run the command).
 *
 * Blocks: the reader waits 1 s for the module's first byte after the
 * command (its echo, or with echo off the answer itself). A module that
 * sends nothing within that second gives -1 (with echo off, an answer after
 * 2 s gives -1 at about 1 s), and each retry sends the command again. After
 * the first byte the reader goes on until the reply ends, or until the
 * module has been silent for 20 reads of about 0.5 s (about 10 to 12 s).
 * Commands: the caller's `command`, as it is. */
QUORVEL_API int quorvel_sendCommand_wRetry(const char *command, const char *path, int length,
                                           signed char count);

/* ------------------------------------------------------------------------
 * Identity
 * ------------------------------------------------------------------------ */

/* IMEI (required, QUORVEL_IMEI_SIZE): the value after the command's echo;
 * "----" when the module does not echo or answers with a result code in its
 * place ("ERROR", "+CME ERROR: n"). 0 or -1.
 * Commands: "AT+GSN". */
QUORVEL_API int quorvel_getIMEI_wRetry(char *IMEI, signed char count);
/* Serial number (required, QUORVEL_SERIAL_NUMBER_SIZE); "----" when the reply
 * has no "+EGMR:" or no value after it. 0 or -1.
 * Commands: "AT+EGMR=0,5". */
QUORVEL_API int quorvel_getSerialNumber_wRetry(char *SN, signed char count);
/* Home network codes from the IMSI (both required): MCC, and the MNC of two
 * digits for the two-digit countries, three otherwise. Both -1 on a reply
 * without the echo or without an IMSI (no SIM). 0 or -1.
 * Commands: "AT+CIMI". */
QUORVEL_API int quorvel_getCIMI_IMSI_wRetry(int *mnc, int *mcc, signed char count);
/* ICCID (QUORVEL_ICCID_SIZE; null gives -1 silently): 19 or 20 digits after
 * "+QCCID:", of which some issuers write a few as the hexadecimal digits A
 * to F ("898602F9091830030220"), a 19-digit one padded with F; an ICCID
 * that the module sends in double quotes is given without them. 0, or -1
 * with iccid untouched.
 * Commands: "AT+QCCID". */
QUORVEL_API int quorvel_getICCID_wRetry(char *iccid, signed char count);
/* Firmware revision (required, QUORVEL_VERSION_SIZE); "----" on every
 * failure. 0 or -1.
 * Commands: "ATI". */
QUORVEL_API int quorvel_getVersionModule_wRetry(char *version, signed char count);
/* The SIM's own number (required, QUORVEL_SIM_NUMBER_SIZE) with its double
 * quotes; "Não disponível" when the SIM lists none or the "+CNUM:" line is
 * incomplete. 0 or -1.
 * Commands: "AT+CNUM". */
QUORVEL_API int quorvel_getSimNumber_wRetry(char *number, signed char count);
/* Operator name (required, QUORVEL_OPERATOR_SIZE) with its double quotes;
 * "-----" when the module is not registered. 0 or -1.
 * Commands: "AT+COPS?". */
QUORVEL_API int quorvel_getOperator_wRetry(char *operator_, signed char count);
/* Serving network codes (both required); both -1 while the module searches or
 * has limited service (result 0), and when it names no technology or its
 * report ends before the network code (result -1).
 * Commands: "AT+QENG=\"servingcell\"". */
QUORVEL_API int quorvel_getMNC_MCC_wRetry(int *mnc, int *mcc, signed char count);

/* ------------------------------------------------------------------------
 * SIM and PIN
 *
 * A PIN is QUORVEL_PIN_MIN to QUORVEL_PIN_MAX decimal digits, a PUK
 * QUORVEL_PUK_LENGTH; any other code (empty, shorter or longer, or holding
 * another character) is refused with -1 before the lock, nothing is sent and
 * the export does not retry. Once
 * the module has answered a code with an error, the export does not retry:
 * a wrong code reaches the SIM once per call, whatever `count` is.
 * ------------------------------------------------------------------------ */

/* PIN state (required, QUORVEL_PIN_STATUS_SIZE), e.g. "READY", "SIM PIN";
 * "Sem informação" and -1 when there is none (no SIM, no answer).
 * Commands: "AT+CPIN?". */
QUORVEL_API int quorvel_getPINStatus_wRetry(char *code, signed char count);
/* PIN lock state (required, QUORVEL_SIM_LOCK_STATUS_SIZE) as the module reports
 * it ("1" on, "0" off); "Sem informação" and -1 when there is none.
 * Commands: "AT+CLCK=\"SC\",2". */
QUORVEL_API int quorvel_getSIMlockstatus_wRetry(char *status, signed char count);
/* Enters the PIN (required). 0 or -1.
 * Commands: "AT+CPIN=<PIN>". */
QUORVEL_API int quorvel_setPIN_wRetry(const char *PIN, signed char count);
/* Unblocks with the PUK and sets a new PIN (both required). 0 or -1.
 * Commands: "AT+CPIN=\"<PUK>\",\"<PIN>\"". */
QUORVEL_API int quorvel_setPUK_wRetry(const char *PUK, const char *PIN, signed char count);
/* Changes the PIN (the current one and NEW_PIN, both required). 0 or -1.
 * Commands: "AT+CPWD=\"SC\",\"<PIN>\",\"<NEW_PIN>\"". */
QUORVEL_API int quorvel_changePIN_wRetry(const char *PIN, const char *NEW_PIN, signed char count);
/* Switches the PIN lock off / on (PIN required). 0 or -1.
 * Commands: setPINDisable "AT+CLCK=\"SC\",0,\"<PIN>\""; setPINEnable "AT+CLCK=\"SC\",1,\"<PIN>\"".
 */
QUORVEL_API int quorvel_setPINDisable_wRetry(const char *PIN, signed char count);
QUORVEL_API int quorvel_setPINEnable_wRetry(const char *PIN, signed char count);
/* SIM insertion status 0, 1 or 2 into *simState (null: -1 silently), -1 when
 * unknown (also when the reply lacks the status number). 0 or -1.
 * Commands: "AT+QSIMSTAT?". */
QUORVEL_API int quorvel_getSimcardStatus_wRetry(int *simState, signed char count);
/* Configures SIM detection (enable, insertion level; each zero or non-zero)
 * and stores the module's settings ("AT&W"), both under one hold of the
 * lock. 0 when the storing was answered in time, else -1.
 * Commands: "AT+QSIMDET=<enable>,<level>", then "AT&W". */
QUORVEL_API int quorvel_setLevelSimCard_wRetry(int level, int enable, signed char count);
/* Not supported: sends nothing and returns -1 after `count` pauses.
 * Commands: none. */
QUORVEL_API int quorvel_setSimStatus_wRetry(char simStatus, signed char count);

/* ------------------------------------------------------------------------
 * SMS and USSD
 *
 * Messages are sent and listed in text mode with the IRA character set: run
 * quorvel_setSMSMode_wRetry and quorvel_setCharCode_wRetry once before; the
 * other operations do not switch the module. Caller texts placed in
 * commands are refused with -1 before anything is sent, without retries: a
 * destination or USSD string with a double quote or a control character
 * (below 0x20, DEL) or longer than its maximum, a delete index other than
 * digits and commas or the word "ALL" (in any case). A port that cannot be
 * opened prints "Erro ao abrir a porta: <port>" (no line end), except where
 * noted.
 * ------------------------------------------------------------------------ */

/* Sends one SMS to number (required, at most QUORVEL_SMS_NUMBER_MAX
 * characters, as "AT+CMGS" takes it) with text (required, at most
 * QUORVEL_SMS_TEXT_MAX characters). The text may hold line feeds but no
 * other control character (Ctrl-Z would end it early, ESC cancel it, CR and
 * backspace edit it on the module). The IRA set has no accented letters: a
 * letter of the Latin-1 range written in UTF-8 goes out as its unaccented
 * letter ("Reunião às 10h" as "Reuniao as 10h", "ç" as "c"), "ª" and "º" as
 * "a" and "o", each counting as one character; any other byte above 0x7F
 * (another UTF-8 character such as "€", text that is not UTF-8) is refused.
 * result (required: a null one prints "Erro: resultado SMS invalido:
 * ponteiro NULL" and gives -1) receives 1 when the network took the text:
 * the module's answer after the echo of the text (which is stepped over by
 * its exact bytes, also after an unsolicited line such as RING) holds the
 * message reference "+CMGS: <0-255>" or OK. The reference is the proof:
 * without a final code after it, the message counts as sent once about
 * 2 s of silence have followed it. result is left as it was when the module
 * refused the command or answered the text with an error, or when its
 * answer never came whole; it gets 0 when the module stayed silent after
 * the text. 0 sent, -1 not; nothing is printed when the port cannot be
 * opened. Both steps run under one hold of the modem lock: up to about 2 s
 * of silence for the prompt, then up to about 72 s for the network's
 * answer. Once the text was written, the export sends it again only when
 * the module said it was not sent (ERROR, +CMS ERROR or +CME ERROR after
 * the text); without an answer it gives -1 without retries, so a message
 * never goes out twice through the retries.
 * Commands: "AT+CMGS=\"<number>\"", then the text and Ctrl-Z. */
QUORVEL_API int quorvel_sendSMS_wRetry(const char *number, const char *text, int *result,
                                       signed char count);
/* Lists every stored message into buffer (required), which holds blocks x
 * QUORVEL_SMS_BLOCK_SIZE bytes (blocks 1 or more): all of it is zeroed, then
 * the module's reply is kept as it came (its echo, a "+CMGL:" header line and
 * the text of each message, "OK"), every CR read as a line feed, at most
 * blocks x QUORVEL_SMS_BLOCK_SIZE - 1 characters. The module is first asked
 * how many messages it stores ("AT+CPMS?"), under the same hold of the lock.
 * 0 only when the listing is whole: it holds at least as many messages as
 * the module counted, and ends in OK. A message text may hold lines that
 * read "OK", "ERROR" or like a "+CMGL:" header: a final code counts only
 * after every counted message, and the module's answer to "AT", sent in the
 * same hold, shows that the listing has ended (whatever comes before that
 * answer belongs to the listing and is kept). No time is waited beyond the
 * module's own. -1 otherwise (the module in PDU mode, a count that cannot
 * be read, a listing longer than the buffer, one cut short or with a
 * message missing), with what came kept in buffer. Up to about 1.5 s of
 * silence ends the reply.
 * Commands: "AT+CPMS?", then "AT+CMGL=\"ALL\"", then "AT". */
QUORVEL_API int quorvel_getSMS_wRetry(char *buffer, int blocks, signed char count);
/* Deletes the messages `index` (required) names: digits and commas, at most
 * QUORVEL_SMS_INDEX_MAX characters, passed on as "AT+CMGD=<index>" ("3", or
 * "3,1" with a delete flag), or every stored message ("ALL", sent as
 * "AT+CMGD=1,4"); the word in another case ("all") is passed on as it is,
 * for the module to refuse. *deleted (required) = 1 when the module said
 * OK, 0 otherwise; left as it was, and nothing printed, when the port
 * cannot be opened. 0 or -1.
 * Commands: "AT+CMGD=<index>", or "AT+CMGD=1,4" for "ALL". */
QUORVEL_API int quorvel_delSMS_wRetry(const char *index, int *deleted, signed char count);
/* The number of messages in the module's first message memory (0 or more),
 * with *used (required) set to 0; -1, *used untouched, when the reply did not
 * end in OK or carried no count.
 * Commands: "AT+CPMS?". */
QUORVEL_API int quorvel_getNumSMS_wRetry(int *used, signed char count);
/* Text mode ("AT+CMGF=1"). 0 when the module answered, OK or not.
 * Commands: "AT+CMGF=1". */
QUORVEL_API int quorvel_setSMSMode_wRetry(signed char count);
/* The IRA character set ("AT+CSCS=\"IRA\""). 0 when the module answered, OK
 * or not.
 * Commands: "AT+CSCS=\"IRA\"". */
QUORVEL_API int quorvel_setCharCode_wRetry(signed char count);
/* Runs a USSD request, ussdCode (required, at most QUORVEL_USSD_CODE_MAX
 * characters, e.g. "*222#" or a menu choice "1"), in three holds of the modem
 * lock: unsolicited results routed to this port (quorvel_changeToUrcPort 2),
 * text mode and the request, whose answer the network sends after the
 * module's OK, then the routing back to "uart1" (not attempted when the
 * first routing failed or the port could not be opened). result (required,
 * QUORVEL_USSD_RESULT_SIZE bytes) receives:
 *   0   the network's answer as it came, e.g. "\n\n+CUSD: 0,\"Saldo ...\",15\n\n";
 *   -2  a text: "Sem conexão com a operadora." (+CME ERROR 30), "Erro
 *       desconhecido. Verifique se o menu escolhido era válido." (100), "Erro
 *       desconhecido. Verifique o número USSD escolhido." (258), "Erro
 *       desconhecido." (any other code), or "Sua sessão expirou." (an answer
 *       reading UNKNOWN APPLICATION);
 *   -1  no answer (result untouched). The routing prints its port notice;
 *       the request prints nothing.
 * `reserved` is not read. notUssd is 0 only while the request is read and 1
 * again on every path. Waits up to about 36 s of silence for the answer.
 * -2 counts as a failure: the export runs the whole session again, up to
 * `count` more times.
 * Commands: "AT+QURCCFG=\"urcport\",\"usbat\""; "AT+CMGF=1" and "AT+CUSD=1,\"<ussdCode>\"";
 * "AT+QURCCFG=\"urcport\",\"uart1\"". */
QUORVEL_API int quorvel_USSDHandler_wRetry(char *result, int reserved, const char *ussdCode,
                                           signed char count);
/* Routes the module's unsolicited results: 1 to "uart1", 2 to "usbat" (this
 * port). 0 when the module answered, OK or not; -1 otherwise, and for any
 * other value, refused before anything is sent.
 * Commands: "AT+QURCCFG=\"urcport\",\"uart1\"" (1) or "AT+QURCCFG=\"urcport\",\"usbat\"" (2). */
QUORVEL_API int quorvel_changeToUrcPort_wRetry(int port, signed char count);

/* ------------------------------------------------------------------------
 * Voice calls and audio
 *
 * The call reports read the module's list of current calls (3GPP TS 27.007
 * +CLCC) afresh on every call. Direction, state and mode are the 3GPP codes
 * as the module lists them: direction 0 outgoing, 1 incoming; state 0
 * active, 1 held, 2 dialling, 3 alerting, 4 incoming, 5 waiting; only
 * entries of mode 0 (voice) are reported. Each attempt waits at most about
 * 7 s for the module.
 * ------------------------------------------------------------------------ */

/* Dials a voice call ("ATD<number>;") and, once the command was written,
 * prints "Buffer Returned: <reply>" and an empty line. number is required:
 * at most QUORVEL_DIAL_NUMBER_MAX characters, without ';', '"' or control
 * characters (otherwise -1 before the lock: nothing sent, no retries). 0 when
 * the module took the call; -1 when it answered ERROR, "NO CARRIER" or
 * "NO DIALTONE", gave no final result code within about 7 s, or the port
 * failed. Each retry dials again.
 * Commands: "ATD<number>;". */
QUORVEL_API int quorvel_startCall_wRetry(const char *number, signed char count);
/* Answers the incoming call ("ATA"). 0 when the module gave a final result
 * code (even ERROR), -1 otherwise.
 * Commands: "ATA". */
QUORVEL_API int quorvel_answerCall_wRetry(signed char count);
/* Hangs up ("ATH0"). 0 when the module said OK; -1 otherwise (ERROR: no call
 * in progress).
 * Commands: "ATH0". */
QUORVEL_API int quorvel_disconnectCall_wRetry(signed char count);
/* State and direction of call `callId` (both must be valid; null: -1 before
 * the lock). 0 when the list holds an entry of exactly that index and it is
 * a voice call; otherwise -1 with *status and *direction -1 (no such index,
 * not a voice call, a malformed list, no answer).
 * Commands: "AT+CLCC". */
QUORVEL_API int quorvel_getStatusCall_wRetry(int callId, int *status, int *direction,
                                             signed char count);
/* Index of the first voice call among the first three entries of the list
 * (must be valid; null: -1 before the lock). 0, or -1 with *id -1.
 * Commands: "AT+CLCC". */
QUORVEL_API int quorvel_getIDCall_wRetry(int *id, signed char count);
/* Number of the first voice call among the first three entries of the list,
 * without its quotes, into Number (QUORVEL_CALL_NUMBER_SIZE; null: prints
 * "Number == NULL", -1). An entry without a number (the caller withheld it)
 * gives the empty text and 0. "DESCONHECIDO" and -1 when there is no voice
 * call or no complete list.
 * Commands: "AT+CLCC". */
QUORVEL_API int quorvel_getPhoneNumber_wRetry(char *Number, signed char count);
/* Fixed audio settings, one command each: loudspeaker volume 3
 * ("AT+CLVL=3"), PCM clock on ("AT+QCFG=\"pcmclk\",1"), digital audio
 * interface ("AT+QDAI=1,0,0,4,0"; pcmClock must be 2000, any other value
 * gives -1 before the lock: nothing sent, no retries), side-tone gain
 * ("AT+QSIDET=1298"), audio mode 0 ("AT+QAUDMOD=0"), uplink gains
 * ("AT+QMIC=4000,8000"), emergency numbers 190 and 192 with a SIM
 * ("AT+QECCNUM=1,1,...") and without one ("AT+QECCNUM=1,0,..."). 0 when the
 * module gave a final result code, even ERROR; -1 when it did not or the
 * port failed.
 * Commands: setLoudSpeakerVolume "AT+CLVL=3"; startClkPCM "AT+QCFG=\"pcmclk\",1"; setAudioPCM
 * "AT+QDAI=1,0,0,4,0"; setSideToneGainCurrentMode "AT+QSIDET=1298"; setAudioMode "AT+QAUDMOD=0";
 * setUpLinkGain "AT+QMIC=4000,8000"; setEmergencyCallNumbersWithSim
 * "AT+QECCNUM=1,1,\"190\",\"192\""; setEmergencyCallNumbersWithoutSim
 * "AT+QECCNUM=1,0,\"190\",\"192\"". */
QUORVEL_API int quorvel_setLoudSpeakerVolume_wRetry(signed char count);
QUORVEL_API int quorvel_startClkPCM_wRetry(signed char count);
QUORVEL_API int quorvel_setAudioPCM_wRetry(int pcmClock, signed char count);
QUORVEL_API int quorvel_setSideToneGainCurrentMode_wRetry(signed char count);
QUORVEL_API int quorvel_setAudioMode_wRetry(signed char count);
QUORVEL_API int quorvel_setUpLinkGain_wRetry(signed char count);
QUORVEL_API int quorvel_setEmergencyCallNumbersWithSim_wRetry(signed char count);
QUORVEL_API int quorvel_setEmergencyCallNumbersWithoutSim_wRetry(signed char count);
/* Writes "0102000000000000" into the module's voice NV item 5280. 0 when the
 * module said OK, -1 otherwise (ERROR included).
 * Commands: "AT+QNVW=5280,0,\"0102000000000000\"". */
QUORVEL_API int quorvel_disableVoiceECC_wRetry(signed char count);
/* Reads NV item 5280: the text between the quotes of its "+QNVR:" line into
 * status (QUORVEL_NV_VALUE_SIZE; null: prints "Error: Invalid status pointer
 * (NULL)", -1). 0; -1 with status untouched when the reply holds no value
 * (an error, an empty value) or did not come. Its open-failure message is
 * the English "Error: Unable to open port: <path>".
 * Commands: "AT+QNVR=5280,0". */
QUORVEL_API int quorvel_getvoicestatus_wRetry(char *status, signed char count);

/* ------------------------------------------------------------------------
 * GPS
 *
 * The module's own GNSS engine. Position and time come from its fix line
 * ("AT+QGPSLOC?"); while the engine is off or has no fix the module answers
 * an error at once (+CME ERROR: 516 without a fix), and the export fails and
 * retries.
 * ------------------------------------------------------------------------ */

/* Switch the GPS engine on ("AT+QGPS=1") and off ("AT+QGPSEND"). 0 when the
 * module gave a final result code, even an error (the engine was already on
 * or off); -1 when it did not within about 7 s or the port failed.
 * Commands: enableGPS "AT+QGPS=1"; disableGPS "AT+QGPSEND". */
QUORVEL_API int quorvel_enableGPS_wRetry(signed char count);
QUORVEL_API int quorvel_disableGPS_wRetry(signed char count);
/* Stops the module's NMEA output ("AT+QGPSCFG=\"outport\",\"none\"") and,
 * once the command was written, prints "lBuffer close_nmea_sentence: <reply> "
 * and a line end, also when no final result code came. 0 when one came (even
 * ERROR), -1 otherwise. Waits at most about 7 s.
 * Commands: "AT+QGPSCFG=\"outport\",\"none\"". */
QUORVEL_API int quorvel_cloneNmeaSentence_wRetry(signed char count);
/* Position of the current fix in signed decimal degrees, negative south and
 * west (both required; null: a message and -1). 0; -1 with both outputs
 * untouched when there is no fix, the module answered an error, or the fix
 * line is malformed (latitude not ddmm.mmmm followed by N or S, longitude not
 * dddmm.mmmm followed by E or W, fewer than eleven fields). Waits up to about
 * 144 s of silence for the module's answer.
 * Commands: "AT+QGPSLOC?". */
QUORVEL_API int quorvel_getLocal_wRetry(double *latitude, double *longitude, signed char count);
/* Date and time of the fix (required; null: a message and -1), three hours
 * behind UTC: the hour is always 0 to 23 and the shift carries into the date
 * (01:15 UTC on 1 January 2024 gives 22:15 on 31 December 2023); the year
 * is 2000 + the fix's two digits. Prints the fix line's eleven fields
 * ("\n UTC: <utc> Latitude: ... Nsat: <n> \n") before converting them. 0; -1
 * with *time untouched when there is no fix, or its UTC time does not begin
 * with six digits (hhmmss) or its date is not six digits of a real day
 * (ddmmyy). Waits like quorvel_getLocal_wRetry.
 * Commands: "AT+QGPSLOC?". */
QUORVEL_API int quorvel_getGpsTime_wRetry(GpsTime *time, signed char count);

/* ------------------------------------------------------------------------
 * Radio state
 *
 * Levels, codes and states are passed on as the module reports them. When
 * no reply comes (the port cannot be opened or written, or no final result
 * code arrives within the attempt's limit) the result is -1 and the outputs
 * are untouched, unless a function says otherwise. A port that cannot be
 * opened prints "Erro ao abrir a porta: <port>" (no line end).
 * ------------------------------------------------------------------------ */

/* 2G level and bit error rate (3GPP +CSQ; both required): *rssi = 2 x index
 * - 113 dBm, or NO_SERVICE_MARK when the module does not know the level
 * (index 99); *ber as reported. 0; -1 with both 0 when the reply has no
 * "+CSQ:" line, -1 with both untouched when the line lacks its two numbers.
 * Commands: "AT+CSQ". */
QUORVEL_API int quorvel_getSignalLevel2G_wRetry(int *rssi, int *ber, signed char count);
/* 3G level from the serving-cell report (required): the RSCP of a WCDMA cell,
 * the rxlev of a GSM cell; 0 while the module searches or has limited
 * service. An LTE cell has none: 0 with *rssi untouched. -1 with *rssi 0
 * when the reply has no report, untouched when the report ends before the
 * level.
 * Commands: "AT+QENG=\"servingcell\"". */
QUORVEL_API int quorvel_getSignalLevel3G_wRetry(int *rssi, signed char count);
/* Signal level of the serving cell (required): RSRP (LTE), RSCP (WCDMA)
 * or rxlev (GSM); NO_SERVICE_MARK while the module searches or has limited
 * service. 0; -1 with NO_SERVICE_MARK when the reply names no technology, has
 * no report or the report ends before the level.
 * Commands: "AT+QENG=\"servingcell\"". */
QUORVEL_API int quorvel_getSignalLevel2G_3G_wRetry(int *stat, signed char count);
/* Quality of the serving cell (required): RSRQ (LTE) or Ec/Io (WCDMA). A GSM
 * cell reports none: 0 with *stat untouched. -1 with *stat 0 when the reply
 * names no technology, has no report or the report ends before the value.
 * Commands: "AT+QENG=\"servingcell\"". */
QUORVEL_API int quorvel_getLevelQuality_wRetry(int *stat, signed char count);
/* Cell identity and area code of the serving cell (both required; a null one
 * is named in a message): the location area code of a GSM or WCDMA cell,
 * the tracking area code of an LTE cell. 0; -1 with both untouched when the
 * report is missing or ends before them. Repeats until a result of 0: at
 * most count + 1 attempts, each one that does not give 0 followed by a
 * pause.
 * Commands: "AT+QENG=\"servingcell\"". */
QUORVEL_API int quorvel_getCellIdAndLac_wRetry(int *cell_id, int *lac, signed char count);
/* The whole serving-cell report (required; see ServingCellInfo). 0 with
 * all 26 words written; the words after a field that the report does not
 * give as expected are 0. -1 when the reply names no technology or has no
 * report: word 0 (technology) is 0 and the other words are untouched.
 * Commands: "AT+QENG=\"servingcell\"". */
QUORVEL_API int quorvel_getInfoTdd_wRetry(ServingCellInfo *stat, signed char count);
/* Circuit- and packet-switched registration states (3GPP +CREG, +CGREG; stat
 * required): 0 not registered, 1 home network, 2 searching, 3 denied,
 * 4 unknown, 5 roaming. The state is the one of the query's own line, the
 * last "+CREG:" ("+CGREG:") line before the final result code that carries
 * a state: an unsolicited report ahead of it is not the answer, in its long
 * form with the location unquoted ("+CREG: 1,0001,0010,0") neither. 0; -1
 * with *stat -1 when the reply carries no state (no line, or a line without
 * its state).
 * Commands: getStatusRegister "AT+CREG?"; getStatusDataRegister "AT+CGREG?". */
QUORVEL_API int quorvel_getStatusRegister_wRetry(int *stat, signed char count);
QUORVEL_API int quorvel_getStatusDataRegister_wRetry(int *stat, signed char count);
/* State of PDP context 1 (required): 1 active, 0 inactive, wherever the
 * module lists it. *status is -1 and the result -1 on every failure: no
 * reply, an error, or no line for context 1. Waits up to about 18 s of
 * silence for the list to end.
 * Commands: "AT+CGACT?". */
QUORVEL_API int quorvel_getStatusDataConnection_wRetry(int *status, signed char count);
/* Access technology name (required, QUORVEL_ACCESS_TECHNOLOGY_SIZE):
 * "GSM", "GPRS", "WCDMA", "EDGE", "HSDPA", "HSUPA", "HSPA+", "FDD LTE" or
 * "TDD LTE"; "------" for any other first field (result 0). -1 with "-----"
 * when the reply has no "+QNWINFO:" line.
 * Commands: "AT+QNWINFO". */
QUORVEL_API int quorvel_getAccessTecnology_wRetry(char *tecnology, signed char count);
/* Technology of the serving-cell report with its double quotes (required,
 * QUORVEL_TECHNOLOGY_SIZE): "\"LTE\"", "\"WCDMA\"" or "\"GSM\""; "buSc" while
 * the module searches or has limited service; "\"4G\"" when the reply names
 * it. A report that arrived is used even without its final result code.
 * -1 with "----" when no report arrived or it ends before the name.
 * Commands: "AT+QENG=\"servingcell\"". */
QUORVEL_API int quorvel_getTechnology_wRetry(char *rat, signed char count);
/* Downlink carrier of the serving cell (all four required): *frequency in
 * MHz, *band the band's label, and for LTE the report's uplink and downlink
 * bandwidth codes (0 for the other technologies). Labels: LTE 2100, 1900,
 * 1800, 1700, 850, 2600, 900, 700, 600, and 3838, 4141 for the TDD bands 38
 * and 41; WCDMA 2100, 1900, 1800, 1700, 850, 900; GSM 850, 900, 1800, 1900.
 * While the module searches or has limited service: band NO_SERVICE_MARK,
 * frequency 3.0, result 0. An LTE channel outside the known bands: frequency
 * and band 0 with the bandwidths, result 0. -1 with all four 0 on every
 * failure, a WCDMA or GSM channel outside the known bands included.
 * Pauses 100 ms before each of at most `count` attempts: with `count` 0 or
 * negative it makes no attempt and returns -1. Messages go to standard
 * error.
 * Commands: "AT+QENG=\"servingcell\"". */
QUORVEL_API int quorvel_getFrequencyBand_wRetry(float *frequency, int *band, int *ulBandwidth,
                                                int *dlBandwidth, signed char count);
/* The module's three temperatures in its own order (all required). 0;
 * -1 when the reply has no "+QTEMP:" line (all untouched) or fewer than
 * three numbers (those read are written). A line that arrived is used even
 * without its final result code. Repeats until a result of 0, like
 * quorvel_getCellIdAndLac_wRetry.
 * Commands: "AT+QTEMP". */
QUORVEL_API int quorvel_getTemperature_wRetry(int *temperature1, int *temperature2,
                                              int *temperature3, signed char count);
/* Supply voltage in volts (required): the module's converter reading x
 * 0.00734. 0; -1 with 0.0 when the reply has no "+QADC:" line, untouched
 * when the line lacks its reading. Prints nothing when the port cannot be
 * opened.
 * Commands: "AT+QADC=1". */
QUORVEL_API int quorvel_getVoltageModule_wRetry(float *voltage, signed char count);

/* ------------------------------------------------------------------------
 * Radio control and network selection
 *
 * The radio switches are guarded by the module's functionality level
 * (3GPP +CFUN: 0 minimum, 1 full, 4 radio off). Each first asks the level,
 * under the lock, then sends its change in a second hold of the lock, and
 * only from the levels it names: from any other level, or when the level
 * could not be read, nothing is sent and the attempt gives -1 (a retry asks
 * again). The change is answered once the radio has switched; its reply is
 * read after a pause of 1 s, and its text is not examined ("ERROR" counts
 * as an answer).
 * ------------------------------------------------------------------------ */

/* Radio on: from level 0 or 4 sends "AT+CFUN=1,0". 0 once answered within
 * 50 s (after the 1 s pause), -1 otherwise.
 * Commands: "AT+CFUN?", then "AT+CFUN=1,0". */
QUORVEL_API int quorvel_enableRF_wRetry(signed char count);
/* Radio off: from level 1 sends "AT+CFUN=4,0". 0 once answered within about
 * 7 s (after the 1 s pause), -1 otherwise.
 * Commands: "AT+CFUN?", then "AT+CFUN=4,0". */
QUORVEL_API int quorvel_disableRF_wRetry(signed char count);
/* Hard radio off: from level 1 sends "AT+CFUN=0,0" (minimum functionality).
 * 0 once answered within 50 s (after the 1 s pause), -1 otherwise.
 * Commands: "AT+CFUN?", then "AT+CFUN=0,0". */
QUORVEL_API int quorvel_disableRF_Hard_wRetry(signed char count);
/* Powers the module down ("AT+QPOWD"). 0 once answered, whatever the answer
 * (also ERROR); -1 without an answer within about 7 s.
 * Commands: "AT+QPOWD". */
QUORVEL_API int quorvel_resetModem_wRetry(signed char count);
/* Reboots the module ("AT+CFUN=1,1"); returns its stored configuration
 * ("AT+QPRTPARA=3"). 0 when the module said OK, -1 otherwise.
 * Commands: rebootModule "AT+CFUN=1,1"; resetModemCfg "AT+QPRTPARA=3". */
QUORVEL_API int quorvel_rebootModule_wRetry(signed char count);
QUORVEL_API int quorvel_resetModemCfg_wRetry(signed char count);
/* Sets the roaming service to `mode`, 1 or 2 (any other value is refused:
 * -1, nothing sent, no retries). 0 when the module said OK.
 * Commands: "AT+QCFG=\"roamservice\",<mode>,1". */
QUORVEL_API int quorvel_setRoaming_wRetry(unsigned int mode, signed char count);
/* The roaming service into *status (required; "Error: Invalid status
 * pointer (NULL)" otherwise). 0; -1 with *status untouched when the reply
 * has no roaming service line, -1 with *status = -1 when that line carries
 * no number.
 * Commands: "AT+QCFG=\"roamservice\"". */
QUORVEL_API int quorvel_getRoaming_wRetry(int *status, signed char count);
/* Scan mode by technology: `type` 0 all, 1 2G only, 2 3G only, 3 4G only,
 * 4 3G and 4G (set as all: the module has no such mode); above 4 refused.
 * Then sets the roaming service to 1, in the same hold of the lock, and
 * prints the module's answer to it. 0 when that answer came (the scan
 * mode's answer is not examined), -1 otherwise.
 * Commands: "AT+QCFG=\"nwscanmode\",<mode>,1", then "AT+QCFG=\"roamservice\",1,1". */
QUORVEL_API int quorvel_setConnectionModem_wRetry(unsigned int type, signed char count);
/* Band masks from the four flag bytes of freq_technology (FREQ_MODE and
 * SEARCH_MODE are not read); each set bit selects one band:
 *   BANDS_2G 0x80 0x40 0x20 0x10 -> GSM/WCDMA mask 0x04 0x01 0x02 0x08
 *   BANDS_3G 0x80 0x40 0x20 0x10 -> GSM/WCDMA mask 0x40 0x80 0x10 0x20
 *   BANDS_4G 0x80 0x40 0x20 0x10 0x08 0x04 0x02 0x01
 *                                -> LTE mask bits 2 6 27 0 3 4 7 1
 *   OPTIONS  0x80                -> LTE mask bit 39
 * and sends "AT+QCFG="band",<GW>,<LTE>,0,1" in hexadecimal (F0 F0 F7 00
 * gives FF,80000D7). 0 once answered (also ERROR), -1 otherwise.
 * Commands: "AT+QCFG=\"band\",<GW>,<LTE>,0,1". */
QUORVEL_API int quorvel_setBrasilianBand_wRetry(FreqTechnology freq_technology, signed char count);
/* Automatic operator selection ("AT+COPS=0,1"); LTE-only scan mode; the LTE
 * receiver's tuning NV item. 0 when the module said OK, -1 otherwise.
 * Commands: setCopsHome "AT+COPS=0,1"; setLteConnection "AT+QCFG=\"nwscanmode\",3,1";
 * setAntennaDiversity "at+qnvfw=\"/nv/item_files/modem/lte/ML1/rx_tuning_chan\",00". */
QUORVEL_API int quorvel_setCopsHome_wRetry(signed char count);
QUORVEL_API int quorvel_setLteConnection_wRetry(signed char count);
QUORVEL_API int quorvel_setAntennaDiversity_wRetry(signed char count);

/* Applies the host's band preset and a technology selection, once: there is
 * no retry count and no retry. Reads the preset number (0 to 2; the low 8
 * bits of the host's SYSTEM_CTRL value, 0 for any other) by running
 * "flash get SYSTEM_CTRL", then by SEARCH_MODE (0 all, 1 2G only, 2 3G only,
 * 4 3G and 4G; 3 and any other value are refused):
 *   - with OPTIONS 0x01 the selected technologies take their bands from the
 *     preset (0: F0 F0 F7, 1: D0 D0 79, 2: F0 F0 FF);
 *   - without it the caller's bands are used; a single technology without
 *     bands is refused, and mode 0 or 4 narrows to the one technology that
 *     has bands;
 *   - technologies outside the selection lose their bands.
 * Then sets the bands (quorvel_setBrasilianBand_wRetry, with OPTIONS 0x80
 * honoured), the scan mode (quorvel_setConnectionModem_wRetry) and, when one
 * of 2G and 3G had a temporary band 0x80 for the first band command, the
 * bands again without it: each call once, without retries, each taking the
 * lock by itself. FREQ_MODE is ignored.
 * 0; -10, with nothing sent, when the host's tool cannot be run or prints
 * nothing (both with a warning on standard error) or prints no number (or
 * one beyond the range of int); -1
 * when the selection is refused (nothing is sent) or a setting failed
 * (after all of them were tried; also before quorVel_init). Blocks for the
 * host tool and up to about 7 s per setting.
 * Commands: those of quorvel_setBrasilianBand_wRetry and quorvel_setConnectionModem_wRetry, after
 * the host's "flash get SYSTEM_CTRL". */
QUORVEL_API int quorvel_setConnectionModeAndFrequency_wRetry(FreqTechnology freq_technology);

/* Blind search of base stations; `results` is required, and its entry_count
 * must be at most BLIND_SEARCH_MAX_ENTRIES on entry.
 *   1. restarts the radio: the hard radio off and the radio on above (each
 *      only acts at its own levels; their results are ignored), then debug
 *      control off and the module off the network ("AT+COPS=2");
 *   2. scans for the stations of the technologies that
 *      results->freq_technology selects ("AT+QCOPS"; a SEARCH_MODE above 4,
 *      or negative, scans all, with a warning on standard error) and stores
 *      them in `entries`: technology, MCC, MNC and the order key of each
 *      (the ninth field; 0 when a line has none, or not a 16-bit number), at
 *      most BLIND_SEARCH_MAX_ENTRIES (further stations are dropped; so are
 *      those whose network code begins with 99 or is not digits);
 *   3. orders the entries (sort_blind_search_results), also after a failed
 *      scan, over the entry_count the caller left;
 *   4. returns the module to automatic selection ("AT+COPS=0") and debug
 *      control on, also after a failed scan.
 * 0 with entry_count set (0 when the module found no usable station); -1
 * when the scan gave no station list, with entry_count and entries
 * untouched. Every retry runs the whole search again. The scan is read
 * once more when the first read ends without it: silent for its whole
 * limit, or silent for 60 s before its first byte (a module with echo off
 * sends nothing until its scan has found a station). The scan is parsed
 * without strtok_new, whose saved position stays the caller's.
 * `callback` (may be null) runs on every idle tick of the scan read, about
 * every 0.6 s while the module is silent (every second before the scan's
 * first byte); isBlindSearch is 1 meanwhile. It runs on the caller's thread
 * while the library holds the modem lock: it must return without calling
 * any function of this library (the lock is not re-entrant, and such a call
 * never returns).
 * Blocks for 9 s of pauses plus the radio's answers and the scan: up to
 * 120 s for its first byte in all, and each of at most two scan reads waits
 * up to about 144 s of silence.
 * Commands: those of the two radio switches, then "AT+QCFG=\"DBGCTL\",0", "AT+COPS=2",
 * "AT+QCOPS=<technologies>,0", "AT+COPS=0" and "AT+QCFG=\"DBGCTL\",1". */
QUORVEL_API int quorvel_startSearchERBs_wRetry(void (*callback)(void), BlindSearchResults *results,
                                               signed char count);

/* ------------------------------------------------------------------------
 * IMS, VoLTE and configuration profiles
 *
 * The module keeps carrier configuration profiles in a list. The library
 * knows two by name: "ZAV_Brasil_VoLTE" for a carrier whose name contains
 * "ZAV" (in any case, anywhere in the name) and "ROW_Generic_3GPP" for every
 * other carrier. Texts placed in commands (file names, APNs, the size) are
 * refused with -1 before anything is sent, and never retried, when they
 * are longer than their maximum or hold a double quote or a control
 * character (below 0x20, or DEL). Each call waits at most about 7 s for an
 * answer, unless it says otherwise.
 * ------------------------------------------------------------------------ */

/* Looks for the carrier's profile in the module's list (all three
 * required): *present = 1 when the list names it, *selected = 1 when its
 * entry has the numbers 1,1 right before the name; neither is ever set to
 * 0, so set both to 0 first. 0 when the module answered the list with OK,
 * whether or not the profile is in it; -1 otherwise, outputs untouched.
 * Commands: "AT+QMBNCFG=\"list\"". */
QUORVEL_API int quorvel_listMbn_wRetry(const char *carrier, int *selected, int *present,
                                       signed char count);
/* Selects the carrier's profile (carrier required). 0 when the module said
 * OK, -1 otherwise.
 * Commands: "AT+QMBNCFG=\"select\",\"ZAV_Brasil_VoLTE\"" or
 * "AT+QMBNCFG=\"select\",\"ROW_Generic_3GPP\"". */
QUORVEL_API int quorvel_selectMbn_wRetry(const char *carrier, signed char count);
/* Adds the profile in the file "RAM:<name>" of the module's RAM area (name
 * required, at most QUORVEL_MBN_NAME_MAX characters). 0 when the module said
 * OK, -1 otherwise.
 * Commands: "AT+QMBNCFG=\"Add\",\"RAM:<name>\"". */
QUORVEL_API int quorvel_addMbn_wRetry(const char *name, signed char count);
/* Uploads the host file /etc/<name> into the module's RAM area as
 * "RAM:<name>" (both required). `name` is a file of /etc/ itself: empty,
 * ".", ".." or a name holding '/' is refused. `size` is the file's length
 * as decimal digits; name and size together take at most
 * QUORVEL_MBN_UPLOAD_MAX characters. The file is read whole into memory
 * (at most QUORVEL_MBN_FILE_MAX bytes) before anything is sent, without
 * following a symlink: a file that cannot be opened, is a symlink, is not a
 * regular file, is larger than that or does not hold exactly `size` bytes
 * is refused with -1, without retries, and nothing reaches the module. The
 * module then gets exactly the bytes it was told of, whatever the file does
 * during the upload, and is never left waiting for bytes that do not come.
 * The module is sent the upload command; once it has said "CONNECT" the
 * file follows in pieces of 6 bytes (an empty file: none), and the module's
 * confirmation is read. All of it under one hold of the modem lock.
 * 0 when the module confirmed the file with OK (an empty file also when
 * the module answers the command with OK and no "CONNECT"); -1 when it did
 * not switch to taking data (nothing of the file is then sent), when a
 * piece could not be sent, or without the confirmation. Blocks for about 4 s waiting for the
 * answer to the command (the module says "CONNECT" and then waits without a
 * final result code) plus the file's transfer and up to about 7 s for the
 * confirmation. Prints "lBuffer: <answer>" (or "lRes = -1" when the answer
 * did not end, "lRes 1 = -1" when the command could not be written).
 * Commands: "AT+QFUPL=\"RAM:<name>\",<size>", then the file's bytes. */
QUORVEL_API int quorvel_uploadMbn_wRetry(const char *name, const char *size, signed char count);
/* IMS on ("AT+QCFG=\"ims\", 1"). 0 when the module said OK, -1 otherwise.
 * Commands: "AT+QCFG=\"ims\", 1". */
QUORVEL_API int quorvel_setImsConfig_wRetry(signed char count);
/* The IMS setting into *ims_config (required) and the state the module
 * reports after it into *ims_state (must not be null: -1). 0 when the
 * reply carried at least the setting; *ims_state is written only when the
 * module reports the state too, so preset it. -1, both untouched, when
 * there was no complete answer or no setting in it.
 * Commands: "AT+QCFG=\"ims\"". */
QUORVEL_API int quorvel_getIms_wRetry(int *ims_config, int *ims_state, signed char count);
/* The first address of context 2 (VoLTE) into address (required,
 * QUORVEL_IMS_ADDRESS_SIZE bytes: an IPv6 address in the dotted form of
 * sixteen numbers takes 63 characters), without its quotes. -1 with
 * "0.0.0.0" when the module lists no address for context 2 (it is not
 * active), the address does not fit, or there was no answer. Decided on the
 * reply's text: waits up to about 2 s of silence for the reply to end.
 * Commands: "AT+CGPADDR=2". */
QUORVEL_API int quorvel_getIPIms_wRetry(char *address, signed char count);
/* Defines context 2 (VoLTE) and context 1 (registration), both "IPV4V6",
 * with apn (required; at most QUORVEL_VOLTE_APN_MAX and
 * QUORVEL_REGISTER_APN_MAX characters, empty allowed). 0 when the module
 * answered, also with ERROR (the answer is not examined); -1 without an
 * answer. setAPNtoRegister prints "set_APNtoRegister", the command
 * ("*************CMD: <command>") and the reply ("lBuffer: <reply>").
 * Commands: setAPNtoVolte
 * "AT+CGDCONT=2,\"IPV4V6\",\"<apn>\",\"0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0\",0,0,0,0";
 * setAPNtoRegister "AT+CGDCONT=1,\"IPV4V6\",\"<apn>\",\"0.0.0.0\",0,0,0,0". */
QUORVEL_API int quorvel_setAPNtoVolte_wRetry(const char *apn, signed char count);
QUORVEL_API int quorvel_setAPNtoRegister_wRetry(const char *apn, signed char count);
/* Clears PDP context cid (1 to 16; any other value is refused with -1 and
 * nothing sent). 0 when the module said OK, -1 otherwise.
 * Commands: "AT+CGDCONT=<cid>". */
QUORVEL_API int quorvel_clearPdpContent_wRetry(int cid, signed char count);
/* NV items and settings: the UE usage item (mode 1 or 2, any other value is
 * refused with -1 and nothing sent; setUeDataCentric writes 01), IMS off in
 * the NV item and in the "ims" setting, SMS only off. 0 when the module
 * said OK, -1 otherwise.
 * Commands: setUeUsage "AT+QNVFW=\"/nv/item_files/modem/mmode/ue_usage_setting\",<mode>";
 * setUeDataCentric "AT+QNVFW=\"/nv/item_files/modem/mmode/ue_usage_setting\",01"; setQNVFWIMSoff
 * "AT+QNVFW=\"/nv/item_files/ims/IMS_enable\",00"; setQCFGIMSoff "AT+QCFG=\"ims\",2";
 * setSMSDisable "AT+QNVFW=\"/nv/item_files/modem/mmode/sms_only\",00". */
QUORVEL_API int quorvel_setUeUsage_wRetry(unsigned int mode, signed char count);
QUORVEL_API int quorvel_setUeDataCentric_wRetry(signed char count);
QUORVEL_API int quorvel_setQNVFWIMSoff_wRetry(signed char count);
QUORVEL_API int quorvel_setQCFGIMSoff_wRetry(signed char count);
QUORVEL_API int quorvel_setSMSDisable_wRetry(signed char count);
/* Service domain 2 ("AT+QCFG=\"servicedomain\",2,1"). 0 when the module
 * answered, also with ERROR; -1 without an answer.
 * Commands: "AT+QCFG=\"servicedomain\",2,1". */
QUORVEL_API int quorvel_setDATA_ONLY_wRetry(signed char count);
/* The UE usage, IMS and SMS-only NV items and the service domain into
 * *value. 0 with the value; -1 with *value = -1 when the reply names the
 * item or setting without a number; -1 with *value untouched when there
 * was no complete answer or it does not name it. A null value prints
 * "Error: Invalid status pointer (NULL)" and gives -1. When the port cannot
 * be opened the NV readers print "Error: Unable to open port: <path>".
 * Commands: getUeUsage "AT+QNVFR=\"/nv/item_files/modem/mmode/ue_usage_setting\""; getQNVFRIMS
 * "AT+QNVFR=\"/nv/item_files/ims/IMS_enable\""; getQNVFRSMS
 * "AT+QNVFR=\"/nv/item_files/modem/mmode/sms_only\""; getservicedomain
 * "AT+QCFG=\"servicedomain\"". */
QUORVEL_API int quorvel_getUeUsage_wRetry(int *value, signed char count);
QUORVEL_API int quorvel_getQNVFRIMS_wRetry(int *value, signed char count);
QUORVEL_API int quorvel_getQNVFRSMS_wRetry(int *value, signed char count);
QUORVEL_API int quorvel_getservicedomain_wRetry(int *value, signed char count);

/* ------------------------------------------------------------------------
 * Data counter
 *
 * The module counts the bytes of packet data it carries. These three
 * exports repeat until a result of 0: at most count + 1 attempts, each one
 * that does not give 0 followed by a 100 ms pause.
 * ------------------------------------------------------------------------ */

/* The module's two totals, stored whole as 64-bit numbers (both required:
 * a null one prints "Erro: parametro invalido: ponteiro NULL" and gives -1).
 * Note the order: first_total receives the first number of the module's
 * reply, second_total the second. 0 with both written; -1 when the reply
 * does not carry exactly the two numbers whole, and then each number that
 * was read before the line ended or went wrong is still written (a reply
 * "+QGDCNT: 12" leaves 12 in *first_total and *second_total untouched).
 * Commands: "AT+QGDCNT?". */
QUORVEL_API int quorvel_getDataConsumption_wRetry(uint64_t *second_total, uint64_t *first_total,
                                                  signed char count);
/* Resets both totals. 0 when the module said OK and the reply carries
 * "QGDCNT" (the echo of the command): with the module's echo off, -1.
 * Commands: "AT+QGDCNT=0". */
QUORVEL_API int quorvel_resetDataCount_wRetry(signed char count);
/* Sets the module's automatic saving of the totals to auto_save, sent as
 * it is (the module takes 0, never, or 30 to 65535 seconds). 0 when the
 * module said OK, -1 otherwise.
 * Commands: "AT+QAUGDCNT=<auto_save>". */
QUORVEL_API int quorvel_setAutoSaveDataCount_wRetry(int auto_save, signed char count);

#ifdef __cplusplus
}
#endif

#endif /* QUORVEL_H */
