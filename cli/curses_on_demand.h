// The terminal's size and colour count as ncurses keeps them, read from the library that
// curses_on_demand.cpp loads on the first call (its LINES, COLS and COLORS are variables,
// which no function of ours can stand in for).
#pragma once

namespace brendolax::cli {

int TerminalLines();
int TerminalColumns();
int TerminalColors();

}  // namespace brendolax::cli
