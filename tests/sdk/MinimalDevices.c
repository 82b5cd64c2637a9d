/* The smallest vendor library: every door-lock and police export, in plain C99. Building it with
 * -pedantic -Werror keeps both device headers usable from C. The encoder always writes card 1
 * and never finds a card; the reader always has the same guest. */
#include "sdk/doorlock_device.h"
#include "sdk/police_device.h"

#include <stddef.h>

int doorlock_abi_version(void)
{
    return DOORLOCK_ABI_VERSION;
}

void doorlock_open(void) {}

void doorlock_beep(void) {}

void doorlock_close(void) {}

int doorlock_write_card(const char *register_id, const char *building_code, const char *floor_code, const char *room_no,
                        const char *guest_name, const char *start_time, const char *start_time2, const char *end_time,
                        const char *end_time2, int is_copy, long long *card_no)
{
    (void)register_id, (void)building_code, (void)floor_code, (void)room_no, (void)guest_name;
    (void)start_time, (void)start_time2, (void)end_time, (void)end_time2, (void)is_copy;
    *card_no = 1;
    return DOORLOCK_OK;
}

int doorlock_read_card(long long *card_no)
{
    (void)card_no;
    return DOORLOCK_FAILED;
}

int doorlock_erase_card(void)
{
    return DOORLOCK_FAILED;
}

void doorlock_show_options(void) {}

int police_abi_version(void)
{
    return POLICE_ABI_VERSION;
}

const police_guest *police_scan_guest(void)
{
    static const police_guest guest = {
        "0101",    "2024-05-01 14:00:00", "", "110101199001011234", "Zhang San", "CHN", "1", "", "156", "11",
        "Beijing", "1990-01-01"};
    return &guest;
}

void police_show_options(void) {}
