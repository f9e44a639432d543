// The media module is linked from the same static libraries as the programs that load it, so
// every global variable of that code would be defined twice in one process: once in the
// program, once in the module, with the program's interposing the module's and both
// initialised. The module's dynamic symbol table says whether it defines any.
#include <elf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace brendolax::app {
namespace {

template <class T>
std::vector<T> ReadAt(std::ifstream& in, uint64_t offset, uint64_t count) {
  std::vector<T> out(count);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count * sizeof(T)));
  return in ? out : std::vector<T>{};
}

// The names of the variables the file defines and exports with strong binding. Weak and
// unique ones (vtables, type information, inline variables) are defined in every object
// that uses them, and the dynamic loader keeps one.
std::vector<std::string> StrongVariables(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const auto header = ReadAt<Elf64_Ehdr>(in, 0, 1);
  if (header.empty()) return {"<unreadable " + path + ">"};
  const auto sections = ReadAt<Elf64_Shdr>(in, header[0].e_shoff, header[0].e_shnum);
  std::vector<std::string> names;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_type != SHT_DYNSYM || section.sh_link >= sections.size()) continue;
    const Elf64_Shdr& strings = sections[section.sh_link];
    const auto text = ReadAt<char>(in, strings.sh_offset, strings.sh_size);
    const auto symbols =
        ReadAt<Elf64_Sym>(in, section.sh_offset, section.sh_size / sizeof(Elf64_Sym));
    for (const Elf64_Sym& s : symbols) {
      const int type = ELF64_ST_TYPE(s.st_info);
      if (s.st_shndx == SHN_UNDEF || s.st_size == 0 || s.st_name >= text.size()) continue;
      if ((type == STT_OBJECT || type == STT_TLS) && ELF64_ST_BIND(s.st_info) == STB_GLOBAL) {
        names.emplace_back(&text[s.st_name]);
      }
    }
  }
  return names;
}

TEST(MediaModule, DefinesNoVariableOfItsOwn) {
  EXPECT_THAT(StrongVariables(BX_MEDIA_MODULE_PATH), ::testing::IsEmpty());
}

}  // namespace
}  // namespace brendolax::app
