/* The police guest reader as the card interface host loads it: libpolice.so (police.dll on
 * Windows) in the host program's own directory. A vendor builds that library with these exports;
 * see README.md beside this header. Plain C, so any compiler can build it. */
#ifndef POLICE_DEVICE_H
#define POLICE_DEVICE_H

#if defined(_WIN32)
#define POLICE_API __declspec(dllexport)
#else
#define POLICE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface; police_abi_version returns it. */
#define POLICE_ABI_VERSION 1

/* The identity record of the guest being registered. Every field is UTF-8 text, never NULL (""
 * for none); times are local, "YYYY-MM-DD HH:MM:SS". */
typedef struct police_guest {
    const char *room_no;
    const char *enter_time;
    const char *reserved1; /* the library's own; the host never reads it */
    const char *id_card_no;
    const char *name;
    const char *nationality;
    const char *gender;    /* a whole number as text */
    const char *reserved2; /* the library's own; the host never reads it */
    const char *country_code;
    const char *province_code;
    const char *address;
    const char *birthday;
} police_guest;

/* Returns POLICE_ABI_VERSION of the header the library was built with. */
POLICE_API int police_abi_version(void);

/* The guest being registered, or NULL when there is none. The record and its strings belong to
 * the library and stay valid until its next call. */
POLICE_API const police_guest *police_scan_guest(void);

/* Optional: shows the library's own settings dialog, modal, and keeps what the operator sets.
 * Called on the host's user-interface thread; no other call runs meanwhile. */
POLICE_API void police_show_options(void);

#ifdef __cplusplus
}
#endif

#endif
