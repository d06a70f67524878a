// The colour selection screen ("Set Colors", command 28).
#pragma once

// Lets the user cycle the style, foreground and background of each colour
// item; the changes take effect at once and stay when the screen is left.
void set_colours();
