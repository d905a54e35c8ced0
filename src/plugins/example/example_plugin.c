/* The example Korvane plug-in: two pixel-study functions and two 3D-study functions.
 *
 *   pixel study  "Mean value"          N = 5: the mean of the data values of the 5 x 5 window
 *                "Luminosity"          N = 1: the luminosity (0-240) of the pixel's colour
 *   3D study     "Smooth 3x3"          each value becomes the mean of its 3 x 3 neighbourhood
 *                "Luminosity surface"  each value becomes the luminosity of its colour
 *
 * It is written against include/korvane/plugin.h only and shows what every plug-in must do:
 * check every input (list codes, indices, names, function codes, sizes, handles) and fail with
 * -1 and a clear error text; never write more than the documented size into a host buffer; and
 * clear its input store after each CallRSIPsFunction, so that samples never leak from one call
 * into the next.
 */
#include "korvane/plugin.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/* Every store below is GRID x GRID, so rows and columns sent to or read from the plug-in must lie
   in 0 to GRID-1. */
#define GRID KV_PLUGIN_MAX_3D_SIZE

typedef struct {
    int32_t red, green, blue, value;
} Sample;

/* A function offered to the host; its position in its list is what g_pixelItem and g_threeDItem
   store. */
typedef struct {
    const char* name;
    const char* description;
    int32_t size; /* the pixel window size N this function asks for (pixel list only) */
} Item;

/* The order is relied on: index 0 takes the mean branch of pixelStudy, any other index the
   luminosity branch. */
static const Item kPixelItems[] = {
    {"Mean value",
     "Mean of the data values of the 5 x 5 pixels around the cursor, with one decimal.\n"
     "光标周围 5 x 5 像素数据值的平均值 (保留一位小数)。",
     5},
    {"Luminosity",
     "Luminosity (0-240) of the colour of the pixel under the cursor.\n"
     "光标处像素颜色的亮度 (0-240)。",
     1},
};

/* Likewise index 0 is the 3 x 3 smoothing in threeDStudy and any other index the luminosity
   surface. */
static const Item kThreeDItems[] = {
    {"Smooth 3x3",
     "Each value becomes the mean of the values of its 3 x 3 neighbourhood (fewer at the "
     "edges); colours are kept.\n"
     "每个数据值由其 3 x 3 邻域的平均值代替 (边缘处邻域较小); 颜色不变。",
     0},
    {"Luminosity surface",
     "Each value becomes the luminosity (0-240) of the sample's colour.\n"
     "每个数据值由该像素颜色的亮度 (0-240) 代替。",
     0},
};

/* Counts follow the arrays, so adding an item changes both what GetRSIPsMenuItemsNumber reports
   and which indices are accepted. */
enum { kPixelCount = sizeof kPixelItems / sizeof kPixelItems[0] };
enum { kThreeDCount = sizeof kThreeDItems / sizeof kThreeDItems[0] };

static const char kAbout[] =
    "Korvane example plug-in 1.0\n"
    "Pixel study: Mean value, Luminosity. 3D study: Smooth 3x3, Luminosity surface.\n"
    "Korvane 示例插入功能库 1.0\n"
    "像素分析: 平均值, 亮度。三维分析: 3x3 平滑, 亮度曲面。";

/* The input store: samples put since the last call, and which cells hold one. */
static Sample g_in[GRID][GRID];
/* Set to 1 the first time a cell is put; both studies skip cells never put. */
static unsigned char g_inSet[GRID][GRID];
/* Holds each cell at most once, because a cell is appended only while its g_inSet flag is still
   clear, so it never exceeds GRID * GRID entries. */
static int32_t g_inList[GRID * GRID]; /* row * GRID + column of every cell put, in order */
static int32_t g_inCount;

/* The result of the last 3D call, read back through its handle. */
static Sample g_out[GRID][GRID];
/* Which result cells came from a sent sample; GetResultDataFromRSIPsBuff refuses the others. */
static unsigned char g_outSet[GRID][GRID];
/* The N of the last 3D call; read-back is bounded by it, so flags left beyond it by a larger
   earlier call are never consulted. */
static int32_t g_outSize;
static int32_t g_outHandle; /* 0: no result to read */
/* Grows by one per successful 3D call, so each result gets a new handle and an older one no longer
   matches g_outHandle. */
static int32_t g_lastHandle;

/* Stay -1 until SetRSIPsMenuItemSelection succeeds; until then CallRSIPsFunction fails for that
   list. */
static int g_pixelItem = -1, g_threeDItem = -1;

/* ---- helpers ------------------------------------------------------------------------------ */

/* Copies `src` into `dst` of `capacity` bytes, cut so that the NUL fits and no UTF-8 sequence
 * is split. */
static void copyText(char* dst, size_t capacity, const char* src) {
    /* A null or zero-sized buffer is left untouched. */
    if (!dst || capacity == 0) return;
    size_t n = strlen(src);
    /* With capacity 5 and "abc" followed by a three-byte character, n starts at 4, byte 4 is a
       continuation byte so n drops to 3, the lead byte, and only "abc" plus the NUL is written. */
    if (n >= capacity) {
        n = capacity - 1;
        while (n > 0 && ((unsigned char)src[n] & 0xC0) == 0x80)
            --n; /* back to the first byte of the sequence that did not fit */
    }
    memcpy(dst, src, n);
    dst[n] = '\0';
}

static int32_t fail(char* error, const char* format, ...) {
    if (error) {
        va_list args;
        va_start(args, format);
        /* vsnprintf cuts at KV_PLUGIN_ERROR_BYTES and still ends with a NUL, so no message
           overruns the host's error buffer. */
        vsnprintf(error, KV_PLUGIN_ERROR_BYTES, format, args);
        va_end(args);
    }
    return KV_PLUGIN_FAILED;
}

static int findItem(const Item* items, int count, const char* name) {
    /* A null name matches nothing; otherwise the first exact, case-sensitive match wins. */
    if (!name) return -1;
    for (int i = 0; i < count; ++i)
        if (strcmp(items[i].name, name) == 0) return i;
    return -1;
}

/* Luminosity on the 0-240 scale, truncated. */
static int32_t luminosity(int32_t r, int32_t g, int32_t b) {
    int32_t max = r > g ? r : g, min = r < g ? r : g;
    if (b > max) max = b;
    if (b < min) min = b;
    /* Averages the largest and smallest channel and rescales 0-510 to 0-240: white gives 240, pure
       red (255, 0, 0) gives 255 * 240 / 510 = 120. */
    return (max + min) * 240 / 510;
}

/* Writes a decimal number; returns the characters written (at most 11 plus sign). */
static int formatInt(char* out, long long v) {
    char digits[24];
    int n = 0, k = 0;
    /* Negating in unsigned arithmetic keeps the most negative long long representable. */
    unsigned long long u = v < 0 ? 0ULL - (unsigned long long)v : (unsigned long long)v;
    /* A do-while so that zero still writes "0"; digits come out least significant first and are
       reversed below. */
    do {
        digits[n++] = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0) out[k++] = '-';
    while (n)
        out[k++] = digits[--n];
    out[k] = '\0';
    return k;
}

/* tenths / 10 with one decimal: 120 -> "12.0", -5 -> "-0.5". */
static void formatTenths(char* out, long long tenths) {
    int k = 0;
    if (tenths < 0) {
        out[k++] = '-';
        tenths = -tenths;
    }
    /* The whole part and the last digit come from the magnitude, so 125 becomes "12", then ".5". */
    k += formatInt(out + k, tenths / 10);
    out[k++] = '.';
    out[k++] = (char)('0' + tenths % 10);
    out[k] = '\0';
}

/* Empties the input store (only the cells that were put). */
static void clearInput(void) {
    /* Only listed cells are reset, so the cost follows the number of samples put, not the grid;
       old values stay in g_in but are read only where g_inSet is set. */
    for (int32_t i = 0; i < g_inCount; ++i)
        g_inSet[g_inList[i] / GRID][g_inList[i] % GRID] = 0;
    g_inCount = 0;
}

static void writeOutputs(char* result, const char* resultText, char* quantity,
                         const char* quantityText, char* unit, const char* unitText) {
    copyText(result, KV_PLUGIN_RESULT_BYTES, resultText);
    copyText(quantity, KV_PLUGIN_QUANTITY_BYTES, quantityText);
    copyText(unit, KV_PLUGIN_UNIT_BYTES, unitText);
}

/* ---- the eight exports -------------------------------------------------------------------- */

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL GetRSIPsDescription(char* description, int32_t capacity,
                                                            char* error) {
    if (!description || capacity <= 0)
        return fail(error, "GetRSIPsDescription: no description buffer (capacity %d)",
                    (int)capacity);
    /* The text is cut to whichever is smaller, the caller's capacity or KV_PLUGIN_TEXT_BYTES. */
    if (capacity > KV_PLUGIN_TEXT_BYTES) capacity = KV_PLUGIN_TEXT_BYTES;
    copyText(description, (size_t)capacity, kAbout);
    return 0;
}

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL GetRSIPsMenuItemsNumber(int32_t* pixelCount,
                                                                int32_t* threeDCount, char* error) {
    if (!pixelCount || !threeDCount)
        return fail(error, "GetRSIPsMenuItemsNumber: a count pointer is missing");
    *pixelCount = kPixelCount;
    *threeDCount = kThreeDCount;
    return 0;
}

/* NULL for any other list code, with *count left as the caller set it. */
static const Item* listItems(int32_t list, int* count) {
    if (list == KV_PLUGIN_LIST_PIXEL) {
        *count = kPixelCount;
        return kPixelItems;
    }
    if (list == KV_PLUGIN_LIST_3D) {
        *count = kThreeDCount;
        return kThreeDItems;
    }
    return NULL;
}

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL GetRSIPsMenuItems(int32_t list, int32_t index, char* name,
                                                          char* description, char* error) {
    int count = 0;
    const Item* items = listItems(list, &count);
    /* Checks run list, index, then buffers, so an unknown list is reported even when the buffers
       are missing. */
    if (!items) return fail(error, "GetRSIPsMenuItems: unknown list code %d", (int)list);
    if (index < 0 || index >= count)
        return fail(error, "GetRSIPsMenuItems: item index %d out of range 0-%d", (int)index,
                    count - 1);
    if (!name || !description) return fail(error, "GetRSIPsMenuItems: a text buffer is missing");
    copyText(name, KV_PLUGIN_TEXT_BYTES, items[index].name);
    copyText(description, KV_PLUGIN_TEXT_BYTES, items[index].description);
    return 0;
}

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL GetRSIPsMenuItemDescription(int32_t list, const char* name,
                                                                    char* description,
                                                                    char* error) {
    int count = 0;
    const Item* items = listItems(list, &count);
    if (!items) return fail(error, "GetRSIPsMenuItemDescription: unknown list code %d", (int)list);
    if (!description) return fail(error, "GetRSIPsMenuItemDescription: no description buffer");
    /* The name is searched only in the list given, so a name from the other list is unknown here. */
    const int i = findItem(items, count, name);
    if (i < 0)
        return fail(error, "GetRSIPsMenuItemDescription: unknown function \"%.100s\"",
                    name ? name : "");
    copyText(description, KV_PLUGIN_TEXT_BYTES, items[i].description);
    return 0;
}

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL SetRSIPsMenuItemSelection(const char* pixelItem,
                                                                  const char* threeDItem,
                                                                  int32_t* pixelSize,
                                                                  int32_t* threeDSize,
                                                                  char* error) {
    /* Both names and both pointers are checked before anything is stored, so a failure leaves the
       previous selection as it was. */
    const int p = findItem(kPixelItems, kPixelCount, pixelItem);
    if (p < 0)
        return fail(error, "Unknown pixel-study function \"%.100s\"", pixelItem ? pixelItem : "");
    const int t = findItem(kThreeDItems, kThreeDCount, threeDItem);
    if (t < 0)
        return fail(error, "Unknown 3D-study function \"%.100s\"", threeDItem ? threeDItem : "");
    if (!pixelSize || !threeDSize)
        return fail(error, "SetRSIPsMenuItemSelection: a size pointer is missing");
    g_pixelItem = p;
    g_threeDItem = t;
    *pixelSize = kPixelItems[p].size;
    /* Any grid size works: keep the host's. */
    if (*threeDSize < 1 || *threeDSize > GRID) *threeDSize = 60;
    return 0;
}

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL PutSourceImageDataToRSIPsBuff(int32_t row, int32_t column,
                                                                      int32_t red, int32_t green,
                                                                      int32_t blue, int32_t value,
                                                                      char* error) {
    /* Range is checked before the write; colours must be 0-255 while value may be any 32-bit
       number. */
    if (row < 0 || row >= GRID || column < 0 || column >= GRID)
        return fail(error, "PutSourceImageDataToRSIPsBuff: row %d, column %d out of range 0-%d",
                    (int)row, (int)column, GRID - 1);
    if (red < 0 || red > 255 || green < 0 || green > 255 || blue < 0 || blue > 255)
        return fail(error, "PutSourceImageDataToRSIPsBuff: colour (%d, %d, %d) out of range 0-255",
                    (int)red, (int)green, (int)blue);
    Sample* s = &g_in[row][column];
    s->red = red;
    s->green = green;
    s->blue = blue;
    s->value = value;
    /* Putting the same cell twice overwrites the sample but keeps a single list entry. */
    if (!g_inSet[row][column]) {
        g_inSet[row][column] = 1;
        g_inList[g_inCount++] = row * GRID + column;
    }
    return 0;
}

static int32_t pixelStudy(int32_t size, char* result, char* quantity, char* unit, char* error) {
    char text[32];
    if (size < 1 || size > KV_PLUGIN_MAX_PIXEL_SIZE)
        return fail(error, "Pixel study: size %d out of range 1-%d", (int)size,
                    KV_PLUGIN_MAX_PIXEL_SIZE);
    /* This also catches a call with no puts since the last CallRSIPsFunction, because the store is
       emptied after every call. */
    if (g_inCount == 0) return fail(error, "Pixel study: no samples were sent");
    if (g_pixelItem == 0) { /* Mean value of the samples inside the size x size block */
        long long sum = 0;
        long long n = 0;
        for (int32_t i = 0; i < g_inCount; ++i) {
            const int32_t r = g_inList[i] / GRID, c = g_inList[i] % GRID;
            /* Only the top-left size x size block counts: with size 5, a sample at row 6 is
               ignored. */
            if (r >= size || c >= size) continue;
            sum += g_in[r][c].value;
            ++n;
        }
        if (n == 0)
            return fail(error, "Pixel study: no samples inside the %d x %d window", size, size);
        /* Nearest tenth, halves away from zero. */
        const long long twenty = sum * 20 / n;
        /* Twice the mean in tenths, halved with rounding: sum 49 over n 4 gives 980 / 4 = 245,
           then (245 + 1) / 2 = 123, shown as "12.3"; sum -49 gives -245, then (-246) / 2 = -123,
           "-12.3". */
        formatTenths(text, twenty >= 0 ? (twenty + 1) / 2 : (twenty - 1) / 2);
        writeOutputs(result, text, quantity, "Mean value", unit, "data units");
        return 0;
    }
    /* Luminosity of the centre sample. */
    const int32_t centre = size / 2;
    /* With the window sent row by row from (0, 0), its centre is (size / 2, size / 2): (0, 0) for
       size 1, (2, 2) for size 5; if that cell was not sent the call fails. */
    if (!g_inSet[centre][centre])
        return fail(error, "Pixel study: the centre sample (%d, %d) was not sent", centre, centre);
    const Sample* s = &g_in[centre][centre];
    formatInt(text, luminosity(s->red, s->green, s->blue));
    writeOutputs(result, text, quantity, "Luminosity", unit, "0-240");
    return 0;
}

static int32_t threeDStudy(int32_t size, char* result, char* quantity, char* unit, int32_t* handle,
                           char* error) {
    if (size < 1 || size > GRID)
        return fail(error, "3D study: size %d out of range 1-%d", (int)size, GRID);
    /* The first pass copies which cells were sent into g_outSet and counts them, so read-back
       later knows which cells exist. */
    int32_t cells = 0;
    for (int32_t r = 0; r < size; ++r)
        for (int32_t c = 0; c < size; ++c) {
            g_outSet[r][c] = g_inSet[r][c];
            cells += g_inSet[r][c];
        }
    if (cells == 0) return fail(error, "3D study: no samples were sent");
    for (int32_t r = 0; r < size; ++r)
        for (int32_t c = 0; c < size; ++c) {
            if (!g_inSet[r][c]) continue;
            Sample out = g_in[r][c];
            if (g_threeDItem == 0) {
                /* The rounding below gives the nearest integer: sum 7 over 2 cells gives (14 + 2)
                   / 4 = 4, sum -7 gives (-14 - 2) / 4 = -4. */
                long long sum = 0;
                int n = 0;
                for (int32_t dr = -1; dr <= 1; ++dr)
                    for (int32_t dc = -1; dc <= 1; ++dc) {
                        const int32_t rr = r + dr, cc = c + dc;
                        /* Neighbours outside the N x N grid or never sent are left out, so edges
                           and gaps average over fewer cells; the cell itself is always counted, so
                           n is at least 1. */
                        if (rr < 0 || cc < 0 || rr >= size || cc >= size || !g_inSet[rr][cc])
                            continue;
                        sum += g_in[rr][cc].value;
                        ++n;
                    }
                /* Nearest integer, halves away from zero. */
                out.value = (int32_t)(sum >= 0 ? (2 * sum + n) / (2 * n) : (2 * sum - n) / (2 * n));
            } else {
                out.value = luminosity(out.red, out.green, out.blue);
            }
            /* Every result is computed from g_in, never from g_out, so smoothing one cell does not
               feed into its neighbours. */
            g_out[r][c] = out;
        }
    g_outSize = size;
    /* Issued only after the whole grid is computed, so a failing 3D call leaves no valid handle. */
    g_outHandle = ++g_lastHandle;
    /* Keeps handles positive, since 0 means no result and GetResultDataFromRSIPsBuff rejects
       anything not above 0. */
    if (g_outHandle <= 0) g_outHandle = g_lastHandle = 1; /* after 2^31 calls */
    *handle = g_outHandle;
    char count[16];
    /* The result text is the number of samples processed, and the quantity is the function's own
       name. */
    formatInt(count, cells);
    writeOutputs(result, count, quantity, kThreeDItems[g_threeDItem].name, unit,
                 g_threeDItem == 0 ? "data units" : "0-240");
    return 0;
}

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CallRSIPsFunction(int32_t code, int32_t size, char* result,
                                                          char* quantity, char* unit,
                                                          int32_t* handle, char* error) {
    int32_t rc;
    /* A new call makes the previous result's handle stale, whatever happens below. */
    g_outHandle = 0;
    /* Each branch sets rc rather than returning, so clearInput below runs on every path. */
    if (!result || !quantity || !unit || !handle) {
        rc = fail(error, "CallRSIPsFunction: an output buffer is missing");
    } else if (code == KV_PLUGIN_CALL_PIXEL) {
        *handle = 0;
        /* Because *handle was zeroed just above, a pixel call or a failing 3D call hands back 0. */
        rc = g_pixelItem < 0 ? fail(error, "No pixel-study function has been selected")
                             : pixelStudy(size, result, quantity, unit, error);
    } else if (code == KV_PLUGIN_CALL_3D) {
        *handle = 0;
        rc = g_threeDItem < 0 ? fail(error, "No 3D-study function has been selected")
                              : threeDStudy(size, result, quantity, unit, handle, error);
    } else {
        rc = fail(error, "CallRSIPsFunction: unknown function code %d", (int)code);
    }
    /* Emptying the store after success and failure alike means the next call sees only samples put
       after this one. */
    clearInput();
    return rc;
}

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL GetResultDataFromRSIPsBuff(int32_t handle, int32_t row,
                                                                   int32_t column, int32_t* red,
                                                                   int32_t* green, int32_t* blue,
                                                                   int32_t* value, char* error) {
    /* Only the handle of the most recent successful 3D call matches; any later CallRSIPsFunction,
       even a failing one, has set g_outHandle to 0. */
    if (handle <= 0 || handle != g_outHandle)
        return fail(error, "GetResultDataFromRSIPsBuff: result handle %d is stale or unknown",
                    (int)handle);
    if (row < 0 || row >= g_outSize || column < 0 || column >= g_outSize)
        return fail(error, "GetResultDataFromRSIPsBuff: row %d, column %d out of range 0-%d",
                    (int)row, (int)column, (int)g_outSize - 1);
    if (!g_outSet[row][column])
        return fail(error, "GetResultDataFromRSIPsBuff: no sample was sent for row %d, column %d",
                    (int)row, (int)column);
    /* Output pointers are checked last, so a missing pointer is reported only for an otherwise
       valid cell. */
    if (!red || !green || !blue || !value)
        return fail(error, "GetResultDataFromRSIPsBuff: an output pointer is missing");
    const Sample* s = &g_out[row][column];
    *red = s->red;
    *green = s->green;
    *blue = s->blue;
    *value = s->value;
    return 0;
}
