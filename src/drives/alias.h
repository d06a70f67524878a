// Short DOS names for host directory entries: valid 8.3 names keep their
// name (upper-cased), every other name gets a VFAT-style alias
// (LONGFI~1.TXT). Pure functions, so the mapping is tested on name lists.
#pragma once
#include <string>
#include <vector>

// 1 when name is an 8.3 name of DOS characters (any letter case).
bool alias_is_83(const std::string& name);

// The DOS name of every host name, in the same order. The result depends
// only on the set of names, never on their order, and no two names get the
// same DOS name.
std::vector<std::string> alias_assign(const std::vector<std::string>& host_names);
