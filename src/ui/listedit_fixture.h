// The list editor's and the file picker's tests: keys queued on the
// virtual console, and a fresh 25x80 screen.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "config/settings.h"
#include "platform/vconsole.h"
#include "ui/keys.h"
#include "ui/listedit.h"
#include "ui/screen.h"

// Keys of one case: typed text and key codes in order.
struct key_item {
    const char* text;
    uint16_t key;
    key_item(const char* t) : text(t), key(0) {}
    key_item(uint16_t k) : text(nullptr), key(k) {}
    key_item(int k) : text(nullptr), key(uint16_t(k)) {}
};

inline void queue(const std::vector<key_item>& keys) {
    for (const key_item& k : keys) {
        if (k.text) vcon_type(k.text);
        else vcon_key(k.key);
    }
}

struct Screen : ::testing::Test {
    void SetUp() override {
        settings_defaults(false);
        vcon_attach(25, 80);
        screen_reset();
        keys_reset();
        int16_t m = 1;
        display_setup(&m);
        scr_clear(1);
        led = list_editor_state{};
    }
    void TearDown() override { vcon_detach(); }
};
