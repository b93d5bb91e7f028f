// Shared libraries through dlopen, and calls through libffi.
#include <dlfcn.h>
#include <ffi.h>

#include <vector>

#include "platform/library/Library_Platform.h"

namespace PlatformLibrary {

// RTLD_NOW resolves what the library needs while it loads, so a missing symbol fails here and not
// in the middle of a later call. RTLD_LOCAL keeps its symbols from satisfying libraries loaded
// after it.
void* Open(const std::string& path) {
  if (path.empty() || path[0] != '/') return nullptr;  // a relative name would search the system's paths
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void Close(void* library) {
  if (library) dlclose(library);
}

void* Find(void* library, const char* name) {
  if (!library || !name) return nullptr;
  return dlsym(library, name);
}

bool Call(void* routine, const Argument* arguments, int count, bool returnsText, Answer* answer) {
  if (!routine || count < 0) return false;
  // libffi wants a type and the address of a value for each argument. The addresses point into the
  // caller's own array, so it must stay unchanged until ffi_call returns. For text that is the
  // address of the pointer field, not of the characters. A count of 0 leaves both lists empty and
  // makes a call without arguments.
  std::vector<ffi_type*> types(static_cast<size_t>(count));
  std::vector<void*> values(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    types[static_cast<size_t>(i)] = arguments[i].isText ? &ffi_type_pointer : &ffi_type_double;
    values[static_cast<size_t>(i)] = arguments[i].isText ? const_cast<void*>(static_cast<const void*>(&arguments[i].text))
                                                         : const_cast<void*>(static_cast<const void*>(&arguments[i].real));
  }
  ffi_cif cif;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(count), returnsText ? &ffi_type_pointer : &ffi_type_double,
                   types.data()) != FFI_OK) {
    return false;
  }
  if (returnsText) {
    ffi_arg text = 0;  // a pointer comes back in a full register-sized slot
    ffi_call(&cif, reinterpret_cast<void (*)()>(routine), &text, values.data());
    answer->text = reinterpret_cast<const char*>(static_cast<uintptr_t>(text));
  } else {
    double real = 0;
    ffi_call(&cif, reinterpret_cast<void (*)()>(routine), &real, values.data());
    answer->real = real;
  }
  return true;
}

}  // namespace PlatformLibrary
