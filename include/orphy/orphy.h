/* liborphy: the Orphy GTS box for host programs.
 *
 * One orphy_box is one open box: its serial port and everything the driver
 * remembers about it (output level, output bits, last reply). A program may
 * hold several boxes on several ports at once.
 *
 * Every call returns an orphy_status; values come back through out-parameters
 * and are written only when the call returns ORPHY_OK. A reading that failed
 * has no value: there are no in-band failure numbers here.
 *
 * Threads: each box has its own lock. Calls on one box from several threads
 * are serialised (one exchange at a time on the line); calls on different
 * boxes run in parallel. orphy_record_stop may be called from any thread and
 * from a signal handler.
 *
 * The exchanges are those of the one-shot programs, byte for byte: the same
 * commands, pauses and one-second reply limit, at 9600 baud, 8 data bits, no
 * parity, one stop bit.
 *
 * C89: no // comments, no declarations after statements, no bool.
 */
#ifndef ORPHY_ORPHY_H
#define ORPHY_ORPHY_H

#include <stddef.h>

#if defined(_WIN32)
#  if defined(ORPHY_BUILDING_LIBRARY)
#    define ORPHY_API __declspec(dllexport)
#  elif defined(ORPHY_STATIC)
#    define ORPHY_API
#  else
#    define ORPHY_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define ORPHY_API __attribute__((visibility("default")))
#else
#  define ORPHY_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define ORPHY_VERSION_MAJOR 1
#define ORPHY_VERSION_MINOR 1
#define ORPHY_VERSION_PATCH 0

typedef enum orphy_status {
    ORPHY_OK = 0,
    ORPHY_ERR_ARGUMENT = 1,        /* a NULL pointer, an empty or over-long path, bad options */
    ORPHY_ERR_NO_PORT = 2,         /* nothing at that path, or an unknown ComN: */
    ORPHY_ERR_NOT_SERIAL = 3,      /* the path is no character device (file, folder, FIFO) */
    ORPHY_ERR_PERMISSION = 4,      /* the user may not open the device (dialout group) */
    ORPHY_ERR_BUSY = 5,            /* another program holds the port */
    ORPHY_ERR_OPEN_FAILED = 6,     /* any other reason the system gave; see orphy_last_error */
    ORPHY_ERR_PORT_LOST = 7,       /* the port went away while open (adapter pulled out) */
    ORPHY_ERR_SILENT = 8,          /* no carriage return within the one-second reply limit */
    ORPHY_ERR_BAD_REPLY = 9,       /* the reply held no number */
    ORPHY_ERR_REFUSED = 10,        /* channel or value out of range: nothing was sent */
    ORPHY_ERR_CLOSED = 11,         /* the box was closed, or was never opened */
    ORPHY_ERR_NO_MEMORY = 12,
    ORPHY_ERR_INTERVAL_TOO_SHORT = 13, /* shorter than one scan of the channels */
    ORPHY_ERR_STOPPED = 14,        /* orphy_record_next: the recording has ended */
    ORPHY_ERR_TOO_SMALL = 15,      /* an output array was too small; the count says how many */
    ORPHY_ERR_SEVERAL_BOXES = 16,  /* orphy_find_box: more than one port has a box */
    ORPHY_ERR_NO_TRIGGER = 17      /* orphy_record_next: the trigger did not come within its time-out */
} orphy_status;

/* A fixed English text for a status ("port busy"); never NULL. */
ORPHY_API const char *orphy_status_text(orphy_status status);

/* The library's version, "MAJOR.MINOR.PATCH" ("1.0.0"). */
ORPHY_API const char *orphy_version(void);

/* What went wrong last in this thread, in words, with the path and the
 * system's reason ("/dev/ttyUSB0: permission denied: add your user to the
 * 'dialout' group"). Every call sets it: empty after a call that succeeded,
 * this call's own words after one that failed, never an earlier call's.
 * The exceptions leave it as it was: orphy_last_error, orphy_status_text,
 * orphy_version, and orphy_record_stop (which may run in a signal handler).
 * Copies at most size - 1 bytes and a NUL; returns the full length. */
ORPHY_API size_t orphy_last_error(char *text, size_t size);

/* ---- Sessions ---------------------------------------------------------- */

typedef struct orphy_box orphy_box;

/* Opens a box. port is a device path ("/dev/ttyUSB0") or "Com1:" .. "Com5:",
 * which mean the same as for the one-shot programs (ORPHY_COMn, then the
 * build's paths; on Windows, the system's COM ports). Nothing is sent.
 * *box is set to NULL on failure. */
ORPHY_API orphy_status orphy_open(const char *port, orphy_box **box);

/* Closes the port and releases the box. Later calls that pass the same
 * pointer return ORPHY_ERR_CLOSED (a handle is never given out twice). A
 * recording on the box ends: its orphy_record_next returns ORPHY_ERR_CLOSED.
 * orphy_close(NULL) does nothing and returns ORPHY_OK, as free(NULL). */
ORPHY_API orphy_status orphy_close(orphy_box *box);

/* Opens the box's port again (after ORPHY_ERR_PORT_LOST). */
ORPHY_API orphy_status orphy_reopen(orphy_box *box);

/* The path the box opened ("ComN:" resolved). */
ORPHY_API orphy_status orphy_port_path(orphy_box *box, const char **path);

/* ---- Channels ---------------------------------------------------------- */

#define ORPHY_ANALOG_INPUTS 8
#define ORPHY_BINARY_INPUTS 6
#define ORPHY_BINARY_OUTPUTS 6

/* A channel or value out of range is refused before anything is sent or
 * waited for. A reply that is not a number (or that holds bytes no box
 * sends, such as NUL or 0xFF) gives ORPHY_ERR_BAD_REPLY; no carriage return
 * within the reply limit, ORPHY_ERR_SILENT. Once the line has hung up or
 * failed, every exchange gives ORPHY_ERR_PORT_LOST at once, without waiting,
 * until orphy_reopen succeeds. */

/* Analog input 0..7 in volts (the 0.1 s pause, the command, the reply). */
ORPHY_API orphy_status orphy_read_volts(orphy_box *box, int channel, double *volts);
/* Analog input 0..7 as the box's count (the command, a 0.2 s wait, one read:
 * what has not arrived by then, CR included, makes it ORPHY_ERR_SILENT). */
ORPHY_API orphy_status orphy_read_raw(orphy_box *box, int channel, int *count);
/* Binary input 0..5: 0 or 1 (any other number is ORPHY_ERR_BAD_REPLY). */
ORPHY_API orphy_status orphy_read_bit(orphy_box *box, int channel, int *bit);

/* The analog output: level 0..255 for 0..5 V. */
ORPHY_API orphy_status orphy_set_level(orphy_box *box, int level);
/* Volts 0..5, sent as the nearest level (ties to even); *level_sent may be NULL. */
ORPHY_API orphy_status orphy_set_volts(orphy_box *box, double volts, int *level_sent);
/* What the driver last sent to the output (the box is not asked). */
ORPHY_API orphy_status orphy_output_level(orphy_box *box, int *level);
/* Binary output 0..5 on (non-zero) or off. */
ORPHY_API orphy_status orphy_set_bit(orphy_box *box, int channel, int on);
/* What the driver last sent to binary output 0..5. */
ORPHY_API orphy_status orphy_output_bit(orphy_box *box, int channel, int *on);

typedef enum orphy_channel_kind {
    ORPHY_ANALOG_VOLTS = 0,   /* "A0".."A7", unit "V" */
    ORPHY_ANALOG_RAW = 1,     /* "A0".."A7" read as counts, no unit */
    ORPHY_BINARY_INPUT = 2    /* "B0".."B5", no unit */
} orphy_channel_kind;

typedef struct orphy_channel {
    orphy_channel_kind kind;
    int number;
} orphy_channel;

/* Reads "A0".."A7" or "B0".."B5" (case ignored); raw != 0 makes an analog
 * channel ORPHY_ANALOG_RAW. ORPHY_ERR_REFUSED for any other text. */
ORPHY_API orphy_status orphy_parse_channel(const char *text, int raw, orphy_channel *channel);
/* "A0", "B2"; the unit "V" for volts, "" otherwise. Static texts. */
ORPHY_API orphy_status orphy_channel_name(orphy_channel channel, const char **name, const char **unit);

/* ---- Ports of this machine --------------------------------------------- */

typedef struct orphy_port_info {
    char path[256];          /* /dev/ttyUSB0, /dev/ttyS0 */
    char by_id[256];         /* /dev/serial/by-id/... or "" */
    char manufacturer[128];  /* USB maker, or "" */
    char product[128];       /* USB product, or "" */
    int com_number;          /* 1..5 when ComN: leads here, else 0 */
} orphy_port_info;

/* Lists the serial ports present (nothing is opened). Writes at most
 * capacity entries; *count is the number found. ORPHY_ERR_TOO_SMALL when
 * capacity < *count (the first capacity entries are written). */
ORPHY_API orphy_status orphy_list_ports(orphy_port_info *ports, size_t capacity, size_t *count);

/* Growing structs: the structs above and below keep their 1.0 layout for
 * good, so programs built against 1.0 keep working. What a port gains comes
 * through orphy_port_details, which the caller passes with its size as the
 * caller compiled it (sizeof): later versions add fields at its end, the
 * library writes only the bytes the caller has room for and zeroes the rest
 * of each entry, and a field the library does not know stays 0. */
typedef struct orphy_port_details {
    char path[256];          /* as in orphy_port_info */
    char by_id[256];
    char manufacturer[128];
    char product[128];
    int com_number;
    int usb_vendor_id;       /* 0x0403 (FTDI); 0 when no USB device is behind the port */
    int usb_product_id;      /* 0x6001; 0 likewise */
    char serial_number[128]; /* the USB device's serial number, or "" */
} orphy_port_details;

/* The smallest entry_size orphy_list_port_details takes (the 1.0 details). */
#define ORPHY_PORT_DETAILS_MIN_SIZE (offsetof(orphy_port_details, serial_number) + 128)

/* orphy_list_ports with the details: entry i is at (char *)ports + i * entry_size.
 * ORPHY_ERR_ARGUMENT when entry_size < ORPHY_PORT_DETAILS_MIN_SIZE. */
ORPHY_API orphy_status orphy_list_port_details(orphy_port_details *ports, size_t entry_size, size_t capacity,
                                               size_t *count);

/* Opens the port, asks binary input 0 and closes: *answers is 1 when a
 * number came back. Writes to the device: call it only when asked to. */
ORPHY_API orphy_status orphy_probe(const char *port, int *answers);

/* Looks for the box, for a caller that was asked to ("--port auto"): probes
 * the likely ports only, the USB serial adapters and the ports that Com1: ..
 * Com5: lead to, as orphy_probe does (writes to each). Writes the path of
 * the one port where a box answers into port (size bytes with its NUL).
 * ORPHY_ERR_NO_PORT when no box answers, ORPHY_ERR_SEVERAL_BOXES when more
 * than one does: orphy_last_error then names each port tried and what it
 * answered. */
ORPHY_API orphy_status orphy_find_box(char *port, size_t size);

/* ---- Recording --------------------------------------------------------- */

/* Samples start on absolute deadlines t0 + k * interval on the monotonic
 * clock. A tick whose deadline has passed when the previous scan ends is
 * skipped and counted, never made up. A reading that fails leaves its cell
 * without a value (its status says why); when the port is lost the
 * recording goes on with empty cells and tries to reopen it every 0.5 s. */

typedef struct orphy_record_options {
    const orphy_channel *channels;
    size_t channel_count;          /* 1 .. 16 */
    double interval_seconds;       /* > 0 and >= orphy_record_min_interval */
    unsigned long samples;         /* ticks to record; 0: use duration_seconds */
    double duration_seconds;       /* ticks with k * interval < duration; 0: use samples;
                                      HUGE_VAL (math.h, infinity): until orphy_record_stop
                                      or the callback ends it */
} orphy_record_options;             /* exactly one of samples and duration_seconds is set */

typedef struct orphy_sample {
    unsigned long tick;            /* k: this sample's deadline is t0 + k * interval */
    double elapsed_seconds;        /* k * interval: the schedule's time of the sample */
    double wall_seconds;           /* when the scan started: seconds since 1970-01-01 UTC */
    double lateness_seconds;       /* how late the scan started after its deadline */
    size_t channel_count;
    const double *values;          /* values[i] is meaningful when statuses[i] == ORPHY_OK */
    const orphy_status *statuses;  /* valid until the next call on the recording */
} orphy_sample;

typedef struct orphy_record_summary {
    unsigned long samples;         /* rows delivered */
    unsigned long skipped;         /* ticks skipped because a scan overran */
    unsigned long missing;         /* rows with at least one reading missing */
    int stopped_early;             /* orphy_record_stop ended it */
} orphy_record_summary;

typedef struct orphy_recording orphy_recording;

/* The shortest interval for these channels: each reading's pauses plus its
 * bytes on the line. */
ORPHY_API orphy_status orphy_record_min_interval(const orphy_channel *channels, size_t channel_count,
                                                 double *seconds);

/* A recording handle is a token, as a box handle is: once freed it is never
 * given out again, and calls that pass it return ORPHY_ERR_CLOSED without
 * touching freed memory. So orphy_record_stop from a signal handler or
 * another thread may race orphy_record_free safely; a free while
 * orphy_record_next runs on another thread makes that call return
 * ORPHY_ERR_STOPPED, and the recording goes once it has. */

/* The shortest interval this box keeps for these channels, measured: a real
 * box answers later than the line alone allows (a USB serial adapter holds
 * each reply for up to its latency timer, often 16 ms). Times 4 scans back
 * to back (their readings are sent; their values are dropped) and gives the
 * slowest scan plus as much again of its time beyond the fixed pauses, plus
 * 10 ms a reading for the host, rounded up to the millisecond and never below
 * orphy_record_min_interval. slowest_scan_seconds may be NULL. A reading
 * that fails ends it with its status (orphy_last_error names the channel). */
ORPHY_API orphy_status orphy_record_measure_interval(orphy_box *box, const orphy_channel *channels,
                                                     size_t channel_count, double *interval_seconds,
                                                     double *slowest_scan_seconds);

/* Checks the options (nothing is sent when they are refused);
 * ORPHY_ERR_CLOSED when the box is closed. t0 is the
 * moment of the first orphy_record_next call, so that setting up between the
 * two never makes the first sample late. */
ORPHY_API orphy_status orphy_record_start(orphy_box *box, const orphy_record_options *options,
                                          orphy_recording **recording);
/* Waits for the next deadline, takes the scan and fills *sample.
 * ORPHY_ERR_STOPPED when the recording has run its course or was stopped;
 * ORPHY_ERR_CLOSED, from then on, when its box was closed (the row in
 * progress is dropped: it could hold no reading). */
ORPHY_API orphy_status orphy_record_next(orphy_recording *recording, orphy_sample *sample);
/* Ends the recording: a waiting orphy_record_next returns at once, a scan in
 * progress finishes its row first. Async-signal-safe and thread-safe: no
 * lock, no allocation. ORPHY_ERR_CLOSED for a freed recording. */
ORPHY_API orphy_status orphy_record_stop(orphy_recording *recording);
ORPHY_API orphy_status orphy_record_get_summary(orphy_recording *recording, orphy_record_summary *summary);
/* The ticks the recording takes when it runs its course: the samples asked
 * for, or those within the duration; 0 for one that runs until stopped. */
ORPHY_API orphy_status orphy_record_ticks(orphy_recording *recording, unsigned long *ticks);
ORPHY_API void orphy_record_free(orphy_recording *recording);

/* The whole recording in one call: on_sample gets each row as it is taken
 * (return non-zero from it to stop). summary may be NULL. ORPHY_OK when it
 * ran its course or was stopped; ORPHY_ERR_CLOSED when the box was closed. */
typedef int (*orphy_sample_callback)(const orphy_sample *sample, void *user);
ORPHY_API orphy_status orphy_record(orphy_box *box, const orphy_record_options *options,
                                    orphy_sample_callback on_sample, void *user,
                                    orphy_record_summary *summary);

/* ---- Recording: units, trigger, output actions ------------------------- */

/* Set up between orphy_record_start and the first orphy_record_next (t0 is
 * taken at that call, so setting up costs nothing); afterwards they give
 * ORPHY_ERR_ARGUMENT. Each refuses what cannot work before anything is sent,
 * with the reason in orphy_last_error: ORPHY_ERR_REFUSED for a channel,
 * output or value out of range, ORPHY_ERR_ARGUMENT for the rest. */

/* A channel in its own units: value = scale * reading + offset, where the
 * reading is volts (counts for ORPHY_ANALOG_RAW). A binary input takes a
 * name only (scale 1, offset 0). name and unit are UTF-8, copied; NULL or ""
 * keep the channel's own ("A0", "V"); name at most 63 bytes, unit at most
 * 15, neither with control characters. scale is finite and not 0. */
typedef struct orphy_calibration {
    const char *name;              /* "T" */
    const char *unit;              /* "°C" */
    double scale;
    double offset;
} orphy_calibration;

/* Sets calibration->scale and ->offset (nothing else) from two reference
 * points: value1 at reading1, value2 at reading2 ("0 °C at 0.52 V, 100 °C
 * at 1.52 V"). ORPHY_ERR_REFUSED for two equal readings or a number that is
 * not finite. */
ORPHY_API orphy_status orphy_calibration_from_points(double reading1, double value1, double reading2, double value2,
                                                     orphy_calibration *calibration);

/* index: among the recording's channels (0 .. channel_count - 1). From then
 * on sample values are in the calibration's unit. */
ORPHY_API orphy_status orphy_record_set_calibration(orphy_recording *recording, size_t index,
                                                    const orphy_calibration *calibration);

/* The name and unit of a recorded channel as the file heads its column:
 * "T" and "°C", or "A0" and "V" without a calibration. Valid until the
 * recording is freed. */
ORPHY_API orphy_status orphy_record_column(orphy_recording *recording, size_t index, const char **name,
                                           const char **unit);

typedef enum orphy_trigger_edge {
    ORPHY_TRIGGER_RISING = 0,      /* an earlier reading below level, this one at or above */
    ORPHY_TRIGGER_FALLING = 1      /* an earlier reading above level, this one at or below */
} orphy_trigger_edge;

/* Start the schedule when a channel crosses a level. Until then the
 * channels are scanned at the recording's interval; the last samples_before
 * of those scans are kept and come first, with elapsed_seconds < 0. The
 * scan that crosses is the row at elapsed 0; samples or duration count from
 * it. tick counts from the first row delivered. A reading that fails never
 * crosses, nor makes the next one cross. */
typedef struct orphy_trigger {
    size_t channel_index;          /* among the recording's channels */
    double level;                  /* in the channel's unit after its calibration; 0..1 for a binary input */
    orphy_trigger_edge edge;
    unsigned long samples_before;  /* 0 .. 100000 */
    double timeout_seconds;        /* > 0 from the first orphy_record_next; HUGE_VAL: until stopped */
} orphy_trigger;

/* With no crossing by the time-out, orphy_record_next returns
 * ORPHY_ERR_NO_TRIGGER (no row was delivered) and the recording has ended. */
ORPHY_API orphy_status orphy_record_set_trigger(orphy_recording *recording, const orphy_trigger *trigger);

typedef enum orphy_action_kind {
    ORPHY_ACTION_OUTPUT_VOLTS = 0, /* value: 0..5 V, sent as orphy_set_volts does */
    ORPHY_ACTION_OUTPUT_LEVEL = 1, /* value: a whole level 0..255 */
    ORPHY_ACTION_BINARY_OUTPUT = 2 /* output: 0..5; value: 1 on, 0 off */
} orphy_action_kind;

/* Something to do to the box during the run, at elapsed at_seconds (from
 * tick 0, or from the trigger). It is performed between scans, at the first
 * moment at or after at_seconds when it fits before the next scan's start;
 * one that finds no such gap within 1 s goes at the next moment free. Refused
 * when at_seconds is not before the last scan of a run with an end, or when
 * the interval leaves no time for it beside the scan. */
typedef struct orphy_action {
    double at_seconds;
    orphy_action_kind kind;
    int output;                    /* ORPHY_ACTION_BINARY_OUTPUT only */
    double value;
} orphy_action;

ORPHY_API orphy_status orphy_record_add_action(orphy_recording *recording, const orphy_action *action);

/* The shortest interval a recording of these channels with these actions
 * takes: one scan (orphy_record_min_interval) plus the time the longest
 * action holds the line, rounded up to the millisecond; the interval
 * orphy_record_add_action asks for. With no action (actions may then be
 * NULL) it is orphy_record_min_interval. An action whose kind, output or
 * value orphy_record_add_action would refuse is refused as there; its time
 * is not looked at. A caller with a measured interval
 * (orphy_record_measure_interval) takes the longer of the two. */
ORPHY_API orphy_status orphy_record_min_interval_with_actions(const orphy_channel *channels, size_t channel_count,
                                                              const orphy_action *actions, size_t action_count,
                                                              double *seconds);

/* What the recording did for an action (index in the order added): *done is
 * 0 until it was performed; then *elapsed_seconds is when it was, on the
 * samples' time, and *result what the box call returned (ORPHY_OK, or
 * ORPHY_ERR_PORT_LOST ...: it is not tried again). elapsed_seconds and
 * result may be NULL. */
ORPHY_API orphy_status orphy_record_action_done(orphy_recording *recording, size_t index, int *done,
                                                double *elapsed_seconds, orphy_status *result);

/* For the sample the last orphy_record_next gave: the readings before
 * calibration (volts, counts, bits), readings[i] meaningful when the
 * sample's statuses[i] == ORPHY_OK; valid until the next call on the
 * recording. */
ORPHY_API orphy_status orphy_record_sample_volts(orphy_recording *recording, const double **readings);

/* For the sample the last orphy_record_next gave: what happened with it, ""
 * when nothing did. "trigger" on the row at elapsed 0; each action performed
 * since the previous row, "output set to 3 V at 2.013 s", "output set to
 * level 128 at 2.013 s", "B3 on at 5.001 s", "B3 not set: port lost at
 * 5.001 s"; several joined by "; ". Valid until the next call on the
 * recording. */
ORPHY_API orphy_status orphy_record_row_note(orphy_recording *recording, const char **note);

/* ---- Setup files ------------------------------------------------------- */

/* A recording's setup as a small JSON file (docs/recording.md): the
 * channels with their names, units and calibrations, and optionally the
 * interval, length, trigger, output actions and keep_volts. One reader for
 * every front end. A file refused names its line (for bad JSON) or its field
 * ("channels[1].points: two points with the same reading") in
 * orphy_last_error, with ORPHY_ERR_ARGUMENT. */
typedef struct orphy_setup orphy_setup;

ORPHY_API orphy_status orphy_setup_parse(const char *text, size_t length, orphy_setup **setup);
/* A file that cannot be read gives ORPHY_ERR_ARGUMENT with its path and
 * the system's reason. */
ORPHY_API orphy_status orphy_setup_read_file(const char *path, orphy_setup **setup);
ORPHY_API void orphy_setup_free(orphy_setup *setup);

/* The channels the setup lists, in its order; the calibration's texts are
 * valid until the setup is freed (a channel without one: scale 1, offset 0,
 * name and unit NULL). */
ORPHY_API orphy_status orphy_setup_channel_count(const orphy_setup *setup, size_t *count);
ORPHY_API orphy_status orphy_setup_channel(const orphy_setup *setup, size_t index, orphy_channel *channel,
                                           orphy_calibration *calibration);
/* The two reference points the setup gives a channel's calibration by, as
 * written ("points" in the file): *has_points 1 and readings[i], values[i]
 * filled; 0 when it gives scale and offset, or no conversion. The line
 * itself is orphy_setup_channel's scale and offset either way. */
ORPHY_API orphy_status orphy_setup_channel_points(const orphy_setup *setup, size_t index, int *has_points,
                                                  double readings[2], double values[2]);
/* What the setup says of the schedule, 0 where it says nothing; a run until
 * stopped gives duration_seconds HUGE_VAL. keep_volts: 0 or 1. */
ORPHY_API orphy_status orphy_setup_schedule(const orphy_setup *setup, double *interval_seconds,
                                            unsigned long *samples, double *duration_seconds, int *keep_volts);
/* The setup's trigger, *has_trigger 0 when it has none; its channel_index
 * is among the setup's channels. */
ORPHY_API orphy_status orphy_setup_trigger(const orphy_setup *setup, int *has_trigger, orphy_trigger *trigger);
ORPHY_API orphy_status orphy_setup_action_count(const orphy_setup *setup, size_t *count);
ORPHY_API orphy_status orphy_setup_action(const orphy_setup *setup, size_t index, orphy_action *action);

/* Gives the recording the setup's calibrations (for each recorded channel
 * the setup describes), its trigger and its actions, with the checks of the
 * calls above; the first refusal ends it (orphy_last_error says which). A
 * trigger on a channel not recorded is refused. */
ORPHY_API orphy_status orphy_setup_apply(const orphy_setup *setup, orphy_recording *recording);
/* ---- Recording files ---------------------------------------------------- */

/* The file orphy record writes, for every front end that writes or reads one:
 *
 *   elapsed (s),time,A0 (V),B2,status
 *   0.000,2026-12-15T10:20:01.000+01:00,2.5098039215686274,1,
 *   0.112,2026-12-15T10:20:01.112+01:00,,,"A0, B2: port lost"
 *
 * The elapsed time with the digits that show every multiple of the interval,
 * the wall-clock time (local, with its offset, milliseconds rounded down),
 * one cell per column (the shortest text that reads back as the same double;
 * a column with a unit keeps a decimal separator on whole numbers; empty
 * when the reading failed) and the status: which columns failed and why,
 * and how many ticks were skipped before the row, parts joined by " / ".
 * A text cell that a spreadsheet would run as a formula (= + - @ TAB CR
 * first) gets an apostrophe in front; one holding the separator, a quote or
 * a line end is quoted. Every line ends with LF.
 *
 * Writers and tables are plain objects: one thread at a time on each, and
 * each freed once. */

typedef enum orphy_file_format {
    ORPHY_FILE_CSV = 0,            /* , with a decimal point */
    ORPHY_FILE_TSV = 1,            /* tab with a decimal point */
    ORPHY_FILE_CSV_SEMICOLON = 2   /* ; with a decimal comma (spreadsheets of comma locales) */
} orphy_file_format;

/* "csv", "tsv", "csv-semicolon"; ORPHY_ERR_ARGUMENT for any other name. */
ORPHY_API orphy_status orphy_parse_file_format(const char *name, orphy_file_format *format);
/* The name orphy_parse_file_format takes; valid for good. */
ORPHY_API orphy_status orphy_file_format_name(orphy_file_format format, const char **name);

/* A column of a file: any name ("A0", "T"), and its unit ("V", "°C"; "" or
 * NULL for none). The header labels it "A0 (V)", or "B2" without a unit. */
typedef struct orphy_file_column {
    const char *name;
    const char *unit;
} orphy_file_column;

/* One row to write. This layout is kept for good: later versions add fields
 * at its end only, and the caller passes sizeof(orphy_file_row) as it was
 * compiled, so a field beyond that size counts as 0 / NULL. */
typedef struct orphy_file_row {
    double elapsed_seconds;        /* the schedule's time; negative before a trigger */
    double wall_seconds;           /* seconds since 1970-01-01 UTC, written in local time */
    const char *time_text;         /* NULL: wall_seconds as orphy_format_wall_time writes it;
                                      else this text in the time cell (a station's own) */
    const double *values;          /* one per column; NaN writes an empty cell */
    const orphy_status *statuses;  /* one per column, or NULL (all ORPHY_OK); a value whose
                                      status is not ORPHY_OK writes an empty cell */
    unsigned long skipped_before;  /* ticks skipped just before this row */
    const char *note;              /* NULL or "": none; else the last part of the status,
                                      after " / " when there are others ("A0: box silent /
                                      output B1 set"). A rebuilt file passes the station's
                                      whole status text here, statuses NULL, skipped 0. */
} orphy_file_row;

/* The smallest row_size the row calls take (the 1.0 row). */
#define ORPHY_FILE_ROW_MIN_SIZE (offsetof(orphy_file_row, note) + sizeof(const char *))

typedef struct orphy_file_writer orphy_file_writer;

/* A writer for columns[0 .. column_count-1] (at least one, each with a
 * name; the texts are copied). interval_seconds (> 0) sets the digits of the
 * elapsed column (0.5: 1, 0.112: 3, at most 6). */
ORPHY_API orphy_status orphy_file_writer_new(orphy_file_format format, const orphy_file_column *columns,
                                             size_t column_count, double interval_seconds,
                                             orphy_file_writer **writer);
ORPHY_API void orphy_file_writer_free(orphy_file_writer *writer);
/* The header line with its LF into the writer's buffer: *line, *length are
 * valid until the next call on the writer. */
ORPHY_API orphy_status orphy_file_writer_header(orphy_file_writer *writer, const char **line, size_t *length);
/* One row's line with its LF, likewise. Once the buffer has grown to the
 * longest line, a row allocates nothing. ORPHY_ERR_ARGUMENT for values NULL,
 * row_size below ORPHY_FILE_ROW_MIN_SIZE, or a wall time
 * orphy_format_wall_time refuses (without time_text). */
ORPHY_API orphy_status orphy_file_writer_row(orphy_file_writer *writer, const orphy_file_row *row, size_t row_size,
                                             const char **line, size_t *length);
/* The row's status text as the status cell holds it before quoting ("" for
 * a full row), likewise; values may be NULL here. */
ORPHY_API orphy_status orphy_file_writer_status(orphy_file_writer *writer, const orphy_file_row *row,
                                                size_t row_size, const char **text, size_t *length);

/* Room for the texts of the two calls below, NUL included. */
#define ORPHY_WALL_TIME_SIZE 32
#define ORPHY_FILE_NUMBER_SIZE 32

/* The time cell's text, "2026-12-15T10:20:01.123+01:00": local time of this
 * machine, milliseconds rounded down, the offset from UTC. ORPHY_ERR_ARGUMENT
 * outside years 1970 .. 9999; ORPHY_ERR_TOO_SMALL when size is too small. */
ORPHY_API orphy_status orphy_format_wall_time(double wall_seconds, char *text, size_t size);
/* A value cell's text in the format: the shortest text that reads back as
 * value, the format's decimal separator, and with keep_decimal a whole
 * number ends in ".0" (",0"). ORPHY_ERR_ARGUMENT for NaN or an infinity. */
ORPHY_API orphy_status orphy_format_file_number(orphy_file_format format, double value, int keep_decimal,
                                                char *text, size_t size);

typedef struct orphy_file_table orphy_file_table;

/* Reads the whole text of a file in any of the three formats (told apart
 * by what follows "elapsed (s)" in the header; blank lines and lines
 * starting with # are passed over; a header alone is a file of no rows).
 * *line (may be NULL) is where reading stopped, from 1: the last line, or
 * the line that is not what such a file holds, for which the call returns
 * ORPHY_ERR_ARGUMENT and orphy_last_error says why. Values are finite and
 * at most 1e15 in size. */
ORPHY_API orphy_status orphy_file_read(const char *text, size_t length, orphy_file_table **table, size_t *line);
ORPHY_API void orphy_file_table_free(orphy_file_table *table);
/* Columns (the header's, without elapsed, time and status) and rows. */
ORPHY_API orphy_status orphy_file_table_size(const orphy_file_table *table, size_t *columns, size_t *rows);
/* Texts valid until the table is freed; unit "" for none. */
ORPHY_API orphy_status orphy_file_table_column(const orphy_file_table *table, size_t column,
                                               orphy_file_column *out);
/* rows elapsed times, in the file's order (never decreasing). */
ORPHY_API orphy_status orphy_file_table_elapsed(const orphy_file_table *table, const double **elapsed);
/* rows values of one column; NaN for an empty cell. */
ORPHY_API orphy_status orphy_file_table_values(const orphy_file_table *table, size_t column,
                                               const double **values);
/* A row's time cell and status cell as read ("" for a file without the
 * status column). */
ORPHY_API orphy_status orphy_file_table_row_texts(const orphy_file_table *table, size_t row, const char **time,
                                                  const char **status);

#ifdef __cplusplus
}
#endif

#endif
