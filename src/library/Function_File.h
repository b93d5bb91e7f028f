// The file family of built-ins: binary and text file slots, the single-file functions, files and
// folders, file names, programs, the registry, ini files, HTTP and JSON.
#pragma once
#include "core/Function_Table.h"

// Registers the 79 built-ins of the family in their fixed order (once, at start-up).
void Function_File_Init();
// Closes every open binary and text slot, the single file's too (at shutdown).
void Function_File_Quit();
// Closes every slot, search, ini and registry entry; back to the start-up state (for tests).
void Function_File_Reset();

#define FILE_BUILTIN(name) void name(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args)

// Binary files.
FILE_BUILTIN(file_bin_open);
FILE_BUILTIN(file_bin_rewrite);
FILE_BUILTIN(file_bin_close);
FILE_BUILTIN(file_bin_position);
FILE_BUILTIN(file_bin_size);
FILE_BUILTIN(file_bin_seek);
FILE_BUILTIN(file_bin_read_byte);
FILE_BUILTIN(file_bin_write_byte);
// Text files.
FILE_BUILTIN(file_text_open_from_string);
FILE_BUILTIN(file_text_open_read);
FILE_BUILTIN(file_text_open_write);
FILE_BUILTIN(file_text_open_append);
FILE_BUILTIN(file_text_close);
FILE_BUILTIN(file_text_read_string);
FILE_BUILTIN(file_text_read_real);
FILE_BUILTIN(file_text_readln);
FILE_BUILTIN(file_text_eof);
FILE_BUILTIN(file_text_eoln);
FILE_BUILTIN(file_text_write_string);
FILE_BUILTIN(file_text_write_real);
FILE_BUILTIN(file_text_writeln);
// The single file.
FILE_BUILTIN(file_open_read);
FILE_BUILTIN(file_open_write);
FILE_BUILTIN(file_open_append);
FILE_BUILTIN(file_close);
FILE_BUILTIN(file_read_string);
FILE_BUILTIN(file_read_real);
FILE_BUILTIN(file_readln);
FILE_BUILTIN(file_eof);
FILE_BUILTIN(file_write_string);
FILE_BUILTIN(file_write_real);
FILE_BUILTIN(file_writeln);
// Files, folders, names, programs.
FILE_BUILTIN(file_exists);
FILE_BUILTIN(file_delete);
FILE_BUILTIN(file_rename);
FILE_BUILTIN(file_copy);
FILE_BUILTIN(directory_exists);
FILE_BUILTIN(directory_create);
FILE_BUILTIN(file_find_first);
FILE_BUILTIN(file_find_next);
FILE_BUILTIN(file_find_close);
FILE_BUILTIN(file_attributes);
FILE_BUILTIN(filename_name);
FILE_BUILTIN(filename_path);
FILE_BUILTIN(filename_dir);
FILE_BUILTIN(filename_drive);
FILE_BUILTIN(filename_ext);
FILE_BUILTIN(filename_change_ext);
FILE_BUILTIN(execute_program);
FILE_BUILTIN(execute_shell);
FILE_BUILTIN(parameter_count);
FILE_BUILTIN(parameter_string);
FILE_BUILTIN(environment_get_variable);
// Registry.
FILE_BUILTIN(registry_write_string);
FILE_BUILTIN(registry_write_real);
FILE_BUILTIN(registry_read_string);
FILE_BUILTIN(registry_read_real);
FILE_BUILTIN(registry_exists);
FILE_BUILTIN(registry_write_string_ext);
FILE_BUILTIN(registry_write_real_ext);
FILE_BUILTIN(registry_read_string_ext);
FILE_BUILTIN(registry_read_real_ext);
FILE_BUILTIN(registry_exists_ext);
FILE_BUILTIN(registry_set_root);
// Ini files.
FILE_BUILTIN(ini_open_from_string);
FILE_BUILTIN(ini_open);
FILE_BUILTIN(ini_close);
FILE_BUILTIN(ini_read_string);
FILE_BUILTIN(ini_read_real);
FILE_BUILTIN(ini_write_string);
FILE_BUILTIN(ini_write_real);
FILE_BUILTIN(ini_key_exists);
FILE_BUILTIN(ini_section_exists);
FILE_BUILTIN(ini_key_delete);
FILE_BUILTIN(ini_section_delete);
// HTTP and JSON.
FILE_BUILTIN(http_post_string);
FILE_BUILTIN(http_get);
FILE_BUILTIN(json_encode);
FILE_BUILTIN(json_decode);

#undef FILE_BUILTIN

// Per-group resets that Function_File_Reset runs.
void Function_FileSystem_Reset();
void Function_FileRegistry_Reset();
