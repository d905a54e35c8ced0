/* Korvane image-processing plug-in interface.
 *
 * A plug-in is a shared library (".so") that exports the eight functions declared below with C
 * linkage and exactly these names. Korvane loads a plug-in only from the full path of a file
 * the user chose (Tools > Open plug-in), looks up all eight functions at once and refuses the
 * library when one is missing. See docs/plugins.md for a walk through a complete plug-in.
 *
 * Conventions shared by every function:
 *  - Each returns an int32_t: KV_PLUGIN_FAILED (-1) on failure, any other value on success.
 *  - The last argument `error` is a host buffer of KV_PLUGIN_ERROR_BYTES bytes. On failure the
 *    plug-in writes a NUL-terminated text there that says what went wrong; Korvane shows it to
 *    the user as plain text under the caption "Error Message".
 *  - Every text crossing the interface, in either direction, is UTF-8 and NUL-terminated.
 *  - Output texts have the capacities given by the KV_PLUGIN_*_BYTES constants, NUL included.
 *    A plug-in must never write more; the host cuts whatever it finds at that size.
 *  - All integers are 32-bit (int32_t), whatever the platform.
 *  - The host calls a plug-in from one thread only (the user-interface thread).
 *
 * Lists and functions:
 *  - A plug-in offers two lists of functions: the pixel-study list (KV_PLUGIN_LIST_PIXEL) and the
 *    3D-study list (KV_PLUGIN_LIST_3D). The user picks one item of each in the dialog "Plug-in
 *    function selections"; the host passes the two names to SetRSIPsMenuItemSelection.
 *  - Samples are handed over one by one with PutSourceImageDataToRSIPsBuff, then
 *    CallRSIPsFunction runs the selected function on the samples put so far (code
 *    KV_PLUGIN_CALL_PIXEL or KV_PLUGIN_CALL_3D). A 3D call returns a result handle; the
 *    processed samples are read back with GetResultDataFromRSIPsBuff.
 *  - Row and column indices count from 0 within the block being processed. Red, green and blue
 *    are 0-255; value is the sample's data value as the host computes it.
 */
#ifndef KORVANE_PLUGIN_H
#define KORVANE_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Return value of a failing call. */
#define KV_PLUGIN_FAILED (-1)

/* Buffer capacities in bytes, the terminating NUL included. */
#define KV_PLUGIN_ERROR_BYTES 500    /* every `error` argument */
#define KV_PLUGIN_TEXT_BYTES 500     /* item names and descriptions, the About description */
#define KV_PLUGIN_RESULT_BYTES 100   /* CallRSIPsFunction: result text */
#define KV_PLUGIN_QUANTITY_BYTES 100 /* CallRSIPsFunction: quantity name */
#define KV_PLUGIN_UNIT_BYTES 76      /* CallRSIPsFunction: unit */

/* List codes (GetRSIPsMenuItems, GetRSIPsMenuItemDescription). */
#define KV_PLUGIN_LIST_PIXEL 100077
#define KV_PLUGIN_LIST_3D 100087

/* Function codes (CallRSIPsFunction). */
#define KV_PLUGIN_CALL_PIXEL 10001
#define KV_PLUGIN_CALL_3D 10003

/* Sizes the host sends. The pixel-study window is N x N with N odd, 1 to 59 (1 for the image
 * filter's per-pixel value); the 3D grid is N x N with N at most 240 (the 3D study's grids are
 * 20 to 240). */
#define KV_PLUGIN_MAX_PIXEL_SIZE 59
#define KV_PLUGIN_MAX_3D_SIZE 240

/* Item counts above this are not read by the host. */
#define KV_PLUGIN_MAX_ITEMS 1000

/* The calling convention: the platform's standard one (the callee removes the arguments on
 * 32-bit Windows; on every other platform there is only one). */
#if defined(_WIN32) && !defined(_WIN64)
#define KV_PLUGIN_CALL __stdcall
#else
#define KV_PLUGIN_CALL
#endif

/* What a plug-in puts before each of its eight definitions. */
#if defined(_WIN32)
#define KV_PLUGIN_EXPORT __declspec(dllexport)
#else
#define KV_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

/* The text for the About box of the dialog: at most `capacity` bytes (the host passes
 * KV_PLUGIN_TEXT_BYTES). */
typedef int32_t(KV_PLUGIN_CALL* KvGetRSIPsDescription)(char* description, int32_t capacity,
                                                       char* error);

/* How many functions each list offers (the host reads at most KV_PLUGIN_MAX_ITEMS of each). */
typedef int32_t(KV_PLUGIN_CALL* KvGetRSIPsMenuItemsNumber)(int32_t* pixelCount,
                                                           int32_t* threeDCount, char* error);

/* Entry `index` (from 0) of list `list`: its name and its description, each at most
 * KV_PLUGIN_TEXT_BYTES bytes. An unknown list or an index out of range fails. */
typedef int32_t(KV_PLUGIN_CALL* KvGetRSIPsMenuItems)(int32_t list, int32_t index, char* name,
                                                     char* description, char* error);

/* The description of the item called `name` in list `list` (at most KV_PLUGIN_TEXT_BYTES). */
typedef int32_t(KV_PLUGIN_CALL* KvGetRSIPsMenuItemDescription)(int32_t list, const char* name,
                                                               char* description, char* error);

/* The user's choice. On entry *pixelSize and *threeDSize hold the host's current sizes; the
 * plug-in writes the pixel-study window size N it wants (the host clamps it to 1-59 and sends
 * the odd side 2 * (N / 2) + 1) and may write a 3D size (the host sends its actual grid). */
typedef int32_t(KV_PLUGIN_CALL* KvSetRSIPsMenuItemSelection)(const char* pixelItem,
                                                             const char* threeDItem,
                                                             int32_t* pixelSize,
                                                             int32_t* threeDSize, char* error);

/* One source sample at (row, column) of the block being processed. */
typedef int32_t(KV_PLUGIN_CALL* KvPutSourceImageDataToRSIPsBuff)(int32_t row, int32_t column,
                                                                 int32_t red, int32_t green,
                                                                 int32_t blue, int32_t value,
                                                                 char* error);

/* Runs the selected function (`code`: KV_PLUGIN_CALL_PIXEL or KV_PLUGIN_CALL_3D) on the samples
 * put since the previous call, a block of size x size. Writes the result text (at most
 * KV_PLUGIN_RESULT_BYTES; for the pixel study the host reads the integer at its start), the
 * quantity name (KV_PLUGIN_QUANTITY_BYTES; for the 3D study the title of the processed grid),
 * the unit (KV_PLUGIN_UNIT_BYTES) and a handle for GetResultDataFromRSIPsBuff. */
typedef int32_t(KV_PLUGIN_CALL* KvCallRSIPsFunction)(int32_t code, int32_t size, char* result,
                                                     char* quantity, char* unit, int32_t* handle,
                                                     char* error);

/* One processed sample of the result `handle` returned by the last CallRSIPsFunction. */
typedef int32_t(KV_PLUGIN_CALL* KvGetResultDataFromRSIPsBuff)(int32_t handle, int32_t row,
                                                              int32_t column, int32_t* red,
                                                              int32_t* green, int32_t* blue,
                                                              int32_t* value, char* error);

/* The exports themselves, for a plug-in's own sources (the compiler then checks its
 * definitions against these). The host never links to them: it looks them up by name. */
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL GetRSIPsDescription(char* description, int32_t capacity,
                                                            char* error);
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL GetRSIPsMenuItemsNumber(int32_t* pixelCount,
                                                                int32_t* threeDCount, char* error);
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL GetRSIPsMenuItems(int32_t list, int32_t index, char* name,
                                                          char* description, char* error);
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL GetRSIPsMenuItemDescription(int32_t list, const char* name,
                                                                    char* description, char* error);
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL SetRSIPsMenuItemSelection(const char* pixelItem,
                                                                  const char* threeDItem,
                                                                  int32_t* pixelSize,
                                                                  int32_t* threeDSize, char* error);
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL PutSourceImageDataToRSIPsBuff(int32_t row, int32_t column,
                                                                      int32_t red, int32_t green,
                                                                      int32_t blue, int32_t value,
                                                                      char* error);
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CallRSIPsFunction(int32_t code, int32_t size, char* result,
                                                          char* quantity, char* unit,
                                                          int32_t* handle, char* error);
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL GetResultDataFromRSIPsBuff(int32_t handle, int32_t row,
                                                                   int32_t column, int32_t* red,
                                                                   int32_t* green, int32_t* blue,
                                                                   int32_t* value, char* error);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KORVANE_PLUGIN_H */
