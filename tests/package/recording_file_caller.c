/* The Recording files calls from C on every build, Windows' orphy.dll under
 * Wine included: the wall-time text must name the same moment as the
 * seconds it was made from, whatever the machine's zone, and a station's
 * row must come back from the reader as written. Exits 0 when all holds. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "orphy/orphy.h"

static int failures = 0;

static void fail(const char *what, const char *detail) {
    fprintf(stderr, "FAIL %s: %s\n", what, detail);
    ++failures;
}

/* Days from 1970-01-01 to the civil date (proleptic Gregorian). */
static long long days_from_civil(long long y, unsigned m, unsigned d) {
    long long era;
    unsigned yoe, doy, doe;
    y -= m <= 2;
    era = (y >= 0 ? y : y - 399) / 400;
    yoe = (unsigned)(y - era * 400);
    doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe - 719468;
}

/* The text read back as UTC milliseconds; -1 when it is not in the form. */
static long long text_milliseconds(const char *text) {
    int year, month, day, hour, minute, second, millis, offset_hours, offset_minutes;
    char sign;
    long long local;
    if (strlen(text) != 29 ||
        sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%2d:%2d", &year, &month, &day, &hour, &minute, &second, &millis,
               &sign, &offset_hours, &offset_minutes) != 10 ||
        (sign != '+' && sign != '-'))
        return -1;
    local = ((days_from_civil(year, (unsigned)month, (unsigned)day) * 24 + hour) * 60 + minute) * 60 + second;
    local -= (sign == '-' ? -1 : 1) * (offset_hours * 3600LL + offset_minutes * 60LL);
    return local * 1000 + millis;
}

static void check_wall_times(void) {
    /* Every 13 days and a bit from 2001 to 2039: both sides of each
     * daylight-saving change of the zone, whatever it is. */
    double seconds;
    char text[ORPHY_WALL_TIME_SIZE];
    for (seconds = 978307200.123; seconds < 2208988800.0; seconds += 13 * 86400.0 + 3607.25) {
        long long expected = (long long)floor(seconds * 1000.0);
        if (orphy_format_wall_time(seconds, text, sizeof text) != ORPHY_OK) {
            fail("orphy_format_wall_time", "refused a moment of this century");
            return;
        }
        if (text_milliseconds(text) != expected) {
            fail("wall time names another moment", text);
            return;
        }
    }
    orphy_format_wall_time(1797408000.5, text, sizeof text);
    printf("wall time of 1797408000.5 here: %s\n", text);
}

static void check_station_row(void) {
    orphy_file_column columns[2];
    orphy_file_writer *writer = NULL;
    orphy_file_table *table = NULL;
    orphy_file_row row;
    double values[2];
    const char *line = NULL, *time = NULL, *status = NULL;
    const double *read = NULL;
    size_t length = 0, header_length = 0, line_number = 0;
    char file[512];
    columns[0].name = "T";
    columns[0].unit = "\xC2\xB0" "C";
    columns[1].name = "A0";
    columns[1].unit = "V";
    if (orphy_file_writer_new(ORPHY_FILE_CSV_SEMICOLON, columns, 2, 0.5, &writer) != ORPHY_OK ||
        orphy_file_writer_header(writer, &line, &length) != ORPHY_OK) {
        fail("writer", "not made");
        return;
    }
    memcpy(file, line, length);
    header_length = length;
    memset(&row, 0, sizeof row);
    values[0] = 21.0;
    values[1] = 2.5098039215686274;
    row.elapsed_seconds = -1.5;
    row.time_text = "2026-12-15T10:20:01.000+01:00";
    row.values = values;
    row.note = "A3: box silent";
    if (orphy_file_writer_row(writer, &row, sizeof row, &line, &length) != ORPHY_OK ||
        strncmp(line, "-1,5;2026-12-15T10:20:01.000+01:00;21,0;2,5098039215686274;A3: box silent\n", length) != 0) {
        fail("station row", line == NULL ? "refused" : line);
    } else {
        memcpy(file + header_length, line, length);
        if (orphy_file_read(file, header_length + length, &table, &line_number) != ORPHY_OK ||
            orphy_file_table_values(table, 1, &read) != ORPHY_OK || read[0] != values[1] ||
            orphy_file_table_row_texts(table, 0, &time, &status) != ORPHY_OK ||
            strcmp(time, row.time_text) != 0 || strcmp(status, row.note) != 0)
            fail("station row read back", "differs");
    }
    orphy_file_table_free(table);
    orphy_file_writer_free(writer);
}

int main(void) {
    check_wall_times();
    check_station_row();
    if (failures == 0) printf("recording files: all held\n");
    return failures == 0 ? 0 : 1;
}
