/* read_channel: reads one analog input of an Orphy GTS box, in volts.
 *
 *   read_channel PORT [CHANNEL]      read_channel /dev/ttyUSB0 A3
 *
 * PORT is a device path or Com1: .. Com5:; CHANNEL is A0 .. A7 (A0 when left
 * out). Prints "A3 = 1.234567 V"; on failure, what went wrong on standard
 * error and exit status 1.
 *
 * Against the installed library:
 *   cc read_channel.c $(pkg-config --cflags --libs orphy) -o read_channel
 */
#include <stdio.h>

#include <orphy/orphy.h>

static int report(const char *port, orphy_status status)
{
    char detail[512];
    /* The last error names the port and the system's reason. */
    orphy_last_error(detail, sizeof detail);
    if (detail[0] != '\0')
        fprintf(stderr, "read_channel: %s: %s\n", orphy_status_text(status), detail);
    else
        fprintf(stderr, "read_channel: %s: %s\n", port, orphy_status_text(status));
    return 1;
}

int main(int argc, char **argv)
{
    const char *port;
    const char *name;
    const char *unit;
    orphy_channel channel;
    orphy_box *box = NULL;
    orphy_status status;
    double volts = 0.0;

    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: read_channel PORT [A0..A7]   (library %s)\n", orphy_version());
        return 2;
    }
    port = argv[1];
    if (orphy_parse_channel(argc > 2 ? argv[2] : "A0", 0, &channel) != ORPHY_OK ||
        channel.kind != ORPHY_ANALOG_VOLTS) {
        fprintf(stderr, "read_channel: %s is no analog input (A0..A7)\n", argv[2]);
        return 2;
    }

    status = orphy_open(port, &box);
    if (status != ORPHY_OK)
        return report(port, status);
    status = orphy_read_volts(box, channel.number, &volts);
    if (status == ORPHY_OK) {
        orphy_channel_name(channel, &name, &unit);
        printf("%s = %.6f %s\n", name, volts, unit);
    } else {
        report(port, status);
    }
    orphy_close(box);
    return status == ORPHY_OK ? 0 : 1;
}
