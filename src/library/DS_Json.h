// The JSON text of a ds map and of the maps and lists its marked values name, laid out as json-c
// writes it with spaces (json_encode's text).
#pragma once
#include <string>

class CDS_HashMap;

// An object per map, an array per list, nested however deep; a number with six decimals, a
// string with json-c's escapes; null for a mark that names nothing, for a structure inside
// itself and for any other value. A name that comes twice stands where it first comes, with the
// value it last has.
std::string DS_MapToJson(const CDS_HashMap* map);
