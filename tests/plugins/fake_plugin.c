/* A plug-in for the host's tests that misbehaves on request: fails a chosen export with an error
 * text, writes overlong texts without a NUL, asks for odd window sizes and item counts, and
 * records what the host sent. Tests reach its controls through three extra exports:
 *
 *   FakePluginSet(key, value)      integers: "pixelSize", "threeDSize", "pixelCount",
 *                                  "threeDCount", "overlong" (1: every text output is 1000 bytes
 *                                  without NUL), "failAfter" (successful calls of the failing
 *                                  export before it fails), "reset"
 *   FakePluginSetText(key, text)   "fail" (the export that fails), "error" (its error text),
 *                                  "result" (the pixel result text)
 *   FakePluginGet(key)             "puts" (samples put before the last call), "lastSize",
 *                                  "lastCode", "maxRow", "maxColumn", "calls"
 *
 * Built once complete and once without some exports (OMIT_<export> defined) as the broken
 * plug-in.
 */
#include "korvane/plugin.h"

#include <stdio.h>
#include <string.h>

#define FAKE_EXPORT __attribute__((visibility("default")))

static struct {
    int32_t pixelSize, threeDSize, pixelCount, threeDCount, overlong, failAfter;
    char fail[64], error[600], result[200];
    int32_t puts, putsAtCall, lastSize, lastCode, maxRow, maxColumn, calls, failCount;
    int32_t in[240][240][4];
} g;

static void reset(void) {
    memset(&g, 0, sizeof g);
    g.pixelSize = 5;
    g.threeDSize = 60;
    g.pixelCount = 3;
    g.threeDCount = 1;
    g.maxRow = g.maxColumn = -1;
    strcpy(g.error, "fake failure");
}

static int g_ready;
static void ready(void) {
    if (!g_ready) reset();
    g_ready = 1;
}

FAKE_EXPORT void FakePluginSet(const char* key, int32_t value) {
    ready();
    if (!strcmp(key, "reset"))
        reset();
    else if (!strcmp(key, "pixelSize"))
        g.pixelSize = value;
    else if (!strcmp(key, "threeDSize"))
        g.threeDSize = value;
    else if (!strcmp(key, "pixelCount"))
        g.pixelCount = value;
    else if (!strcmp(key, "threeDCount"))
        g.threeDCount = value;
    else if (!strcmp(key, "overlong"))
        g.overlong = value;
    else if (!strcmp(key, "failAfter"))
        g.failAfter = value;
}

FAKE_EXPORT void FakePluginSetText(const char* key, const char* text) {
    ready();
    if (!strcmp(key, "fail"))
        snprintf(g.fail, sizeof g.fail, "%s", text);
    else if (!strcmp(key, "error"))
        snprintf(g.error, sizeof g.error, "%s", text);
    else if (!strcmp(key, "result"))
        snprintf(g.result, sizeof g.result, "%s", text);
}

FAKE_EXPORT int32_t FakePluginGet(const char* key) {
    ready();
    if (!strcmp(key, "puts")) return g.putsAtCall;
    if (!strcmp(key, "lastSize")) return g.lastSize;
    if (!strcmp(key, "lastCode")) return g.lastCode;
    if (!strcmp(key, "maxRow")) return g.maxRow;
    if (!strcmp(key, "maxColumn")) return g.maxColumn;
    if (!strcmp(key, "calls")) return g.calls;
    return -12345;
}

/* Copies a text, or 1000 'x' without a NUL when overlong texts are asked for. */
static void text(char* out, const char* s) {
    if (g.overlong)
        memset(out, 'x', 1000);
    else
        strcpy(out, s);
}

/* True when `name` is the export that should fail now (its error text written). */
static int failing(const char* name, char* error) {
    ready();
    if (strcmp(g.fail, name) != 0) return 0;
    if (g.failCount++ < g.failAfter) return 0;
    if (g.overlong)
        memset(error, 'e', 1000);
    else
        strcpy(error, g.error);
    return 1;
}

static const char* pixelName(int32_t i) {
    static const char* names[] = {"Zeta", "alpha", "Beta"};
    static char other[32];
    if (i < 3) return names[i];
    snprintf(other, sizeof other, "Item %d", (int)i);
    return other;
}

#ifndef OMIT_GetRSIPsDescription
FAKE_EXPORT int32_t GetRSIPsDescription(char* description, int32_t capacity, char* error) {
    (void)capacity;
    if (failing("GetRSIPsDescription", error)) return -1;
    text(description, "Fake plug-in <b>not bold</b>");
    return 0;
}
#endif

#ifndef OMIT_GetRSIPsMenuItemsNumber
FAKE_EXPORT int32_t GetRSIPsMenuItemsNumber(int32_t* pixelCount, int32_t* threeDCount,
                                            char* error) {
    if (failing("GetRSIPsMenuItemsNumber", error)) return -1;
    *pixelCount = g.pixelCount;
    *threeDCount = g.threeDCount;
    return 0;
}
#endif

#ifndef OMIT_GetRSIPsMenuItems
FAKE_EXPORT int32_t GetRSIPsMenuItems(int32_t list, int32_t index, char* name, char* description,
                                      char* error) {
    if (failing("GetRSIPsMenuItems", error)) return -1;
    char d[64];
    snprintf(d, sizeof d, "description %d of list %d", (int)index, (int)list);
    text(name, list == KV_PLUGIN_LIST_PIXEL ? pixelName(index) : "Fake 3D");
    text(description, d);
    return 0;
}
#endif

#ifndef OMIT_GetRSIPsMenuItemDescription
FAKE_EXPORT int32_t GetRSIPsMenuItemDescription(int32_t list, const char* name, char* description,
                                                char* error) {
    if (failing("GetRSIPsMenuItemDescription", error)) return -1;
    char d[600];
    snprintf(d, sizeof d, "about %s in %d", name, (int)list);
    text(description, d);
    return 0;
}
#endif

#ifndef OMIT_SetRSIPsMenuItemSelection
FAKE_EXPORT int32_t SetRSIPsMenuItemSelection(const char* pixelItem, const char* threeDItem,
                                              int32_t* pixelSize, int32_t* threeDSize,
                                              char* error) {
    (void)pixelItem, (void)threeDItem;
    if (failing("SetRSIPsMenuItemSelection", error)) return -1;
    *pixelSize = g.pixelSize;
    *threeDSize = g.threeDSize;
    return 0;
}
#endif

#ifndef OMIT_PutSourceImageDataToRSIPsBuff
FAKE_EXPORT int32_t PutSourceImageDataToRSIPsBuff(int32_t row, int32_t column, int32_t red,
                                                  int32_t green, int32_t blue, int32_t value,
                                                  char* error) {
    if (failing("PutSourceImageDataToRSIPsBuff", error)) return -1;
    if (row < 0 || row >= 240 || column < 0 || column >= 240) {
        strcpy(error, "index out of range");
        return -1;
    }
    ++g.puts;
    if (row > g.maxRow) g.maxRow = row;
    if (column > g.maxColumn) g.maxColumn = column;
    g.in[row][column][0] = red;
    g.in[row][column][1] = green;
    g.in[row][column][2] = blue;
    g.in[row][column][3] = value;
    return 0;
}
#endif

#ifndef OMIT_CallRSIPsFunction
FAKE_EXPORT int32_t CallRSIPsFunction(int32_t code, int32_t size, char* result, char* quantity,
                                      char* unit, int32_t* handle, char* error) {
    ++g.calls;
    g.putsAtCall = g.puts;
    g.lastSize = size;
    g.lastCode = code;
    g.puts = 0;
    g.maxRow = g.maxColumn = -1;
    if (failing("CallRSIPsFunction", error)) return -1;
    char r[32];
    snprintf(r, sizeof r, "%d", (int)g.in[0][0][3]);
    text(result, g.result[0] ? g.result : r);
    text(quantity, code == KV_PLUGIN_CALL_3D ? "Fake 3D" : "Fake");
    text(unit, "u");
    *handle = 7;
    return 0;
}
#endif

#ifndef OMIT_GetResultDataFromRSIPsBuff
FAKE_EXPORT int32_t GetResultDataFromRSIPsBuff(int32_t handle, int32_t row, int32_t column,
                                               int32_t* red, int32_t* green, int32_t* blue,
                                               int32_t* value, char* error) {
    if (failing("GetResultDataFromRSIPsBuff", error)) return -1;
    if (handle != 7) {
        strcpy(error, "stale handle");
        return -1;
    }
    *red = g.in[row][column][0];
    *green = g.in[row][column][1];
    *blue = g.in[row][column][2];
    *value = g.in[row][column][3] + 1000;
    return 0;
}
#endif
