/* list_ports: the serial ports of this machine, as liborphy finds them
 * (nothing is opened), one a line: path, the ComN: that leads there, and for
 * a USB adapter its maker, product and /dev/serial/by-id name.
 *
 *   cc list_ports.c $(pkg-config --cflags --libs orphy) -o list_ports
 */
#include <stdio.h>
#include <stdlib.h>

#include <orphy/orphy.h>

int main(void)
{
    orphy_port_info *ports = NULL;
    size_t count = 0;
    size_t capacity = 0;
    size_t i;
    orphy_status status;

    /* Asked twice when ports appear between the count and the list. */
    do {
        free(ports);
        capacity = count + 4;
        ports = (orphy_port_info *)malloc(capacity * sizeof *ports);
        if (ports == NULL)
            return 1;
        status = orphy_list_ports(ports, capacity, &count);
    } while (status == ORPHY_ERR_TOO_SMALL);
    if (status != ORPHY_OK) {
        fprintf(stderr, "list_ports: %s\n", orphy_status_text(status));
        free(ports);
        return 1;
    }
    for (i = 0; i < count; ++i) {
        printf("%s", ports[i].path);
        if (ports[i].com_number != 0)
            printf("  Com%d:", ports[i].com_number);
        if (ports[i].manufacturer[0] != '\0' || ports[i].product[0] != '\0')
            printf("  %s %s", ports[i].manufacturer, ports[i].product);
        if (ports[i].by_id[0] != '\0')
            printf("  %s", ports[i].by_id);
        printf("\n");
    }
    if (count == 0)
        printf("no serial port found\n");
    free(ports);
    return 0;
}
