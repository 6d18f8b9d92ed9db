/* What a C host may do that the library's C++ must take as it comes: any int
 * stored in an enum field, any double as a value. Built with the build's
 * sanitizers, so undefined behaviour inside the library ends the run. */
#define _XOPEN_SOURCE 600
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <orphy/orphy.h>

static int failures = 0;

static void expect(int condition, const char *what)
{
    if (!condition) {
        fprintf(stderr, "c_caller: %s\n", what);
        ++failures;
    }
}

int main(void)
{
    static const int kinds[] = {3, 9, -1, 0x7fffffff};
    static const double refused_volts[] = {1e240, -7.1e240, 1e19, -9.3e18, 5.5, -0.25};
    orphy_channel channel;
    orphy_box *box = NULL;
    orphy_port_details details[1];
    size_t count = 0;
    const char *name;
    double value = 0.0;
    size_t i;
    int master;

    for (i = 0; i < sizeof kinds / sizeof kinds[0]; ++i) {
        memset(&channel, 0, sizeof channel);
        *(int *)&channel.kind = kinds[i];
        name = "untouched";
        expect(orphy_channel_name(channel, &name, NULL) == ORPHY_ERR_REFUSED, "a kind out of range named");
        expect(strcmp(name, "untouched") == 0, "a refused name written");
    }

    /* A pseudo-terminal with nothing behind it: refused values are refused
     * before anything is sent, so no box is needed. */
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        perror("c_caller: posix_openpt");
        return 1;
    }
    if (orphy_open(ptsname(master), &box) != ORPHY_OK) {
        fprintf(stderr, "c_caller: cannot open %s\n", ptsname(master));
        return 1;
    }
    for (i = 0; i < sizeof refused_volts / sizeof refused_volts[0]; ++i)
        expect(orphy_set_volts(box, refused_volts[i], NULL) == ORPHY_ERR_REFUSED, "volts out of range not refused");
    /* Nothing answers on this line: a read that were sent would wait 1 s. */
    expect(orphy_read_volts(box, 8, &value) == ORPHY_ERR_REFUSED, "channel 8 not refused");
    orphy_close(box);
    close(master);

    /* Cleanup paths may close what they never opened, as with free(NULL). */
    expect(orphy_close(NULL) == ORPHY_OK, "orphy_close(NULL) not a no-op");
    /* An entry smaller than any version of the struct is refused, not overrun. */
    expect(orphy_list_port_details(details, ORPHY_PORT_DETAILS_MIN_SIZE - 1, 1, &count) == ORPHY_ERR_ARGUMENT,
           "a short port entry taken");
    if (failures == 0)
        printf("c_caller: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
