// A system library the program opens on first use instead of linking it, so that a command
// that never calls it never has the dynamic loader map, relocate and initialise it.
//
// Opened by its name alone: the system's library folders, never the working folder. A library
// or function that is missing is a broken installation and stops the program. A library once
// opened stays for the program's life, as a linked one would.
#pragma once

namespace brendolax::base {

class SystemLibrary {
 public:
  explicit SystemLibrary(const char* name);

  // Sets `function` to the library's function `symbol`.
  template <class F>
  void Bind(const char* symbol, F& function) const {
    function = reinterpret_cast<F>(Symbol(symbol));
  }

 private:
  void* Symbol(const char* symbol) const;

  const char* name_;
  void* handle_;
};

}  // namespace brendolax::base

// Defines `const Table& Lib()`, a table of the functions that LIST names (LIST(X) applies X to
// each name), each member typed as the function's own declaration and named as it; the
// library `file` is opened and the table filled on the first call.
#define BX_SYSTEM_LIBRARY_FUNCTION(name) decltype(&::name) name;
#define BX_SYSTEM_LIBRARY_BIND(name) library.Bind(#name, functions.name);
#define BX_SYSTEM_LIBRARY_TABLE(Table, file, LIST)          \
  struct Table {                                            \
    LIST(BX_SYSTEM_LIBRARY_FUNCTION)                        \
  };                                                        \
  const Table& Lib() {                                      \
    static const Table table = [] {                         \
      const ::brendolax::base::SystemLibrary library(file); \
      Table functions{};                                    \
      LIST(BX_SYSTEM_LIBRARY_BIND)                          \
      return functions;                                     \
    }();                                                    \
    return table;                                           \
  }
