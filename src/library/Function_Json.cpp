// json_decode and json_encode: JSON text to ds maps and lists through json-c, and back.
#include <json-c/json.h>

#include <cstdio>
#include <string>

#include "library/DS_Json.h"
#include "library/DS_List.h"
#include "library/DS_Map.h"
#include "library/DS_Values.h"
#include "library/Function_File.h"
#include "library/Function_File_Args.h"

namespace {

// Turns JSON text into ds maps and lists and gives game code the id of the outermost map. The
// argument is first brought into the form of one JSON object, then MapFromObject, ListFromArray
// and FromJson call each other down the tree and store the nested structures on the way back up.
// Encoding goes the other way and hands a stored map to DS_MapToJson.
constexpr int32_t kJsonMapBuckets = 4096;

ScriptValue FromJson(json_object* value);

// Each structure takes its id only once its content is complete, so nested ones get lower ids.
int32_t StoreMap(CDS_HashMap* map) {
  int32_t id = DS_MapAllocIndex();
  g_DSMaps.Store(id, map);
  return id;
}

int32_t StoreList(CDS_List* list) {
  int32_t id = DS_ListAllocIndex();
  g_DSLists.Store(id, list);
  return id;
}

CDS_HashMap* MapFromObject(json_object* object) {
  auto* map = new CDS_HashMap(kJsonMapBuckets);
  json_object_object_foreach(object, name, member) {
    if (!member) continue;  // JSON null members are left out
    ScriptValue key = ScriptValue_String(name);
    ScriptValue value = FromJson(member);
    map->Add(&key, &value);
    ScriptValue_Free(&key);
    // A marked value carries the id of a nested map or list that is already stored, so only plain
    // values are freed here.
    if (!DS_HasMark(&value)) ScriptValue_Free(&value);
  }
  return map;
}

CDS_List* ListFromArray(json_object* array) {
  auto* list = new CDS_List();
  size_t n = json_object_array_length(array);
  for (size_t i = 0; i < n; ++i) {
    json_object* element = json_object_array_get_idx(array, i);
    // A null element becomes 0 instead of being dropped, which keeps the later positions:
    // [1,null,3] gives 1, 0, 3.
    ScriptValue value = element ? FromJson(element) : ScriptValue_Real(0);
    list->Add(&value);
    if (!DS_HasMark(&value)) ScriptValue_Free(&value);
  }
  return list;
}

// Nested structures are built depth first: for {"a":{"b":[1]}} the list is stored first, then the
// inner map, and json_decode stores the outer map last.
ScriptValue FromJson(json_object* value) {
  switch (json_object_get_type(value)) {
    case json_type_boolean: return ScriptValue_Real(json_object_get_boolean(value) ? 1 : 0);
    // A double holds whole numbers exactly up to 2^53; larger ones may be rounded.
    case json_type_int: return ScriptValue_Real(static_cast<double>(json_object_get_int64(value)));
    case json_type_double: return ScriptValue_Real(json_object_get_double(value));
    case json_type_string: return ScriptValue_String(json_object_get_string(value));
    case json_type_object: return DS_MarkedValue(StoreMap(MapFromObject(value)), DS_MARK_MAP);
    case json_type_array: return DS_MarkedValue(StoreList(ListFromArray(value)), DS_MARK_LIST);
    default: return ScriptValue_Real(0);
  }
}

std::string Trimmed(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  size_t first = text.find_first_not_of(blanks);
  // A text of blanks alone gives an empty string; without this check first would be npos in the
  // line below.
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string WrappedAsString(const std::string& text) { return "{ \"default\" : \"" + text + "\" }"; }

// A text wrapped as the "default" string counts only when that is all it became: a text that
// closes the quotes itself must not add members of its own.
json_object* ParseWrappedString(const std::string& text) {
  json_object* parsed = json_tokener_parse(WrappedAsString(text).c_str());
  json_object* member = nullptr;
  // The text a", "b" : "c parses into two members and is refused here. The member pointer is
  // borrowed from parsed and needs no release.
  if (parsed && json_object_is_type(parsed, json_type_object) && json_object_object_length(parsed) == 1 &&
      json_object_object_get_ex(parsed, "default", &member) && json_object_is_type(member, json_type_string))
    return parsed;
  json_object_put(parsed);
  return nullptr;
}

json_object* ParseArgument(const std::string& text) {
  // The trimmed copy only decides which form the text has; the parser gets the text as it came.
  std::string t = Trimmed(text);
  json_object* parsed = nullptr;
  if (t.size() >= 2 && t.front() == '{' && t.back() == '}') parsed = json_tokener_parse(text.c_str());
  else if (t.size() >= 2 && t.front() == '[' && t.back() == ']')
    parsed = json_tokener_parse(("{ \"default\" : " + text + " }").c_str());
  else return ParseWrappedString(text);
  // An array such as [1,2] arrives here as { "default" : [1,2] }, because the top level must be an
  // object to become a map.
  if (parsed && json_object_is_type(parsed, json_type_object)) return parsed;
  json_object_put(parsed);
  // Text that has the brackets but is not valid JSON, such as {abc}, is tried again as a plain
  // string.
  return ParseWrappedString(text);
}

}  // namespace

void json_decode(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // This -1 stands when there is no argument or the text cannot be parsed.
  FileResult_Real(result, -1);
  if (argc < 1) return;
  std::string text;
  if (args[0].IsString()) {
    text = args[0].text ? args[0].text : "";
  } else {
    char number[512];
    // A number is decoded as text with two decimals: 5 gives a map whose "default" is the string
    // "5.00".
    std::snprintf(number, sizeof number, "{ \"default\" : \"%.2f\" }", args[0].real);
    text = number;
  }
  json_object* parsed = ParseArgument(text);
  if (!parsed) return;
  CDS_HashMap* map = MapFromObject(parsed);
  // The map is complete by now, so the parsed tree can be released.
  json_object_put(parsed);
  result.real = StoreMap(map);
}

void json_encode(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  FileResult_Text(result, "");
  if (argc < 1) return;
  // The id is cut to a whole number, 3.9 to 3; an id without a map leaves the result "".
  int32_t id = Convert::TruncToInt32(args[0].real);
  if (!g_DSMaps.Get(id)) return;
  FileResult_Text(result, DS_MapToJson(g_DSMaps.Get(id)).c_str());
}
