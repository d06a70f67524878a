// PostScript framing of the output stream: the prolog that defines the line
// and page operators, the per-character text encoding and the trailer.
#pragma once
#include <string>

// Each appends to the text about to be written to the stream.
void ps_prolog(std::string& o);
void ps_put_char(std::string& o, unsigned char c, int wrap_blanks);
void ps_trailer(std::string& o);
