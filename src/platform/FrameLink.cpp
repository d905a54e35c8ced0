/*
 * Holds the one process-wide FrameLink pointer that SetFrameLink replaces and Frame returns.
 */
#include "platform/FrameLink.h"

namespace kv {
namespace {
FrameLink* g_link = nullptr;
}

FrameLink* Frame() {
    return g_link;
}

FrameLink* SetFrameLink(FrameLink* link) {
    FrameLink* old = g_link;
    g_link = link;
    return old;
}

} // namespace kv
