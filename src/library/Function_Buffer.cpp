// The buffer_* built-ins. Each sets its default result, then checks the argument count, the
// argument kinds and the buffer index, in that order; a failed check is reported and the
// default result stays.
#include "library/Function_Buffer.h"

#include <cstring>

#include "core/code/Error_Report.h"
#include "core/values/Number_Convert.h"
#include "library/Buffer_Interface.h"
#include "library/Buffer_Table.h"

namespace {

void Report(const char* message) { Code_Error_Report(message, false); }

// The built-ins call this first, so a later early return leaves a complete value in result. The
// old value is freed before it is overwritten, so result must hold a valid value on entry.
void SetReal(ScriptValue& result, double value) {
  ScriptValue_Free(&result);
  result = ScriptValue_Real(value);
}

void SetText(ScriptValue& result, const char* text) {
  ScriptValue_Free(&result);
  result = ScriptValue_String(text);
}

// kinds: one letter per argument, 'r' a real, 's' a string, '*' anything.
bool ArgsOk(int argc, const ScriptValue* args, const char* kinds) {
  // The length of kinds is the required count, so "rr*" asks for exactly three arguments. It is
  // tested before the loop, which would otherwise read past the arguments given.
  if (argc != static_cast<int>(std::strlen(kinds))) {
    Report("Illegal argument count");
    return false;
  }
  for (int i = 0; i < argc; ++i) {
    // '*' matches neither test and lets any kind through; the built-ins that use it for an item
    // value then call ValueFitsType.
    if ((kinds[i] == 'r' && !args[i].IsReal()) || (kinds[i] == 's' && !args[i].IsString())) {
      Report("Illegal argument type");
      return false;
    }
  }
  return true;
}

// Reads the real field without looking at the kind, so the argument must already have passed
// ArgsOk as 'r'. The fraction is dropped: 2.9 gives 2.
int32_t Int(const ScriptValue* args, int i) { return Convert::TruncToInt32(args[i].real); }

// A null answer has already been reported, so callers only have to leave and keep their default
// result.
IBuffer* BufferAt(const ScriptValue* args, int i) {
  IBuffer* buffer = Buffer_Get(Int(args, i));
  if (!buffer) Report("Illegal Buffer Index");
  return buffer;
}

// A string item takes a string value, every other type a real.
bool ValueFitsType(int32_t type, const ScriptValue& value) {
  // Only the pairing of type and value is tested here; a type number that is not BUFFER_STRING is
  // treated as numeric, whatever it is.
  bool fits = type == BUFFER_STRING ? value.IsString() : value.IsReal();
  if (!fits) Report("Wrong qvs type for buffer type");
  return fits;
}

// Fills a new empty buffer with fill; stored only when that worked.
template <typename Fill>
void CreateFilled(ScriptValue& result, Fill fill) {
  // The buffer belongs to this function until Buffer_Store takes it, so the failing path must
  // delete it. Only result.real is written on success, so the caller must have made result a real
  // beforehand; its -1 is what a failed load or decode answers.
  auto* buffer = new Buffer_Standard();
  if (!fill(buffer)) {
    delete buffer;
    Report("Cannot load buffer file");
    return;
  }
  result.real = Buffer_Store(buffer);
}

}  // namespace

void buffer_create(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!ArgsOk(argc, args, "rrr")) return;
  int32_t size = Int(args, 0);
  int32_t alignment = Int(args, 2);
  // A size of 1 is the smallest accepted; 0.9 truncates to 0 and is refused.
  if (size < 1) {
    Report("buffer_create: Illegal size");
    return;
  }
  // Both ends of the range are allowed: 1 and kBufferMaxAlignment pass.
  if (alignment < 1 || alignment > kBufferMaxAlignment) {
    Report("buffer_create: Illegal alignment size");
    return;
  }
  result.real = Buffer_Create(size, Int(args, 1), alignment);
}

void buffer_delete(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0);
  if (!ArgsOk(argc, args, "r")) return;
  // Asks the table directly and not through BufferAt, so deleting an index that has no buffer does
  // nothing and reports nothing.
  if (Buffer_Get(Int(args, 0))) Buffer_Delete(Int(args, 0));
}

void buffer_write(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!ArgsOk(argc, args, "rr*")) return;
  IBuffer* buffer = BufferAt(args, 0);
  // The value is tested only when the buffer exists, so one bad call gives one report. The type is
  // argument 1 and the value argument 2.
  if (!buffer || !ValueFitsType(Int(args, 1), args[2])) return;
  result.real = buffer->Write(Int(args, 1), args[2]);
}

void buffer_read(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0);
  if (!ArgsOk(argc, args, "rr")) return;
  IBuffer* buffer = BufferAt(args, 0);
  // Read receives result itself, because the item may be a text as well as a real; the 0 set above
  // is there for it to replace.
  if (buffer) buffer->Read(Int(args, 1), result);
}

void buffer_poke(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0);
  if (!ArgsOk(argc, args, "rrr*")) return;
  IBuffer* buffer = BufferAt(args, 0);
  if (!buffer || !ValueFitsType(Int(args, 2), args[3])) return;
  // Arguments 1 and 2 are the offset and the type, so the value moves to argument 3. What Poke
  // returns is not passed on; the result stays 0.
  buffer->Poke(Int(args, 1), Int(args, 2), args[3]);
}

void buffer_peek(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0);
  if (!ArgsOk(argc, args, "rrr")) return;
  IBuffer* buffer = BufferAt(args, 0);
  // Like buffer_read, but with an offset of its own ahead of the type.
  if (buffer) buffer->Peek(Int(args, 1), Int(args, 2), result);
}

void buffer_seek(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!ArgsOk(argc, args, "rrr")) return;
  IBuffer* buffer = BufferAt(args, 0);
  if (buffer) result.real = buffer->Seek(Int(args, 1), Int(args, 2));
}

void buffer_save(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0);
  if (!ArgsOk(argc, args, "rs")) return;
  IBuffer* buffer = BufferAt(args, 0);
  // 0 and -1 fill the two places where buffer_save_ext passes its own third and fourth arguments.
  if (buffer) buffer->Save(args[1].text, 0, -1);
}

void buffer_save_ext(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0);
  if (!ArgsOk(argc, args, "rsrr")) return;
  IBuffer* buffer = BufferAt(args, 0);
  if (buffer) buffer->Save(args[1].text, Int(args, 2), Int(args, 3));
}

void buffer_load(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!ArgsOk(argc, args, "s")) return;
  const char* name = args[0].text;
  // The lambda keeps only the pointer to the argument's text. That is enough because CreateFilled
  // runs it before returning, while the arguments are still alive.
  CreateFilled(result, [name](IBuffer* b) { return b->Load(name, 0, -1, 0); });
}

void buffer_load_ext(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0);
  if (!ArgsOk(argc, args, "rsr")) return;
  IBuffer* buffer = BufferAt(args, 0);
  // Loads into a buffer that already exists, so nothing is created or stored; the last argument
  // takes the place of the 0 that buffer_load passes. The result is 0 on every path.
  if (buffer) buffer->Load(args[1].text, 0, -1, Int(args, 2));
}

void buffer_copy(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0);
  if (!ArgsOk(argc, args, "rrrrr")) return;
  // Looked up without BufferAt, so that one report covers a missing source, a missing destination
  // or both. The destination index is argument 3, after the two numbers that belong to the source.
  IBuffer* source = Buffer_Get(Int(args, 0));
  IBuffer* dest = Buffer_Get(Int(args, 3));
  if (!source || !dest) {
    Report("Illegal Source Buffer Index");
    return;
  }
  // Compares the buffers and not the arguments, so 1 and 1.5, which truncate to the same index,
  // are refused too.
  if (source == dest) {
    Report("Source and Destination buffers can't be the same");
    return;
  }
  source->Copy(Int(args, 1), Int(args, 2), dest, Int(args, 4));
}

void buffer_fill(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0);
  if (!ArgsOk(argc, args, "rrr*r")) return;
  IBuffer* buffer = BufferAt(args, 0);
  if (!buffer || !ValueFitsType(Int(args, 2), args[3])) return;
  // The order differs from the script's: argument 4 comes second, ahead of the type and the value.
  // Swapping them back would compile, since all are int32_t.
  buffer->Fill(Int(args, 1), Int(args, 4), Int(args, 2), args[3], -1, true);
}

void buffer_get_size(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!ArgsOk(argc, args, "r")) return;
  IBuffer* buffer = BufferAt(args, 0);
  if (buffer) result.real = buffer->GetSize();
}

void buffer_tell(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!ArgsOk(argc, args, "r")) return;
  IBuffer* buffer = BufferAt(args, 0);
  if (buffer) result.real = buffer->GetPosition();
}

void buffer_resize(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0);
  if (!ArgsOk(argc, args, "rr")) return;
  IBuffer* buffer = BufferAt(args, 0);
  if (buffer) buffer->Resize(Int(args, 1));
}

void buffer_md5(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // The default is an empty text and not a number, so a failed check still gives game code a
  // string.
  SetText(result, "");
  if (!ArgsOk(argc, args, "rrr")) return;
  IBuffer* buffer = BufferAt(args, 0);
  if (buffer) buffer->MD5(result, Int(args, 1), Int(args, 2));
}

void buffer_sha1(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetText(result, "");
  if (!ArgsOk(argc, args, "rrr")) return;
  IBuffer* buffer = BufferAt(args, 0);
  if (buffer) buffer->SHA1(result, Int(args, 1), Int(args, 2));
}

void buffer_base64_encode(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Starts as the real -1, unlike the digests: a failed check answers a number, and Base64Encode
  // puts its own value into result.
  SetReal(result, -1);
  if (!ArgsOk(argc, args, "rrr")) return;
  IBuffer* buffer = BufferAt(args, 0);
  if (buffer) buffer->Base64Encode(result, Int(args, 1), Int(args, 2));
}

void buffer_base64_decode(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!ArgsOk(argc, args, "s")) return;
  const char* text = args[0].text;
  // Shares the path of buffer_load: a new buffer is stored only if the text decodes, else the
  // result stays -1.
  CreateFilled(result, [text](IBuffer* b) { return b->Base64Decode(text, 0, -1); });
}

void buffer_base64_decode_ext(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0);
  if (!ArgsOk(argc, args, "rsr")) return;
  IBuffer* buffer = BufferAt(args, 0);
  // Decodes into an existing buffer; argument 2 stands where buffer_base64_decode passes 0.
  if (buffer) buffer->Base64Decode(args[1].text, Int(args, 2), -1);
}

void buffer_sizeof(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!ArgsOk(argc, args, "r")) return;
  // The argument is an item type and not a buffer index, so no buffer is looked up.
  result.real = Buffer_TypeSize(Int(args, 0));
}

void buffer_get_surface(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (ArgsOk(argc, args, "*****")) Report("Error in buffer_get_surface(): Not yet implemented.");
}

void buffer_set_surface(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (ArgsOk(argc, args, "*****")) Report("Error in buffer_set_surface(): Not yet implemented.");
}

void Function_Buffer_Init() {
  struct Entry {
    const char* name;
    BuiltinRoutine routine;
    int argc;
  };
  // The counts must agree with the length of the kinds text each routine gives to ArgsOk:
  // buffer_poke has 4 here and "rrr*" there. Change both together.
  static const Entry kEntries[] = {
      {"buffer_create", buffer_create, 3},
      {"buffer_delete", buffer_delete, 1},
      {"buffer_write", buffer_write, 3},
      {"buffer_read", buffer_read, 2},
      {"buffer_poke", buffer_poke, 4},
      {"buffer_peek", buffer_peek, 3},
      {"buffer_seek", buffer_seek, 3},
      {"buffer_save", buffer_save, 2},
      {"buffer_save_ext", buffer_save_ext, 4},
      {"buffer_load", buffer_load, 1},
      {"buffer_load_ext", buffer_load_ext, 3},
      {"buffer_copy", buffer_copy, 5},
      {"buffer_fill", buffer_fill, 5},
      {"buffer_get_size", buffer_get_size, 1},
      {"buffer_tell", buffer_tell, 1},
      {"buffer_resize", buffer_resize, 2},
      {"buffer_md5", buffer_md5, 3},
      {"buffer_sha1", buffer_sha1, 3},
      {"buffer_base64_encode", buffer_base64_encode, 3},
      {"buffer_base64_decode", buffer_base64_decode, 1},
      {"buffer_base64_decode_ext", buffer_base64_decode_ext, 3},
      {"buffer_sizeof", buffer_sizeof, 1},
      {"buffer_get_surface", buffer_get_surface, 5},
      {"buffer_set_surface", buffer_set_surface, 5},
  };
  for (const Entry& e : kEntries) Code_Function_Register(e.name, e.routine, e.argc);
}
