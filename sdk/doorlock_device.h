/* The door-lock card encoder as the card interface host loads it: libdoorlock.so (doorlock.dll on
 * Windows) in the host program's own directory. A vendor builds that library with these exports;
 * see README.md beside this header. Plain C, so any compiler can build it. */
#ifndef DOORLOCK_DEVICE_H
#define DOORLOCK_DEVICE_H

#if defined(_WIN32)
#define DOORLOCK_API __declspec(dllexport)
#else
#define DOORLOCK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface; doorlock_abi_version returns it. */
#define DOORLOCK_ABI_VERSION 1

/* Results of the card calls: 1 success, 0 failure (no card, a card of another system, ...); a
 * negative value is a device error (encoder not answering, ...), after which the host drops the
 * request without a reply. */
#define DOORLOCK_OK 1
#define DOORLOCK_FAILED 0

/* Returns DOORLOCK_ABI_VERSION of the header the library was built with. */
DOORLOCK_API int doorlock_abi_version(void);

/* The operator's hand test opens, beeps and closes the encoder; card calls do not need it. */
DOORLOCK_API void doorlock_open(void);
DOORLOCK_API void doorlock_beep(void);
DOORLOCK_API void doorlock_close(void);

/* Writes a guest room card. Text is UTF-8; times are local, "YYYY-MM-DD HH:MM:SS". The host
 * passes the validity start in start_time and start_time2 and the end in end_time and
 * end_time2. is_copy is 1 for a further card of the room's current stay, else 0. *card_no is 0
 * on entry; set it to the number of the card written. */
DOORLOCK_API int doorlock_write_card(const char *register_id, const char *building_code, const char *floor_code,
                                     const char *room_no, const char *guest_name, const char *start_time,
                                     const char *start_time2, const char *end_time, const char *end_time2, int is_copy,
                                     long long *card_no);

/* Reads the card on the encoder. *card_no is 0 on entry; set it to the card's number. */
DOORLOCK_API int doorlock_read_card(long long *card_no);

/* Erases the card on the encoder. */
DOORLOCK_API int doorlock_erase_card(void);

/* Optional: shows the library's own settings dialog, modal, and keeps what the operator sets.
 * Called on the host's user-interface thread; no other call runs meanwhile. */
DOORLOCK_API void doorlock_show_options(void);

#ifdef __cplusplus
}
#endif

#endif
