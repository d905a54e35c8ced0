// What the plug-in tests share: the paths of the plug-ins built for them, and the controls of
// the fake plug-in (tests/plugins/fake_plugin.c) reached through the loaded library's handle.
#pragma once

#include "platform/AppGlobals.h"
#include "platform/Messages.h"
#include "plugins/PluginHost.h"

#include <QString>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace plugtest {

inline const QString kExample = QStringLiteral(EXAMPLE_PLUGIN);
inline const QString kFake = QStringLiteral(FAKE_PLUGIN);
inline const QString kBroken = QStringLiteral(BROKEN_PLUGIN);

// The fake plug-in loaded into `host`, its controls looked up in the same library.
class Fake {
public:
    explicit Fake(kv::PluginHost& host) {
        EXPECT_EQ(host.load(kFake), 0);
        void* h = kv::G().PlugInLib;
        set_ = reinterpret_cast<void (*)(const char*, int32_t)>(dlsym(h, "FakePluginSet"));
        setText_ =
            reinterpret_cast<void (*)(const char*, const char*)>(dlsym(h, "FakePluginSetText"));
        get_ = reinterpret_cast<int32_t (*)(const char*)>(dlsym(h, "FakePluginGet"));
        EXPECT_TRUE(set_ && setText_ && get_);
        set("reset", 0);
    }
    void set(const char* key, int32_t value) { set_(key, value); }
    void setText(const char* key, const char* text) { setText_(key, text); }
    int32_t get(const char* key) { return get_(key); }
    // The export `name` fails (after `after` successful calls) with `error`.
    void fail(const char* name, const char* error, int after = 0) {
        setText("fail", name);
        setText("error", error);
        set("failAfter", after);
    }

private:
    void (*set_)(const char*, int32_t) = nullptr;
    void (*setText_)(const char*, const char*) = nullptr;
    int32_t (*get_)(const char*) = nullptr;
};

// A sampler over a synthetic image: every point inside `width` x `height` has the colour
// (x, y, 0) and the value `value(x, y)`.
template <class F> kv::PluginPixelSampler Image(int width, int height, F value) {
    return [=](int x, int y, kv::PluginSample& s) {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        s = kv::PluginSample{x % 256, y % 256, 0, value(x, y)};
        return true;
    };
}

} // namespace plugtest
