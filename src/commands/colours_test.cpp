// The colour selection screen through the virtual console.
#include "commands/colours.h"

#include <gtest/gtest.h>

#include "config/settings.h"
#include "platform/vconsole.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

// Each test starts from default settings on an 80 by 25 virtual console. The settings are global
// and the screen edits them, so TearDown restores the defaults for whatever test comes next.
class Colours : public ::testing::Test {
protected:
    void SetUp() override {
        settings_defaults(false);
        vcon_attach(25, 80);
        int16_t m = METHOD_VGA;
        display_setup(&m);
    }
    void TearDown() override {
        vcon_detach();
        settings_defaults(false);
    }
    // The keys are queued before the screen starts, and the added Enter ends its loop. Colour
    // changes carry over from one run to the next within a test.
    void run(int method, std::initializer_list<uint16_t> keys) {
        cfg.screen_method_choice = int16_t(method);
        vcon_keys(keys);
        vcon_key(K_ENTER);
        set_colours();
    }
};

TEST_F(Colours, ShowsOneLinePerItemOfTheMethod) {
    run(METHOD_VGA, {});
    EXPECT_EQ(vcon_row(0).find("Color Selection"), 32u);
    EXPECT_EQ(vcon_row(7).substr(31, 34), "Attribute   Foreground  Background");
    EXPECT_EQ(vcon_row(9).substr(12, 48), "  Normal text      none        white       black");
    EXPECT_EQ(vcon_row(10).substr(12, 48), "  Highlights       bold        white       black");
    EXPECT_EQ(vcon_row(12).substr(12, 15), "  Selector bar ");
    // The last 12 columns are blank because the border's background is not drawn.
    EXPECT_EQ(vcon_row(13).substr(12, 48), "  Border color     none        black            ");
    EXPECT_EQ(vcon_attr(31, 9), scr.selector_attr);  // the bar on the first cell
    // Opposite corners of the box, with the centre at 40: 40 - 29 = 11 on row 6, and 40 + 27 = 67
    // on row 12 + (5 - 3) = 14.
    EXPECT_EQ(vcon_char(11, 6), 201);
    EXPECT_EQ(vcon_char(67, 14), 188);

    vcon_stream_clear();
    run(METHOD_DOS, {});
    EXPECT_EQ(vcon_stream_text().find("Selector bar"), std::string::npos);
    EXPECT_NE(vcon_stream_text().find("Border color"), std::string::npos);
    run(METHOD_MDA, {});
    EXPECT_NE(vcon_find("Selector bar"), -1);
    EXPECT_EQ(vcon_find("Border color"), -1);
}

TEST_F(Colours, KeysCycleTheValues) {
    // "-" on style 0 gives 3; "+" on foreground 7 gives 0.
    run(METHOD_VGA, {'-', K_RIGHT, '+', K_DOWN, K_RIGHT, ' ', ' ', K_LEFT, K_LEFT, K_LEFT, K_UP, 'x'});
    EXPECT_EQ(cfg.colour_table[0], 3);
    // The table is stored column by column, five items each: styles from 0, foregrounds from 5,
    // backgrounds from 10.
    EXPECT_EQ(cfg.colour_table[5 + 0], 0);
    EXPECT_EQ(cfg.colour_table[10 + 1], 2);  // highlight background black -> green
    EXPECT_GT(vcon.bells, 0);                // 'x'
    // The border's background cannot be selected; its style stays 0 or 1.
    cfg.colour_table[4] = 3;
    // Four downs reach the border line. The second right is refused, so + raises the foreground
    // from 0 to 1 and the background stays 0. The style of 3 set above becomes 1 at the first
    // redraw.
    run(METHOD_VGA, {K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_RIGHT, K_RIGHT, '+'});
    EXPECT_EQ(cfg.colour_table[4], 1);
    EXPECT_EQ(cfg.colour_table[5 + 4], 1);
    EXPECT_EQ(cfg.colour_table[10 + 4], 0);
}

}  // namespace
