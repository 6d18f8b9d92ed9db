/* Processor time of orphy_read_volts(box, 0) calls, one line per call:
 * "cpu_us=<process CPU time of the call> wall_us=<its wall time>", then
 * "clock_cpu_us=..." lines: what reading the clocks alone costs after a
 * 0.1 s sleep (as each call starts), which the figures do not count.
 * The reference that bench/python_bench.py sets box.volts(0) beside.
 *   orphy-bench-library-cpu PORT CALLS */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "orphy/orphy.h"

static double microseconds(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

int main(int argc, char **argv) {
    orphy_box *box;
    orphy_status status;
    int calls, i;
    if (argc != 3 || (calls = atoi(argv[2])) < 1) {
        fprintf(stderr, "usage: %s PORT CALLS\n", argv[0]);
        return 2;
    }
    status = orphy_open(argv[1], &box);
    if (status != ORPHY_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], orphy_status_text(status));
        return 1;
    }
    for (i = 0; i < calls; i++) {
        double volts, cpu = microseconds(CLOCK_PROCESS_CPUTIME_ID), wall = microseconds(CLOCK_MONOTONIC);
        status = orphy_read_volts(box, 0, &volts);
        cpu = microseconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
        wall = microseconds(CLOCK_MONOTONIC) - wall;
        if (status != ORPHY_OK) {
            fprintf(stderr, "read: %s\n", orphy_status_text(status));
            orphy_close(box);
            return 1;
        }
        printf("cpu_us=%.3f wall_us=%.3f volts=%.17g\n", cpu, wall, volts);
    }
    orphy_close(box);
    for (i = 0; i < 10; i++) {
        struct timespec pause = {0, 100000000};
        double cpu;
        nanosleep(&pause, NULL);
        cpu = microseconds(CLOCK_PROCESS_CPUTIME_ID);
        cpu = microseconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
        printf("clock_cpu_us=%.3f\n", cpu);
    }
    return 0;
}
