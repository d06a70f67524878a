// The PostScript encoder: the stream becomes one long run of strings shown by
// the operators n (line), r (return) and L (show), paged by p.
#include "output/postscript.h"

#include <cstdio>

#include "config/settings.h"

namespace {

// The string lies below spacing and 0 on the stack, so 3 -1 roll lifts it to the top, where ashow
// takes it. p ejects only when y is below pgtop, so calling it again at the top of a fresh page
// prints nothing; it also swaps coffset and noffset for the next page.
const char* const prolog_lines[] = {
    "/p",
    "{\t/y currentpoint exch pop def y pgtop lt",
    " {0.0 coffset sub 0 translate",
    " /temp coffset def",
    " /coffset noffset def",
    " /noffset temp def",
    " coffset 0 translate",
    " copypage erasepage newpath 0 pgtop moveto} if",
    "} def",
    "/n",
    "{ spacing 0 3 -1 roll ashow",
    " 0 linepitch rmoveto",
    " /y currentpoint exch pop def",
    " y 0 lt",
    " { p }",
    " { 0 y moveto } ifelse",
    "} def",
    "/r",
    "{ spacing 0 3 -1 roll ashow",
    " /y currentpoint exch pop def",
    " 0 y moveto",
    "} def",
    "/L { spacing 0 3 -1 roll ashow } def",
};

}  // namespace

// Ends inside an open string. ps_put_char leaves one open after each call and ps_trailer closes
// the last, so the three must run in that order.
void ps_prolog(std::string& o) {
    o += "\x04\n";
    for (const char* l : prolog_lines) {
        o += l;
        o += '\n';
    }
    char b[80];
    std::snprintf(b, sizeof b, "/Courier findfont %u scalefont setfont\n", unsigned(cfg.num[N_FONT_SIZE]));
    o += b;
    std::snprintf(b, sizeof b, "/linepitch -%u def\n", unsigned(cfg.num[N_FONT_SIZE]) + cfg.num[N_LINE_SPACING]);
    o += b;
    o += "/spacing 0 def\n/coffset 4 def\n/noffset 4 def\n";
    // The rotation has to precede clippath, so that the page box is measured in the turned
    // coordinates.
    if (cfg.flag[F_LANDSCAPE]) o += "90 rotate\n";
    o += "clippath pathbbox\n/pgtop exch def\npop /y exch def y translate\n"
         "/pgtop pgtop y sub linepitch add def\ncoffset 0 translate\nnewpath 0 pgtop moveto\n(";
}

void ps_put_char(std::string& o, unsigned char c, int wrap_blanks) {
    switch (c) {
    case '\n': o += ") n\n("; return;
    // n comes before p because it drops y below pgtop; without it p would skip a page holding one
    // line.
    case 12: o += ") n p\n("; return;
    case 1:
        o += ") n\n(";
        if (wrap_blanks > 0) o.append(size_t(wrap_blanks), ' ');
        return;
    case '(':
    case ')':
    case '\\':
        o += '\\';
        o += char(c);
        return;
    default:
        o += (c < 32 || c > 127) ? '?' : char(c);
    }
}

void ps_trailer(std::string& o) { o += ") L currentpoint exch sub pgtop lt {p} if\n\x04"; }
