// ncurses and its form library on demand: the login form calls their functions as declared in
// their headers, and these definitions load the libraries on the first call and forward to
// them. Every other command then never has the dynamic loader map and relocate them.
//
// Only the functions the login form calls are here; a new call that has none fails to link.
#include "cli/curses_on_demand.h"

#include <form.h>
#include <ncurses.h>

#include <cstdarg>

#include "core/base/system_library.h"

namespace brendolax::cli {

namespace {

// clang-format off
#define BX_CURSES_FUNCTIONS(X) \
  X(newterm) X(endwin) X(delscreen) X(cbreak) X(noecho) X(nonl) X(curs_set) X(mousemask) \
  X(getmouse) X(wmouse_trafo) X(has_colors) X(start_color) X(use_default_colors) X(init_pair) \
  X(newwin) X(derwin) X(delwin) X(keypad) X(box) X(erase) X(refresh) X(wrefresh) X(wmove) \
  X(waddnstr) X(vw_printw) X(wattr_on) X(wattr_off) X(wget_wch) \
  X(new_field) X(free_field) X(field_opts_off) X(set_field_back) X(set_max_field) \
  X(new_form) X(free_form) X(post_form) X(unpost_form) X(set_form_win) X(set_form_sub) \
  X(set_current_field) X(form_driver) X(form_driver_w)
// clang-format on

// The form library's dependencies are ncurses and its terminal library, so its handle finds
// their functions and variables too.
constexpr const char* kFormLibrary = "libformw.so.6";

// Makes the table that Lib() returns, with one entry for each name in the list above. A forwarding
// function below therefore needs its target in that list, or it does not compile.
BX_SYSTEM_LIBRARY_TABLE(Curses, kFormLibrary, BX_CURSES_FUNCTIONS)

int& Variable(const char* name) {
  int* variable = nullptr;
  base::SystemLibrary(kFormLibrary).Bind(name, variable);
  return *variable;
}

}  // namespace

int TerminalLines() {
  // The static reference is bound on the first call only, while the value is read anew each time.
  // ncurses fills LINES and COLS when newterm sets up the screen and updates them on a resize, so
  // a call before newterm gives no usable size.
  static const int& lines = Variable("LINES");
  return lines;
}
int TerminalColumns() {
  static const int& columns = Variable("COLS");
  return columns;
}
int TerminalColors() {
  // Set by start_color, so it is meaningful only after that call.
  static const int& colors = Variable("COLORS");
  return colors;
}

}  // namespace brendolax::cli

using brendolax::cli::Lib;

extern "C" {

// These definitions have the names and signatures the curses headers declare, with C linkage, so
// the linker resolves the form's calls to them. newterm has to come first, because it makes the
// screen that the calls without a window act on.
SCREEN* newterm(const char* type, FILE* out, FILE* in) { return Lib().newterm(type, out, in); }
int endwin() { return Lib().endwin(); }
void delscreen(SCREEN* screen) { Lib().delscreen(screen); }
int cbreak() { return Lib().cbreak(); }
int noecho() { return Lib().noecho(); }
int nonl() { return Lib().nonl(); }
int curs_set(int visibility) { return Lib().curs_set(visibility); }
mmask_t mousemask(mmask_t mask, mmask_t* old) { return Lib().mousemask(mask, old); }
int getmouse(MEVENT* event) { return Lib().getmouse(event); }
bool wmouse_trafo(const WINDOW* win, int* y, int* x, bool to_screen) {
  return Lib().wmouse_trafo(win, y, x, to_screen);
}
bool has_colors() { return Lib().has_colors(); }
int start_color() { return Lib().start_color(); }
int use_default_colors() { return Lib().use_default_colors(); }
int init_pair(short pair, short foreground, short background) {
  return Lib().init_pair(pair, foreground, background);
}

WINDOW* newwin(int rows, int cols, int y, int x) { return Lib().newwin(rows, cols, y, x); }
// Here y and x count from the parent's corner, while newwin takes screen positions. The new window
// shares the parent's character memory, so it is deleted before the parent.
WINDOW* derwin(WINDOW* parent, int rows, int cols, int y, int x) {
  return Lib().derwin(parent, rows, cols, y, x);
}
int delwin(WINDOW* win) { return Lib().delwin(win); }
int keypad(WINDOW* win, bool on) { return Lib().keypad(win, on); }
int box(WINDOW* win, chtype vertical, chtype horizontal) {
  return Lib().box(win, vertical, horizontal);
}
// Like refresh, acts on the library's standard screen, so that variable need not be bound here.
int erase() { return Lib().erase(); }
int refresh() { return Lib().refresh(); }
int wrefresh(WINDOW* win) { return Lib().wrefresh(win); }
int wmove(WINDOW* win, int y, int x) { return Lib().wmove(win, y, x); }
int waddnstr(WINDOW* win, const char* text, int n) { return Lib().waddnstr(win, text, n); }
// Variable arguments cannot be passed on to another variadic function, so this one is put together
// from wmove and vw_printw, which takes a va_list. That is why mvwprintw itself is not in the list
// above.
int mvwprintw(WINDOW* win, int y, int x, const char* format, ...) {
  // A position outside the window ends the call before anything is printed.
  if (Lib().wmove(win, y, x) == ERR) return ERR;
  va_list args;
  va_start(args, format);
  const int written = Lib().vw_printw(win, format, args);
  va_end(args);
  return written;
}
int wattr_on(WINDOW* win, attr_t attrs, void* options) {
  return Lib().wattr_on(win, attrs, options);
}
int wattr_off(WINDOW* win, attr_t attrs, void* options) {
  return Lib().wattr_off(win, attrs, options);
}
// The result says what was read: OK for a character, KEY_CODE_YES for a function key.
// form_driver_w takes that same distinction as its kind.
int wget_wch(WINDOW* win, wint_t* ch) { return Lib().wget_wch(win, ch); }

FIELD* new_field(int rows, int cols, int y, int x, int offscreen, int buffers) {
  return Lib().new_field(rows, cols, y, x, offscreen, buffers);
}
int free_field(FIELD* field) { return Lib().free_field(field); }
int field_opts_off(FIELD* field, Field_Options options) {
  return Lib().field_opts_off(field, options);
}
int set_field_back(FIELD* field, chtype attr) { return Lib().set_field_back(field, attr); }
int set_max_field(FIELD* field, int max) { return Lib().set_max_field(field, max); }
// The array must end with a null pointer and outlive the form, which keeps using it. Its fields
// can be freed only after free_form has released them.
FORM* new_form(FIELD** fields) { return Lib().new_form(fields); }
int free_form(FORM* form) { return Lib().free_form(form); }
int post_form(FORM* form) { return Lib().post_form(form); }
int unpost_form(FORM* form) { return Lib().unpost_form(form); }
// The window and the subwindow are set before post_form; a posted form refuses the change.
int set_form_win(FORM* form, WINDOW* win) { return Lib().set_form_win(form, win); }
int set_form_sub(FORM* form, WINDOW* win) { return Lib().set_form_sub(form, win); }
int set_current_field(FORM* form, FIELD* field) { return Lib().set_current_field(form, field); }
int form_driver(FORM* form, int request) { return Lib().form_driver(form, request); }
int form_driver_w(FORM* form, int kind, wchar_t ch) { return Lib().form_driver_w(form, kind, ch); }

}  // extern "C"
