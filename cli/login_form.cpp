/*
 * Shows a full-screen login form with ncurses and its form library, and turns keys and clicks into
 * three texts. RunLoginForm takes the terminal, sets input modes and colours, and starts
 * LoginScreen, whose Run loop handles input until Finish gives the result. The typed texts live in
 * texts_; the form's fields are only a picture of them, with stars for the password. So Layout can
 * destroy and rebuild the windows at the start and on every resize, then refill the fields from
 * texts_.
 */
#include "cli/login_form.h"

#include <form.h>
#include <ncurses.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <vector>

#include "cli/curses_on_demand.h"

namespace brendolax::cli {

namespace {

constexpr short kGreen = 2;
constexpr short kGrey = 8;
// Pairs count from 1, since pair 0 is the terminal's own default.
constexpr short kPairGreen = 1;
constexpr short kPairField = 2;
constexpr short kPairButton = 3;

constexpr std::array<const char*, 4> kLogo = {
    "  _                     _       _",
    " | |__  _ __ ___ _ __  __| | ___ | | __ ___  __",
    " | '_ \\| '__/ _ \\ '_ \\/ _` |/ _ \\| |/ _` \\ \\/ /",
    " |_.__/|_|  \\___|_| |_\\__,_|\\___/|_|\\__,_/_/\\_\\",
};

// The width is the visible part only; longer text scrolls. A masked field shows stars while texts_
// keeps what was typed.
struct FieldSpec {
  const char* label;
  int width;
  bool masked;
};
constexpr std::array<FieldSpec, 3> kFields = {{
    {"E-Mail", 30, false},
    {"Password", 30, true},
    {"2FA Code", 6, false},
}};
constexpr std::array<const char*, 2> kButtons = {"Login", "Cancel"};
constexpr int kLabelWidth = 10;
// Row 0 and row 8 are the border, the fields stand on rows 1, 3 and 5, the buttons on row 7.
constexpr int kFormHeight = 9;  // border, three fields with gaps, buttons

// Owns the screen while the form runs; gives the terminal back on every way out.
class Screen {
 public:
  Screen() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
    // newterm returns null on failure, where initscr would end the process; ok() then lets the
    // caller report an error.
    term_ = newterm(nullptr, stdout, stdin);
  }
  ~Screen() {
    if (!term_) return;
    endwin();
    delscreen(term_);
  }
  bool ok() const { return term_ != nullptr; }

 private:
  SCREEN* term_ = nullptr;
};

// A text of 10 bytes in a width of 40 starts at column 15; one wider than the window starts at 0
// and is cut.
void CenterText(WINDOW* win, int row, int width, const std::string& text) {
  const int col = std::max(0, (width - static_cast<int>(text.size())) / 2);
  mvwaddnstr(win, row, col, text.c_str(), width);
}

// Removes the last UTF-8 character.
void PopCharacter(std::string& text) {
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.back());
    text.pop_back();
    // Continuation bytes look like 10xxxxxx, so the loop runs until it has removed a lead byte:
    // for "é" (C3 A9) it drops A9, goes on, drops C3 and stops.
    if ((c & 0xC0) != 0x80) break;
  }
}

// Encodes by the LC_CTYPE locale that main sets; a character that locale cannot express adds
// nothing.
void AppendWide(std::string& text, wint_t ch) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  const size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(ch), &state);
  if (n != static_cast<size_t>(-1)) text.append(bytes, n);
}

class LoginScreen {
 public:
  LoginScreen(const std::string& email, const std::string& footer) : footer_(footer) {
    texts_[0] = email;
  }
  ~LoginScreen() { TearDown(); }

  std::optional<LoginFields> Run() {
    Layout();
    for (;;) {
      wint_t ch = 0;
      const int kind = wget_wch(form_win_, &ch);
      if (kind == ERR) continue;
      if (kind == KEY_CODE_YES) {
        if (ch == KEY_RESIZE) {
          Layout();
        } else if (ch == KEY_MOUSE) {
          if (const auto pressed = Click()) return Finish(*pressed);
        } else if (ch == KEY_BTAB || ch == KEY_UP) {
          // Adding 4 modulo 5 is one step back without going negative: from 0 to 4, from 3 to 2.
          Focus((focus_ + 4) % 5);
        } else if (ch == KEY_DOWN) {
          Focus((focus_ + 1) % 5);
        } else if (ch == KEY_BACKSPACE) {
          Erase();
        } else if (ch == KEY_ENTER) {
          // On a button, Enter presses it: focus 3 gives 0 (Login), focus 4 gives 1 (Cancel). In a
          // field it only moves on.
          if (focus_ >= 3) return Finish(focus_ - 3);
          Focus(focus_ + 1);
        }
        continue;
      }
      if (ch == L'\t') {
        Focus((focus_ + 1) % 5);
      } else if (ch == L'\r' || ch == L'\n') {
        if (focus_ >= 3) return Finish(focus_ - 3);
        Focus(focus_ + 1);
      } else if (ch == 127 || ch == 8) {
        // Escape cancels only while a button has the focus; in a field it falls through and is
        // dropped with the other control characters below 32.
        Erase();
      } else if (ch == 27 && focus_ >= 3) {
        return Finish(1);
      } else if (focus_ < 3 && ch >= 32) {
        Type(ch);
      }
    }
  }

 private:
  // The texts are returned unchecked, so empty ones pass too.
  std::optional<LoginFields> Finish(int button) {
    if (button != 0) return std::nullopt;
    return LoginFields{texts_[0], texts_[1], texts_[2]};
  }

  // Needs the focus on a field, as it indexes texts_ and kFields with it; Run checks that first.
  void Type(wint_t ch) {
    AppendWide(texts_[focus_], ch);
    wchar_t shown = kFields[focus_].masked ? L'*' : static_cast<wchar_t>(ch);
    form_driver_w(form_, OK, shown);
    wrefresh(form_win_);
  }

  void Erase() {
    if (focus_ >= 3 || texts_[focus_].empty()) return;
    PopCharacter(texts_[focus_]);
    // Deletes the same character as PopCharacter, because Focus puts the cursor at the end of the
    // text and no key moves it inside.
    form_driver(form_, REQ_DEL_PREV);
    wrefresh(form_win_);
  }

  // The button a click landed on, after moving the focus to what it hit.
  std::optional<int> Click() {
    MEVENT event;
    if (getmouse(&event) != OK || !(event.bstate & (BUTTON1_CLICKED | BUTTON1_RELEASED))) {
      return std::nullopt;
    }
    int y = event.y;
    int x = event.x;
    // Turns screen coordinates into those of the form window, and fails for a click outside it.
    if (!wmouse_trafo(form_win_, &y, &x, false)) return std::nullopt;
    for (int i = 0; i < 3; ++i) {
      if (y == 1 + 2 * i && x >= kLabelWidth + 2) Focus(i);
    }
    for (int i = 0; i < 2; ++i) {
      if (y == button_row_ && x >= button_col_[i] && x < button_col_[i] + button_width_[i]) {
        return i;
      }
    }
    return std::nullopt;
  }

  void Focus(int index) {
    focus_ = index;
    if (index < 3) set_current_field(form_, fields_[index]);
    DrawButtons();
    if (index < 3) {
      // DrawButtons has moved the window's cursor, so this request comes after it to bring the
      // cursor back into the field.
      form_driver(form_, REQ_END_LINE);
      curs_set(1);
    } else {
      curs_set(0);
    }
    wrefresh(form_win_);
  }

  // The order matters: a field cannot be freed while a form holds it, and form_sub_ must go before
  // its parent form_win_. Pointers are reset, so Layout and the destructor can both call this.
  void TearDown() {
    if (form_) {
      unpost_form(form_);
      free_form(form_);
      form_ = nullptr;
    }
    for (FIELD*& f : fields_) {
      if (f) free_field(f);
      f = nullptr;
    }
    for (WINDOW** w : {&form_sub_, &form_win_, &banner_, &bottom_}) {
      if (*w) delwin(*w);
      *w = nullptr;
    }
  }

  void Layout() {
    TearDown();
    erase();
    refresh();
    const int rows = TerminalLines();
    const int cols = TerminalColumns();
    // The banner takes 10 rows and the footer 3. With 24 rows, 11 remain, the form starts at row
    // 11 and the footer at row 21.
    const int middle_rows = std::max(kFormHeight, rows - 13);
    const int middle_cols = std::max(1, cols - 40);

    banner_ = newwin(10, middle_cols, 0, 20 < cols ? 20 : 0);
    wattron(banner_, COLOR_PAIR(kPairGreen));
    int line = std::max(0, 10 - static_cast<int>(kLogo.size()) - 3);
    for (const char* row : kLogo) CenterText(banner_, line++, middle_cols, row);
    CenterText(banner_, line + 2, middle_cols, " brendolax");
    wattroff(banner_, COLOR_PAIR(kPairGreen));
    wrefresh(banner_);

    bottom_ = newwin(3, cols, 10 + middle_rows, 0);
    CenterText(bottom_, 1, cols, footer_);
    wrefresh(bottom_);

    const bool beside = cols >= kSideColumnsFromWidth;
    const int area_col = beside ? 20 : 0;
    const int area_width = beside ? middle_cols : cols;
    form_win_ = newwin(kFormHeight, area_width, 10 + (middle_rows - kFormHeight) / 2, area_col);
    // Set again for each new window; without it arrows, Backspace and mouse events would not
    // arrive as key codes.
    keypad(form_win_, TRUE);
    wattron(form_win_, COLOR_PAIR(kPairGreen));
    box(form_win_, 0, 0);
    CenterText(form_win_, 0, area_width, " brendolax Login ");
    for (int i = 0; i < 3; ++i) mvwaddstr(form_win_, 1 + 2 * i, 2, kFields[i].label);
    wattroff(form_win_, COLOR_PAIR(kPairGreen));

    const int field_width = std::max(1, area_width - kLabelWidth - 4);
    form_sub_ = derwin(form_win_, 5, field_width, 1, kLabelWidth + 2);
    for (int i = 0; i < 3; ++i) {
      fields_[i] = new_field(1, std::min(kFields[i].width, field_width), 2 * i, 0, 0, 0);
      set_field_back(fields_[i], COLOR_PAIR(kPairField));
      // Without O_AUTOSKIP a full field does not jump to the next one; without O_STATIC, and with
      // a maximum of 0, it grows without limit.
      field_opts_off(fields_[i], O_AUTOSKIP | O_STATIC);
      set_max_field(fields_[i], 0);
    }
    // new_form reads the array up to this null.
    fields_[3] = nullptr;
    form_ = new_form(fields_.data());
    set_form_win(form_, form_win_);
    set_form_sub(form_, form_sub_);
    post_form(form_);
    // What was typed before a resize is shown again.
    for (int i = 0; i < 3; ++i) {
      set_current_field(form_, fields_[i]);
      for (wchar_t c : Shown(i)) form_driver_w(form_, OK, c);
    }

    // Each label gets two spaces on both sides, with two columns between buttons: 9 + 10 + 2 = 21.
    // In a width of 80, Login starts at column 29 and Cancel at 40.
    int total = 0;
    for (int i = 0; i < 2; ++i) total += static_cast<int>(std::string(kButtons[i]).size()) + 4;
    total += 2;
    button_row_ = kFormHeight - 2;
    int col = std::max(1, (area_width - total) / 2);
    for (int i = 0; i < 2; ++i) {
      button_width_[i] = static_cast<int>(std::string(kButtons[i]).size()) + 4;
      button_col_[i] = col;
      col += button_width_[i] + 2;
    }
    // Refilling left the last field current, so the focus from before the rebuild is restored.
    Focus(focus_);
  }

  std::wstring Shown(int i) const {
    std::wstring out;
    std::mbstate_t state{};
    const char* p = texts_[i].c_str();
    const char* end = p + texts_[i].size();
    while (p < end) {
      wchar_t c;
      const size_t n = std::mbrtowc(&c, p, end - p, &state);
      // mbrtowc reports errors as huge values, so the second test catches them as well; the text
      // is shown up to that point.
      if (n == 0 || n > static_cast<size_t>(end - p)) break;
      out.push_back(kFields[i].masked ? L'*' : c);
      p += n;
    }
    return out;
  }

  void DrawButtons() {
    for (int i = 0; i < 2; ++i) {
      const int attrs = COLOR_PAIR(kPairButton) | A_BOLD | (focus_ == 3 + i ? A_REVERSE : 0);
      wattron(form_win_, attrs);
      mvwprintw(form_win_, button_row_, button_col_[i], "  %s  ", kButtons[i]);
      wattroff(form_win_, attrs);
    }
  }

  std::string footer_;
  std::array<std::string, 3> texts_;
  std::array<FIELD*, 4> fields_{};
  FORM* form_ = nullptr;
  WINDOW* form_win_ = nullptr;
  WINDOW* form_sub_ = nullptr;
  WINDOW* banner_ = nullptr;
  WINDOW* bottom_ = nullptr;
  // 0 to 2 are the fields, 3 is Login, 4 is Cancel.
  int focus_ = 0;
  // Layout sets the buttons' place, which DrawButtons paints and Click tests, so both agree after
  // a resize.
  int button_row_ = 0;
  std::array<int, 2> button_col_{};
  std::array<int, 2> button_width_{};
};

}  // namespace

base::Result<std::optional<LoginFields>> RunLoginForm(const std::string& initial_email,
                                                      const std::string& footer) {
  // Declared before the form, so that it is destroyed after it: the windows must be gone before
  // their screen is deleted.
  Screen screen;
  if (!screen.ok()) return base::Error("cannot show the login form: no terminal");
  cbreak();
  noecho();
  // Return then arrives as '\r', which Run accepts beside '\n'.
  nonl();
  mousemask(BUTTON1_CLICKED | BUTTON1_RELEASED, nullptr);
  if (has_colors()) {
    start_color();
    // Allows -1 in the pairs below, meaning the terminal's own colour.
    use_default_colors();
    init_pair(kPairGreen, kGreen, -1);
    // Grey where the terminal has sixteen colours; the default background elsewhere.
    init_pair(kPairField, -1, TerminalColors() >= 16 ? kGrey : -1);
    init_pair(kPairButton, -1, kGreen);
  }
  LoginScreen form(initial_email, footer);
  return form.Run();
}

}  // namespace brendolax::cli
