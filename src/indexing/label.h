// Volume labels: reading one with the date and time of its entry, writing
// one, and the "Label disk" command.
#pragma once

// mask: a drive mask string (only the drive letter is used). MODE_LIST
// prints the label instead. Returns the 11-character label (free with
// std::free) and sets idx.label_date/label_time, or null.
char* read_label(const char* mask, int mode);
// Asks for a name and writes it through the drive root string: the new
// label (11 characters, free with std::free) or null.
char* write_label(const char* root);
// The Indexing Menu command "Label disk", on the labeling drive.
void label_disk();
