/* An automation protocol plug-in for the tests, built with the project as an
 * independent library: its protocol carries one axis per datagram as the
 * text "<axis id> <position>", which it hands back as the axis id (four
 * bytes) and the position (eight bytes), both in the host's byte order.
 * Decoding takes half a millisecond, as a real protocol's parsing might, so
 * that a receiver is nearly always inside the library when it is unloaded. */
#define _POSIX_C_SOURCE 199309L
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define AXIS_PLUGIN_NAME "axis_text"

void get_name(char* buffer, uint64_t* length)
{
    const size_t needed = sizeof AXIS_PLUGIN_NAME;
    size_t n = needed;
    if (n > *length)
        n = (size_t)*length;
    memcpy(buffer, AXIS_PLUGIN_NAME, n);
    *length = n;
}

_Bool process_packet(const unsigned char* data, uint64_t length, unsigned char* out, uint64_t* out_length)
{
    char text[64];
    int32_t axis = 0;
    double position = 0.0;
    char rest = 0;
    const struct timespec work = {0, 500000};
    nanosleep(&work, NULL);
    if (!data || !out || !out_length || length == 0 || length >= sizeof text || *out_length < 12)
        return 0;
    memcpy(text, data, (size_t)length);
    text[length] = '\0';
    if (sscanf(text, "%d %lf %c", &axis, &position, &rest) != 2)
        return 0;
    memcpy(out, &axis, 4);
    memcpy(out + 4, &position, 8);
    *out_length = 12;
    return 1;
}
