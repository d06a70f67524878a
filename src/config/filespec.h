// File specs as the settings and the prompts hold them: the wildcard rule
// every part matching names uses, and splitting a typed spec.
#pragma once

// Wildcard rule: '*' ends the comparison with a match, '?' matches one
// character or the end of the text, a leading '*' followed by text matches
// any text containing the rest. Null pattern or text: no match.
bool pattern_match(const char* pattern, const char* text);
bool contains_match(const char* pattern, const char* text);

// Splits a typed file spec into a name pattern (at most 8 characters) and an
// extension pattern (at most 3): "*" -> "*","*"; "READ" -> "READ","";
// "*.TXT" -> "*","TXT".
void split_filespec(const char* spec, char name[9], char ext[4]);
