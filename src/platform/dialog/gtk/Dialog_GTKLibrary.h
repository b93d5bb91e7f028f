// The GTK and GLib functions the dialog toolkit backend calls, reached through a table filled when
// GTK is first started (Dialog_GTK_Init), so that the program does not load GTK with itself.
// Included after <gtk/gtk.h> by the backend's sources only: from here on their calls, and those
// inside GTK's own macros (casts, type checks, signal connection), go through the table.
#pragma once
#include <glib-unix.h>
#include <gtk/gtk.h>

#include "platform/library/Library_Dependency.h"

// The list is expanded twice: below, to give the table one member per function, and in
// Dialog_GTK_LoadLibrary, to look each function up by its name. A new function needs an entry here
// and a redirect further down. With only the redirect, its use names a member that does not exist;
// with only the entry, calls still go to the library symbol directly and tie the program to GTK
// again. Every entry is required, so one function that the installed GTK 3 lacks makes the whole
// load fail. A // comment between entries would swallow the rest of the list, because the lines
// are joined first.
#define DIALOG_GTK_FUNCTIONS(X) \
  X(g_free) \
  X(g_idle_add) \
  X(g_list_free_full) \
  X(g_object_get_data) \
  X(g_object_set_data) \
  X(g_object_unref) \
  X(g_signal_connect_data) \
  X(g_source_remove) \
  X(g_type_check_instance_cast) \
  X(g_unix_fd_add) \
  X(gdk_device_get_position) \
  X(gdk_display_close) \
  X(gdk_display_get_default) \
  X(gdk_display_get_default_seat) \
  X(gdk_display_get_monitor_at_point) \
  X(gdk_display_get_monitor_at_window) \
  X(gdk_display_open) \
  X(gdk_event_free) \
  X(gdk_event_new) \
  X(gdk_event_set_device) \
  X(gdk_monitor_get_workarea) \
  X(gdk_seat_get_capabilities) \
  X(gdk_seat_get_pointer) \
  X(gdk_window_get_display) \
  X(gdk_window_get_frame_extents) \
  X(gdk_window_get_origin) \
  X(gdk_window_is_viewable) \
  X(gtk_adjustment_get_upper) \
  X(gtk_box_get_type) \
  X(gtk_box_new) \
  X(gtk_box_pack_start) \
  X(gtk_button_new_with_label) \
  X(gtk_cell_renderer_text_new) \
  X(gtk_check_button_new_with_label) \
  X(gtk_clipboard_get) \
  X(gtk_clipboard_set_text) \
  X(gtk_clipboard_store) \
  X(gtk_container_add) \
  X(gtk_container_get_type) \
  X(gtk_container_set_border_width) \
  X(gtk_css_provider_load_from_data) \
  X(gtk_css_provider_new) \
  X(gtk_dialog_add_button) \
  X(gtk_dialog_get_content_area) \
  X(gtk_dialog_get_type) \
  X(gtk_dialog_get_widget_for_response) \
  X(gtk_dialog_new) \
  X(gtk_dialog_response) \
  X(gtk_dialog_run) \
  X(gtk_dialog_set_default_response) \
  X(gtk_disable_setlocale) \
  X(gtk_entry_get_text) \
  X(gtk_entry_get_type) \
  X(gtk_entry_new) \
  X(gtk_entry_set_activates_default) \
  X(gtk_entry_set_max_length) \
  X(gtk_entry_set_text) \
  X(gtk_entry_set_visibility) \
  X(gtk_events_pending) \
  X(gtk_file_chooser_add_filter) \
  X(gtk_file_chooser_dialog_new) \
  X(gtk_file_chooser_get_filename) \
  X(gtk_file_chooser_get_type) \
  X(gtk_file_chooser_set_current_folder) \
  X(gtk_file_chooser_set_current_name) \
  X(gtk_file_chooser_set_do_overwrite_confirmation) \
  X(gtk_file_chooser_set_filename) \
  X(gtk_file_filter_add_pattern) \
  X(gtk_file_filter_new) \
  X(gtk_file_filter_set_name) \
  X(gtk_grid_attach) \
  X(gtk_grid_get_type) \
  X(gtk_grid_new) \
  X(gtk_grid_set_column_spacing) \
  X(gtk_grid_set_row_spacing) \
  X(gtk_init_check) \
  X(gtk_label_get_type) \
  X(gtk_label_new) \
  X(gtk_label_set_text) \
  X(gtk_label_set_xalign) \
  X(gtk_list_store_append) \
  X(gtk_list_store_clear) \
  X(gtk_list_store_insert) \
  X(gtk_list_store_newv) \
  X(gtk_list_store_remove) \
  X(gtk_list_store_set) \
  X(gtk_main_do_event) \
  X(gtk_main_iteration_do) \
  X(gtk_menu_bar_new) \
  X(gtk_menu_item_get_type) \
  X(gtk_menu_item_new_with_mnemonic) \
  X(gtk_menu_item_set_submenu) \
  X(gtk_menu_new) \
  X(gtk_menu_shell_append) \
  X(gtk_menu_shell_get_type) \
  X(gtk_scrolled_window_get_type) \
  X(gtk_scrolled_window_get_vadjustment) \
  X(gtk_scrolled_window_new) \
  X(gtk_scrolled_window_set_max_content_height) \
  X(gtk_scrolled_window_set_max_content_width) \
  X(gtk_scrolled_window_set_min_content_height) \
  X(gtk_scrolled_window_set_min_content_width) \
  X(gtk_scrolled_window_set_policy) \
  X(gtk_scrolled_window_set_shadow_type) \
  X(gtk_style_context_add_provider) \
  X(gtk_style_provider_get_type) \
  X(gtk_text_buffer_create_tag) \
  X(gtk_text_buffer_get_bounds) \
  X(gtk_text_buffer_get_end_iter) \
  X(gtk_text_buffer_get_tag_table) \
  X(gtk_text_buffer_get_text) \
  X(gtk_text_buffer_insert_with_tags) \
  X(gtk_text_buffer_set_text) \
  X(gtk_text_tag_table_lookup) \
  X(gtk_text_view_get_buffer) \
  X(gtk_text_view_get_type) \
  X(gtk_text_view_new) \
  X(gtk_text_view_set_cursor_visible) \
  X(gtk_text_view_set_editable) \
  X(gtk_text_view_set_justification) \
  X(gtk_text_view_set_monospace) \
  X(gtk_text_view_set_wrap_mode) \
  X(gtk_toggle_button_get_active) \
  X(gtk_toggle_button_get_type) \
  X(gtk_toggle_button_set_active) \
  X(gtk_tree_model_get) \
  X(gtk_tree_model_get_iter_first) \
  X(gtk_tree_model_get_n_columns) \
  X(gtk_tree_model_get_type) \
  X(gtk_tree_model_iter_n_children) \
  X(gtk_tree_model_iter_next) \
  X(gtk_tree_path_free) \
  X(gtk_tree_path_get_indices) \
  X(gtk_tree_path_new_from_indices) \
  X(gtk_tree_selection_get_mode) \
  X(gtk_tree_selection_get_selected_rows) \
  X(gtk_tree_selection_select_path) \
  X(gtk_tree_selection_set_mode) \
  X(gtk_tree_selection_unselect_all) \
  X(gtk_tree_view_append_column) \
  X(gtk_tree_view_column_new_with_attributes) \
  X(gtk_tree_view_column_set_resizable) \
  X(gtk_tree_view_get_bin_window) \
  X(gtk_tree_view_get_cell_area) \
  X(gtk_tree_view_get_column) \
  X(gtk_tree_view_get_model) \
  X(gtk_tree_view_get_selection) \
  X(gtk_tree_view_get_type) \
  X(gtk_tree_view_get_visible_range) \
  X(gtk_tree_view_new_with_model) \
  X(gtk_tree_view_scroll_to_cell) \
  X(gtk_true) \
  X(gtk_widget_add_events) \
  X(gtk_widget_create_pango_layout) \
  X(gtk_widget_destroy) \
  X(gtk_widget_get_allocated_height) \
  X(gtk_widget_get_allocated_width) \
  X(gtk_widget_get_mapped) \
  X(gtk_widget_get_realized) \
  X(gtk_widget_get_style_context) \
  X(gtk_widget_get_toplevel) \
  X(gtk_widget_get_visible) \
  X(gtk_widget_get_window) \
  X(gtk_widget_grab_focus) \
  X(gtk_widget_hide) \
  X(gtk_widget_set_no_show_all) \
  X(gtk_widget_set_tooltip_text) \
  X(gtk_widget_show_all) \
  X(gtk_widget_translate_coordinates) \
  X(gtk_window_activate_default) \
  X(gtk_window_get_position) \
  X(gtk_window_get_size) \
  X(gtk_window_get_title) \
  X(gtk_window_get_type) \
  X(gtk_window_move) \
  X(gtk_window_new) \
  X(gtk_window_resize) \
  X(gtk_window_set_default_size) \
  X(gtk_window_set_keep_above) \
  X(gtk_window_set_modal) \
  X(gtk_window_set_position) \
  X(gtk_window_set_title) \
  X(pango_attr_letter_spacing_new) \
  X(pango_attr_list_insert) \
  X(pango_attr_list_new) \
  X(pango_attr_list_unref) \
  X(pango_layout_get_pixel_size) \
  X(pango_layout_set_attributes) \
  X(pango_layout_set_text) \
  X(pango_layout_set_width) \
  X(pango_layout_set_wrap)

// Each member bears the exact name of its function. The loader depends on that: its &name expands
// to the address of the member, for g_free &g_gtk.g_free, while the string it looks up is
// "g_free".
struct DialogGtkFunctions {
  // This has to be expanded before the redirects below. After them, a member name such as g_free
  // would itself turn into g_gtk.g_free and the declaration would not compile.
  DIALOG_GTK_FUNCTIONS(PLATFORM_DEPENDENCY_MEMBER)
};

// One table serves all sources of the backend, and nothing may be called through it until
// Dialog_GTK_LoadLibrary has returned true. The loader tries every name even after one has failed,
// so after false the table can be partly filled and must not be used. The result is kept for the
// life of the process: a failed load is not tried again.
extern DialogGtkFunctions g_gtk;

// Opens GTK the first time; false, with the reason logged, when it or one of the functions is
// missing.
bool Dialog_GTK_LoadLibrary();

// The redirects are written out by hand because a macro cannot define other macros. They take no
// parameters, so they also work where a function is named without being called, as when g_free is
// handed over as a destroy function. The expansion does not recurse: g_free becomes g_gtk.g_free,
// and the g_free inside it is left alone. Any variable or member of the same name in an including
// source is rewritten too.
#define g_free g_gtk.g_free
#define g_idle_add g_gtk.g_idle_add
// The destroy function passed along is redirected as well: gtk_tree_path_free given as an argument
// becomes the pointer held in the table, so the table must be filled by then.
#define g_list_free_full g_gtk.g_list_free_full
#define g_object_get_data g_gtk.g_object_get_data
#define g_object_set_data g_gtk.g_object_set_data
#define g_object_unref g_gtk.g_object_unref
// g_signal_connect and its swapped and after forms are macros over this function, so this one
// entry covers them all.
#define g_signal_connect_data g_gtk.g_signal_connect_data
// Takes the id that g_idle_add or g_unix_fd_add returned. A source whose callback has returned
// FALSE is already gone, and its id must not be removed again.
#define g_source_remove g_gtk.g_source_remove
// With cast checks compiled in, GTK_BOX(w) ends up as g_gtk.g_type_check_instance_cast(w,
// g_gtk.gtk_box_get_type()), apart from C casts. This is why the table holds _get_type functions
// that sources seldom name themselves: a cast macro for a further widget type needs its _get_type
// entry too.
#define g_type_check_instance_cast g_gtk.g_type_check_instance_cast
// Declared in glib-unix.h, which gtk.h does not bring in; hence the separate include above.
#define g_unix_fd_add g_gtk.g_unix_fd_add
// The GDK, GLib and Pango functions are resolved through the same library object as those of GTK,
// opened as libgtk-3.so.0. They live in libraries that GTK itself depends on.
#define gdk_device_get_position g_gtk.gdk_device_get_position
#define gdk_display_close g_gtk.gdk_display_close
#define gdk_display_get_default g_gtk.gdk_display_get_default
#define gdk_display_get_default_seat g_gtk.gdk_display_get_default_seat
#define gdk_display_get_monitor_at_point g_gtk.gdk_display_get_monitor_at_point
#define gdk_display_get_monitor_at_window g_gtk.gdk_display_get_monitor_at_window
#define gdk_display_open g_gtk.gdk_display_open
// Releases what gdk_event_new made; g_free is the wrong call for an event.
#define gdk_event_free g_gtk.gdk_event_free
#define gdk_event_new g_gtk.gdk_event_new
#define gdk_event_set_device g_gtk.gdk_event_set_device
#define gdk_monitor_get_workarea g_gtk.gdk_monitor_get_workarea
#define gdk_seat_get_capabilities g_gtk.gdk_seat_get_capabilities
#define gdk_seat_get_pointer g_gtk.gdk_seat_get_pointer
#define gdk_window_get_display g_gtk.gdk_window_get_display
// Includes the frame drawn by the window manager, while gdk_window_get_origin gives the corner of
// the window's own contents. The two differ by the title bar and border.
#define gdk_window_get_frame_extents g_gtk.gdk_window_get_frame_extents
#define gdk_window_get_origin g_gtk.gdk_window_get_origin
#define gdk_window_is_viewable g_gtk.gdk_window_is_viewable
#define gtk_adjustment_get_upper g_gtk.gtk_adjustment_get_upper
#define gtk_box_get_type g_gtk.gtk_box_get_type
#define gtk_box_new g_gtk.gtk_box_new
#define gtk_box_pack_start g_gtk.gtk_box_pack_start
#define gtk_button_new_with_label g_gtk.gtk_button_new_with_label
#define gtk_cell_renderer_text_new g_gtk.gtk_cell_renderer_text_new
#define gtk_check_button_new_with_label g_gtk.gtk_check_button_new_with_label
#define gtk_clipboard_get g_gtk.gtk_clipboard_get
#define gtk_clipboard_set_text g_gtk.gtk_clipboard_set_text
#define gtk_clipboard_store g_gtk.gtk_clipboard_store
#define gtk_container_add g_gtk.gtk_container_add
#define gtk_container_get_type g_gtk.gtk_container_get_type
#define gtk_container_set_border_width g_gtk.gtk_container_set_border_width
#define gtk_css_provider_load_from_data g_gtk.gtk_css_provider_load_from_data
#define gtk_css_provider_new g_gtk.gtk_css_provider_new
#define gtk_dialog_add_button g_gtk.gtk_dialog_add_button
#define gtk_dialog_get_content_area g_gtk.gtk_dialog_get_content_area
#define gtk_dialog_get_type g_gtk.gtk_dialog_get_type
// Gives null when no button of the dialog carries that response, so the result needs a check
// before it is used as a widget.
#define gtk_dialog_get_widget_for_response g_gtk.gtk_dialog_get_widget_for_response
#define gtk_dialog_new g_gtk.gtk_dialog_new
#define gtk_dialog_response g_gtk.gtk_dialog_response
// Runs a nested main loop until a response arrives, so idle callbacks, watched descriptors and
// signal handlers go on running inside the call. Closing the window also ends it, with a negative
// response, and the caller still has to destroy the dialog afterwards.
#define gtk_dialog_run g_gtk.gtk_dialog_run
#define gtk_dialog_set_default_response g_gtk.gtk_dialog_set_default_response
// Has effect only before gtk_init_check, which otherwise adopts the user's locale for the whole
// process. Under a German locale, for example, printf would then write 1.5 as 1,5 and strtod would
// stop reading "1.5" at the point.
#define gtk_disable_setlocale g_gtk.gtk_disable_setlocale
// The string belongs to the entry and must be copied before the entry is changed or destroyed.
#define gtk_entry_get_text g_gtk.gtk_entry_get_text
#define gtk_entry_get_type g_gtk.gtk_entry_get_type
#define gtk_entry_new g_gtk.gtk_entry_new
#define gtk_entry_set_activates_default g_gtk.gtk_entry_set_activates_default
#define gtk_entry_set_max_length g_gtk.gtk_entry_set_max_length
#define gtk_entry_set_text g_gtk.gtk_entry_set_text
#define gtk_entry_set_visibility g_gtk.gtk_entry_set_visibility
#define gtk_events_pending g_gtk.gtk_events_pending
#define gtk_file_chooser_add_filter g_gtk.gtk_file_chooser_add_filter
#define gtk_file_chooser_dialog_new g_gtk.gtk_file_chooser_dialog_new
// Returns a new string to be released with g_free, or null when nothing is chosen.
#define gtk_file_chooser_get_filename g_gtk.gtk_file_chooser_get_filename
#define gtk_file_chooser_get_type g_gtk.gtk_file_chooser_get_type
#define gtk_file_chooser_set_current_folder g_gtk.gtk_file_chooser_set_current_folder
// Puts a suggested name into a save dialog for a file that need not exist yet;
// gtk_file_chooser_set_filename is for selecting a file that does.
#define gtk_file_chooser_set_current_name g_gtk.gtk_file_chooser_set_current_name
#define gtk_file_chooser_set_do_overwrite_confirmation g_gtk.gtk_file_chooser_set_do_overwrite_confirmation
#define gtk_file_chooser_set_filename g_gtk.gtk_file_chooser_set_filename
#define gtk_file_filter_add_pattern g_gtk.gtk_file_filter_add_pattern
#define gtk_file_filter_new g_gtk.gtk_file_filter_new
#define gtk_file_filter_set_name g_gtk.gtk_file_filter_set_name
#define gtk_grid_attach g_gtk.gtk_grid_attach
#define gtk_grid_get_type g_gtk.gtk_grid_get_type
#define gtk_grid_new g_gtk.gtk_grid_new
#define gtk_grid_set_column_spacing g_gtk.gtk_grid_set_column_spacing
#define gtk_grid_set_row_spacing g_gtk.gtk_grid_set_row_spacing
// Reports a missing display by returning FALSE, where gtk_init would end the program. That is what
// lets Dialog_GTK_Init answer false.
#define gtk_init_check g_gtk.gtk_init_check
#define gtk_label_get_type g_gtk.gtk_label_get_type
#define gtk_label_new g_gtk.gtk_label_new
#define gtk_label_set_text g_gtk.gtk_label_set_text
#define gtk_label_set_xalign g_gtk.gtk_label_set_xalign
#define gtk_list_store_append g_gtk.gtk_list_store_append
#define gtk_list_store_clear g_gtk.gtk_list_store_clear
#define gtk_list_store_insert g_gtk.gtk_list_store_insert
// Takes the column types as an array, so the number of columns can be decided at run time, which
// the variadic gtk_list_store_new does not allow.
#define gtk_list_store_newv g_gtk.gtk_list_store_newv
#define gtk_list_store_remove g_gtk.gtk_list_store_remove
// Variadic: the column and value pairs must end with -1. The redirect replaces just the name, so
// the arguments pass through unchanged.
#define gtk_list_store_set g_gtk.gtk_list_store_set
#define gtk_main_do_event g_gtk.gtk_main_do_event
// With FALSE it returns at once when nothing is waiting; with TRUE it blocks until something
// happens.
#define gtk_main_iteration_do g_gtk.gtk_main_iteration_do
#define gtk_menu_bar_new g_gtk.gtk_menu_bar_new
#define gtk_menu_item_get_type g_gtk.gtk_menu_item_get_type
// An underscore in the label marks the next letter as its shortcut, so a literal one must be
// doubled: "a__b" is shown as a_b.
#define gtk_menu_item_new_with_mnemonic g_gtk.gtk_menu_item_new_with_mnemonic
#define gtk_menu_item_set_submenu g_gtk.gtk_menu_item_set_submenu
#define gtk_menu_new g_gtk.gtk_menu_new
#define gtk_menu_shell_append g_gtk.gtk_menu_shell_append
#define gtk_menu_shell_get_type g_gtk.gtk_menu_shell_get_type
#define gtk_scrolled_window_get_type g_gtk.gtk_scrolled_window_get_type
#define gtk_scrolled_window_get_vadjustment g_gtk.gtk_scrolled_window_get_vadjustment
#define gtk_scrolled_window_new g_gtk.gtk_scrolled_window_new
// The minimum content size may not exceed the maximum, and GTK refuses a call that would break
// this. When both grow, set the maximum first; when both shrink, the minimum first.
#define gtk_scrolled_window_set_max_content_height g_gtk.gtk_scrolled_window_set_max_content_height
#define gtk_scrolled_window_set_max_content_width g_gtk.gtk_scrolled_window_set_max_content_width
#define gtk_scrolled_window_set_min_content_height g_gtk.gtk_scrolled_window_set_min_content_height
#define gtk_scrolled_window_set_min_content_width g_gtk.gtk_scrolled_window_set_min_content_width
#define gtk_scrolled_window_set_policy g_gtk.gtk_scrolled_window_set_policy
#define gtk_scrolled_window_set_shadow_type g_gtk.gtk_scrolled_window_set_shadow_type
#define gtk_style_context_add_provider g_gtk.gtk_style_context_add_provider
#define gtk_style_provider_get_type g_gtk.gtk_style_provider_get_type
// Variadic, ended by a null property name. The tag belongs to the buffer's tag table, and a name
// can be used there only once, so look it up with gtk_text_tag_table_lookup, which gives null for
// an unknown name, before creating it again.
#define gtk_text_buffer_create_tag g_gtk.gtk_text_buffer_create_tag
#define gtk_text_buffer_get_bounds g_gtk.gtk_text_buffer_get_bounds
#define gtk_text_buffer_get_end_iter g_gtk.gtk_text_buffer_get_end_iter
#define gtk_text_buffer_get_tag_table g_gtk.gtk_text_buffer_get_tag_table
// Returns a copy to be released with g_free. Iterators obtained for the range become invalid once
// the buffer changes.
#define gtk_text_buffer_get_text g_gtk.gtk_text_buffer_get_text
// The list of tags ends with a null. The iterator passed in is moved to the end of the inserted
// text, so it can serve for the next insertion.
#define gtk_text_buffer_insert_with_tags g_gtk.gtk_text_buffer_insert_with_tags
#define gtk_text_buffer_set_text g_gtk.gtk_text_buffer_set_text
#define gtk_text_tag_table_lookup g_gtk.gtk_text_tag_table_lookup
#define gtk_text_view_get_buffer g_gtk.gtk_text_view_get_buffer
#define gtk_text_view_get_type g_gtk.gtk_text_view_get_type
#define gtk_text_view_new g_gtk.gtk_text_view_new
#define gtk_text_view_set_cursor_visible g_gtk.gtk_text_view_set_cursor_visible
#define gtk_text_view_set_editable g_gtk.gtk_text_view_set_editable
#define gtk_text_view_set_justification g_gtk.gtk_text_view_set_justification
#define gtk_text_view_set_monospace g_gtk.gtk_text_view_set_monospace
#define gtk_text_view_set_wrap_mode g_gtk.gtk_text_view_set_wrap_mode
#define gtk_toggle_button_get_active g_gtk.gtk_toggle_button_get_active
#define gtk_toggle_button_get_type g_gtk.gtk_toggle_button_get_type
#define gtk_toggle_button_set_active g_gtk.gtk_toggle_button_set_active
// The list of columns ends with -1. A string column is handed out as a copy that the caller
// releases with g_free.
#define gtk_tree_model_get g_gtk.gtk_tree_model_get
#define gtk_tree_model_get_iter_first g_gtk.gtk_tree_model_get_iter_first
#define gtk_tree_model_get_n_columns g_gtk.gtk_tree_model_get_n_columns
#define gtk_tree_model_get_type g_gtk.gtk_tree_model_get_type
#define gtk_tree_model_iter_n_children g_gtk.gtk_tree_model_iter_n_children
#define gtk_tree_model_iter_next g_gtk.gtk_tree_model_iter_next
#define gtk_tree_path_free g_gtk.gtk_tree_path_free
// The array belongs to the path and goes away with it. In a flat list, element 0 is the row
// number.
#define gtk_tree_path_get_indices g_gtk.gtk_tree_path_get_indices
// The indices end with -1: the arguments 3, -1 name row 3 of a flat list.
#define gtk_tree_path_new_from_indices g_gtk.gtk_tree_path_new_from_indices
#define gtk_tree_selection_get_mode g_gtk.gtk_tree_selection_get_mode
// The list and the paths in it belong to the caller, who frees both in one call with
// g_list_free_full and gtk_tree_path_free.
#define gtk_tree_selection_get_selected_rows g_gtk.gtk_tree_selection_get_selected_rows
#define gtk_tree_selection_select_path g_gtk.gtk_tree_selection_select_path
#define gtk_tree_selection_set_mode g_gtk.gtk_tree_selection_set_mode
#define gtk_tree_selection_unselect_all g_gtk.gtk_tree_selection_unselect_all
#define gtk_tree_view_append_column g_gtk.gtk_tree_view_append_column
#define gtk_tree_view_column_new_with_attributes g_gtk.gtk_tree_view_column_new_with_attributes
#define gtk_tree_view_column_set_resizable g_gtk.gtk_tree_view_column_set_resizable
// Cell areas are relative to this inner window, not to the tree view widget, whose origin also
// covers the column headers. It is null until the view is realized.
#define gtk_tree_view_get_bin_window g_gtk.gtk_tree_view_get_bin_window
#define gtk_tree_view_get_cell_area g_gtk.gtk_tree_view_get_cell_area
#define gtk_tree_view_get_column g_gtk.gtk_tree_view_get_column
#define gtk_tree_view_get_model g_gtk.gtk_tree_view_get_model
#define gtk_tree_view_get_selection g_gtk.gtk_tree_view_get_selection
#define gtk_tree_view_get_type g_gtk.gtk_tree_view_get_type
// Gives FALSE when no rows are visible; otherwise both returned paths must be freed with
// gtk_tree_path_free.
#define gtk_tree_view_get_visible_range g_gtk.gtk_tree_view_get_visible_range
#define gtk_tree_view_new_with_model g_gtk.gtk_tree_view_new_with_model
#define gtk_tree_view_scroll_to_cell g_gtk.gtk_tree_view_scroll_to_cell
// As a handler for delete-event, its TRUE stops the default handling, so the window stays open.
#define gtk_true g_gtk.gtk_true
#define gtk_widget_add_events g_gtk.gtk_widget_add_events
#define gtk_widget_create_pango_layout g_gtk.gtk_widget_create_pango_layout
#define gtk_widget_destroy g_gtk.gtk_widget_destroy
#define gtk_widget_get_allocated_height g_gtk.gtk_widget_get_allocated_height
#define gtk_widget_get_allocated_width g_gtk.gtk_widget_get_allocated_width
#define gtk_widget_get_mapped g_gtk.gtk_widget_get_mapped
#define gtk_widget_get_realized g_gtk.gtk_widget_get_realized
#define gtk_widget_get_style_context g_gtk.gtk_widget_get_style_context
#define gtk_widget_get_toplevel g_gtk.gtk_widget_get_toplevel
#define gtk_widget_get_visible g_gtk.gtk_widget_get_visible
#define gtk_widget_get_window g_gtk.gtk_widget_get_window
#define gtk_widget_grab_focus g_gtk.gtk_widget_grab_focus
#define gtk_widget_hide g_gtk.gtk_widget_hide
// A widget marked this way is passed over when gtk_widget_show_all runs on its parent, so it can
// stay hidden while the rest appears.
#define gtk_widget_set_no_show_all g_gtk.gtk_widget_set_no_show_all
#define gtk_widget_set_tooltip_text g_gtk.gtk_widget_set_tooltip_text
#define gtk_widget_show_all g_gtk.gtk_widget_show_all
// Returns FALSE, without a usable position, when either widget is not realized or the two do not
// share a toplevel.
#define gtk_widget_translate_coordinates g_gtk.gtk_widget_translate_coordinates
#define gtk_window_activate_default g_gtk.gtk_window_activate_default
#define gtk_window_get_position g_gtk.gtk_window_get_position
#define gtk_window_get_size g_gtk.gtk_window_get_size
#define gtk_window_get_title g_gtk.gtk_window_get_title
#define gtk_window_get_type g_gtk.gtk_window_get_type
#define gtk_window_move g_gtk.gtk_window_move
#define gtk_window_new g_gtk.gtk_window_new
#define gtk_window_resize g_gtk.gtk_window_resize
#define gtk_window_set_default_size g_gtk.gtk_window_set_default_size
#define gtk_window_set_keep_above g_gtk.gtk_window_set_keep_above
#define gtk_window_set_modal g_gtk.gtk_window_set_modal
#define gtk_window_set_position g_gtk.gtk_window_set_position
#define gtk_window_set_title g_gtk.gtk_window_set_title
// The spacing is in Pango units, 1024 to a pixel: 2 pixels are 2048.
#define pango_attr_letter_spacing_new g_gtk.pango_attr_letter_spacing_new
// The list takes over the attribute, so it must not be freed separately or inserted into a second
// list.
#define pango_attr_list_insert g_gtk.pango_attr_list_insert
#define pango_attr_list_new g_gtk.pango_attr_list_new
// Drops the caller's reference only: a layout given the list by pango_layout_set_attributes holds
// its own.
#define pango_attr_list_unref g_gtk.pango_attr_list_unref
#define pango_layout_get_pixel_size g_gtk.pango_layout_get_pixel_size
#define pango_layout_set_attributes g_gtk.pango_layout_set_attributes
#define pango_layout_set_text g_gtk.pango_layout_set_text
// Takes Pango units, while pango_layout_get_pixel_size answers in pixels: a width of 300 pixels is
// passed as 307200. With -1 there is no limit and so no wrapping.
#define pango_layout_set_width g_gtk.pango_layout_set_width
// The redirects stay in force to the end of the including source, so a system header that declares
// these functions must come before this one; afterwards its declarations would be rewritten.
#define pango_layout_set_wrap g_gtk.pango_layout_set_wrap
